#include "install/processes.h"

const wchar_t kUnknownProcessName[] = L"<unknown>";

bool IsMsiexecName(const std::wstring& name) {
  std::wstring lower = name;
  for (wchar_t& c : lower) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return lower == L"msiexec.exe";
}

std::wstring BaseNameOfPath(const std::wstring& path) {
  const std::wstring::size_type slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}
