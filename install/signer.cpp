#include "build_settings.h"
#include "install/signature.h"
#include "platform/text.h"

bool BeginsWithAcceptedSubject(const std::wstring& signer, const wchar_t* const* subjects,
                               int count) {
  for (int i = 0; i < count; ++i) {
    const std::wstring subject(subjects[i]);
    if (subject.empty()) continue;  // an empty setting must not accept every signer
    if (signer.compare(0, subject.size(), subject) == 0) return true;
  }
  return false;
}

bool IsAcceptedSigner(const std::wstring& signer) {
  return BeginsWithAcceptedSubject(signer, settings::kAcceptedSigners, 2);
}

std::wstring ComposeSignerText(const std::wstring& subject, bool counterSigned,
                               const std::wstring& counterSubject) {
  return counterSigned ? subject + L" cs:" + counterSubject : subject;
}

std::string TimestampLine(int day, int month, int year, int hour, int minute, int second) {
  return FormatString("\nTimestamp Date = %02d/%02d/%04d at %02d:%02d:%02d\n", day, month, year,
                      hour, minute, second);
}
