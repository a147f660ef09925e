// verify-signature FILE [SUBJECT]: the installer's own Authenticode check of
// FILE, for the release script. Prints "result=0xXXXXXXXX" and
// "signer=TEXT" (UTF-8). With SUBJECT, the signer must be that subject,
// alone or followed by its counter-signer part, as the installer's own
// signer rule reads it. Exit code 0 when the check passed (and the signer
// is SUBJECT), 1 otherwise, 2 on bad usage.
#include "platform/windows_win.h"

#include <cstdio>
#include <string>

#include "install/signature.h"

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string out(length > 0 ? length : 0, '\0');
  if (length > 0)
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], length, nullptr, nullptr);
  return out;
}

std::wstring Wide(const char* utf8) {
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring out(length > 1 ? length - 1 : 0, L'\0');
  if (length > 1) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, &out[0], length);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: verify-signature FILE [SUBJECT]\n");
    return 2;
  }
  std::wstring signer;
  const Result result = VerifySignature(Wide(argv[1]), signer);
  std::printf("result=0x%08lX\nsigner=%s\n", static_cast<unsigned long>(result), Utf8(signer).c_str());
  if (result != result::kOk) return 1;
  if (argc == 3) {
    const std::wstring subject = Wide(argv[2]);
    const wchar_t* subjects[] = {subject.c_str()};
    if (!IsSubjectOrCounterSigned(signer, subjects, 1)) return 1;
  }
  return 0;
}
