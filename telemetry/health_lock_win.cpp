#include <windows.h>

#include <io.h>
#include <sddl.h>
#include <sys/stat.h>

#include "telemetry/health_lock.h"

namespace {

constexpr DWORD kLockedBytes = 1024;

// The access list of health.dat (health_lock.h): protected, Everyone read
// and write, Administrators and SYSTEM full control.
const char kHealthSecurity[] = "D:P(A;;FRFW;;;WD)(A;;FA;;;BA)(A;;FA;;;SY)";

}  // namespace

void FreeLocalMemory(void* memory) { LocalFree(memory); }

UniqueLocalMemory HealthSecurityDescriptor() {
  void* descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(kHealthSecurity, SDDL_REVISION_1,
                                                            &descriptor, nullptr))
    return UniqueLocalMemory();
  return UniqueLocalMemory(descriptor);
}

bool HealthLock::Open(const std::string& path) {
  Close();
  UniqueLocalMemory descriptor = HealthSecurityDescriptor();
  SECURITY_ATTRIBUTES security = {};
  security.nLength = sizeof(security);
  security.lpSecurityDescriptor = descriptor.get();
  UniqueHandle file(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                descriptor ? &security : nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  if (!LockFile(file.get(), 0, 0, kLockedBytes, 0)) return false;  // the owner closes it
  handle = std::move(file);
  locked = true;
  _chmod(path.c_str(), _S_IREAD | _S_IWRITE);  // clears a read-only attribute
  return true;
}

bool HealthLock::OpenWithin(const std::string& path, int attempts, unsigned waitMilliseconds) {
  for (int i = 0; i < attempts; ++i) {
    if (Open(path)) return true;
    Sleep(waitMilliseconds);
  }
  return false;
}

void HealthLock::Close() {
  if (locked) UnlockFile(handle.get(), 0, 0, kLockedBytes, 0);
  locked = false;
  handle.reset();
}
