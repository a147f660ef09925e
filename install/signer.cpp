#include "build_settings.h"
#include "install/signature.h"
#include "platform/text.h"

namespace {

// What may follow the subject in a signer text: the time-stamping
// certificate's part, and nothing else.
const wchar_t kCounterSignerMark[] = L" cs:";

}  // namespace

bool IsSubjectOrCounterSigned(const std::wstring& signer, const wchar_t* const* subjects,
                              int count) {
  const std::wstring mark(kCounterSignerMark);
  for (int i = 0; i < count; ++i) {
    const std::wstring subject(subjects[i]);
    if (subject.empty()) continue;  // an empty setting must not accept every signer
    if (signer.compare(0, subject.size(), subject) != 0) continue;
    // A subject that merely starts with the publisher's (", OU=..." and more
    // attributes after the same ones) names another certificate.
    const std::wstring rest = signer.substr(subject.size());
    if (rest.empty() || rest.compare(0, mark.size(), mark) == 0) return true;
  }
  return false;
}

bool IsAcceptedSigner(const std::wstring& signer) {
  return IsSubjectOrCounterSigned(signer, settings::kAcceptedSigners, 2);
}

std::wstring ComposeSignerText(const std::wstring& subject, bool counterSigned,
                               const std::wstring& counterSubject) {
  return counterSigned ? subject + L" cs:" + counterSubject : subject;
}

std::string TimestampLine(int day, int month, int year, int hour, int minute, int second) {
  return FormatString("\nTimestamp Date = %02d/%02d/%04d at %02d:%02d:%02d\n", day, month, year,
                      hour, minute, second);
}
