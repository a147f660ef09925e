#include "platform/windows_win.h"

#include <io.h>
#include <sys/stat.h>

#include "platform/folder_chain_win.h"
#include "telemetry/problem_log/health_lock.h"

namespace {

constexpr DWORD kLockedBytes = 1024;

// The access list of health.dat (health_lock.h): protected, Everyone read
// and write, Administrators and SYSTEM full control.
const char kHealthSecurity[] = "D:P(A;;FRFW;;;WD)(A;;FA;;;BA)(A;;FA;;;SY)";

}  // namespace

UniqueLocalMemory HealthSecurityDescriptor() { return SecurityDescriptorFromText(kHealthSecurity); }

bool HealthLock::Open(const std::string& path) {
  Close();
  UniqueLocalMemory descriptor = HealthSecurityDescriptor();
  SECURITY_ATTRIBUTES security = {};
  security.nLength = sizeof(security);
  security.lpSecurityDescriptor = descriptor.get();
  UniqueHandle file;
  const ChainFileAnswer answer =
      OpenChainFile(path, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS, descriptor ? &security : nullptr, file, why);
  refused = answer == ChainFileAnswer::kRefused;
  if (answer != ChainFileAnswer::kOpened) return false;
  if (!LockFile(file.get(), 0, 0, kLockedBytes, 0)) {  // the owner closes it
    why = "health.dat is locked by another writer (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  handle = std::move(file);
  locked = true;
  _chmod(path.c_str(), _S_IREAD | _S_IWRITE);  // clears a read-only attribute
  return true;
}

bool HealthLock::OpenWithin(const std::string& path, int attempts, unsigned waitMilliseconds) {
  for (int i = 0; i < attempts; ++i) {
    if (Open(path)) return true;
    if (refused) return false;  // not a turn to wait for
    Sleep(waitMilliseconds);
  }
  return false;
}

void HealthLock::Close() {
  if (locked) UnlockFile(handle.get(), 0, 0, kLockedBytes, 0);
  locked = false;
  handle.reset();
}
