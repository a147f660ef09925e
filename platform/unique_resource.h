// Owns one platform resource (a handle, a module, a certificate context) and
// releases it with Release when it ends, on every path. Empty is the value
// that owns nothing.
#pragma once

#include <utility>

template <class T, auto Release, T Empty = T()>
class UniqueResource {
 public:
  UniqueResource() = default;
  explicit UniqueResource(T value) : value(value) {}
  ~UniqueResource() { reset(); }
  UniqueResource(UniqueResource&& other) noexcept : value(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    reset(other.release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;

  T get() const { return value; }
  explicit operator bool() const { return value != Empty; }
  T release() { return std::exchange(value, Empty); }
  void reset(T replacement = Empty) {
    T old = std::exchange(value, replacement);
    if (old != Empty) Release(old);
  }

 private:
  T value = Empty;
};
