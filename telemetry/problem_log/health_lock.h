// The lock of the problem log: health.dat in the product's data folder,
// opened without sharing and with its first 1024 bytes locked. Every writer
// of the log, in any process of any user, holds it for the whole of its
// write, so writers take turns. Its first 8 bytes hold the health record.
//
// Who may do what with health.dat. Every user's processes must be able to
// open, lock and write it, so it cannot keep the default security of the
// common application-data folder. It is not given an empty (null) access
// list either: that would let any user change its permissions and owner or
// replace it. Its access list is explicit and protected (nothing inherited
// from the folder):
//   Everyone                 read and write (FILE_GENERIC_READ |
//                            FILE_GENERIC_WRITE), no WRITE_DAC, WRITE_OWNER
//                            or DELETE
//   Administrators, SYSTEM   full control, so that the machine's owners can
//                            still repair or remove the file
// When that descriptor cannot be made, the file gets default security.
//
// The lock is opened in a held folder chain (platform/folder_chain.h): the
// name itself, never what a reparse point there names, and never a file that
// has a second name elsewhere.
#pragma once

#include <string>

#include "platform/local_memory.h"
#include "platform/unique_handle.h"

// Windows only (health_lock_win.cpp).
// The security descriptor health.dat is created with (above); empty when it
// cannot be made.
UniqueLocalMemory HealthSecurityDescriptor();

// Windows only (health_lock_win.cpp).
class HealthLock {
 public:
  HealthLock() = default;
  ~HealthLock() { Close(); }
  HealthLock(const HealthLock&) = delete;
  HealthLock& operator=(const HealthLock&) = delete;

  // One attempt: opens (creating) path and locks its first 1024 bytes. False
  // when another writer has it or it cannot be opened, and why says so.
  bool Open(const std::string& path);
  // Up to attempts tries, waiting waitMilliseconds after each failed one;
  // a file refused as such (OpenChainFile) ends the tries at once.
  bool OpenWithin(const std::string& path, int attempts, unsigned waitMilliseconds);
  // Why the last Open failed.
  const std::string& Why() const { return why; }
  // Unlocks, then closes.
  void Close();

  void* Handle() const { return handle.get(); }

 private:
  UniqueHandle handle;
  bool locked = false;
  bool refused = false;
  std::string why;
};
