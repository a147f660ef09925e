// Result codes shared by every operation: 0 is success, a negative value
// (high bit set) is a failure. Inside an operation a failure is thrown as the
// bare code and caught at the operation's boundary (GuardedResult).
#pragma once

#include <cstdint>

using Result = std::int32_t;

namespace result {
constexpr Result kOk = 0;
constexpr Result kFailed = static_cast<Result>(0x80000001u);           // generic failure
constexpr Result kOutOfMemory = static_cast<Result>(0x80000002u);      // or a list not read
constexpr Result kInvalidArgument = static_cast<Result>(0x80000004u);  // or a failed wait
constexpr Result kNotAvailable = static_cast<Result>(0x80000005u);     // or nothing to wait for
constexpr Result kRegistryFailure = static_cast<Result>(0x80000006u);
constexpr Result kMissingFunction = static_cast<Result>(0x80000007u);
constexpr Result kInstallerDbError = static_cast<Result>(0x80000008u);  // or repair declined
constexpr Result kThreadNotStarted = static_cast<Result>(0x81000005u);
constexpr Result kInvalidDbParameter = static_cast<Result>(0x8b100005u);
constexpr Result kUnexpectedException = static_cast<Result>(0x8f000001u);
}  // namespace result

inline bool Succeeded(Result r) { return r >= 0; }
inline bool Failed(Result r) { return r < 0; }

// Runs body (which returns a Result or throws one) so that no exception
// leaves the operation: a thrown code is returned, anything else becomes
// kUnexpectedException.
template <class Body>
Result GuardedResult(Body&& body) noexcept {
  try {
    return body();
  } catch (Result code) {
    return code;
  } catch (...) {
    return result::kUnexpectedException;
  }
}
