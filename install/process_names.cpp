#include "install/processes.h"

const wchar_t kUnknownProcessName[] = L"<unknown>";

// Compared in place: the count of processes allocates nothing it could fail on.
bool IsMsiexecName(const std::wstring& name) noexcept {
  static const wchar_t kName[] = L"msiexec.exe";
  if (name.size() != sizeof(kName) / sizeof(kName[0]) - 1) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    wchar_t c = name[i];
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    if (c != kName[i]) return false;
  }
  return true;
}

std::wstring BaseNameOfPath(const std::wstring& path) {
  const std::wstring::size_type slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}
