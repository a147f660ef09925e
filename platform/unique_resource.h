// Owns one platform resource (a handle, a module, a certificate context, a
// buffer the system allocated) and releases it with Release when it ends, on
// every path.
//
// IsValid tells an owned value from one that owns nothing. An empty owner
// holds T(), which IsValid must refuse; the default test refuses T() only.
// Some handles have a second value that owns nothing (CreateFileW answers
// INVALID_HANDLE_VALUE, not null): IsValidHandle refuses both, so that an
// owner can take a function's answer as it comes and be tested afterwards.
#pragma once

#include <cstdint>
#include <utility>

template <class T>
constexpr bool IsNotEmpty(T value) {
  return value != T();
}

// A kernel handle that owns something: neither null nor the value of
// INVALID_HANDLE_VALUE (all bits set), which file functions answer on failure.
inline bool IsValidHandle(void* handle) {
  return handle != nullptr && handle != reinterpret_cast<void*>(~std::uintptr_t());
}

template <class T, auto Release, auto IsValid = &IsNotEmpty<T>>
class UniqueResource {
 public:
  UniqueResource() = default;
  // Takes resource as it comes; a value IsValid refuses is held but never
  // released.
  explicit UniqueResource(T resource) : value(resource) {}
  ~UniqueResource() { reset(); }
  UniqueResource(UniqueResource&& other) noexcept : value(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  T get() const { return value; }
  explicit operator bool() const { return IsValid(value); }
  // Gives the value up without releasing it; the owner is empty afterwards.
  T release() { return std::exchange(value, T()); }
  void reset(T replacement = T()) {
    T old = std::exchange(value, replacement);
    if (IsValid(old)) Release(old);
  }
  // Releases what is held and gives the place of the value to a function
  // that answers through a pointer (RegOpenKeyExW, FormatMessageA).
  T* put() {
    reset();
    return &value;
  }

 private:
  T value = T();
};
