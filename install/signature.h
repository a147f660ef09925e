// The Authenticode check of the downloaded installer and the test of its
// signer against the publisher's own certificate subjects.
#pragma once

#include <string>

#include "platform/result.h"

// Asks the platform's trust verification about the file. On a valid signature
// signer receives the signing certificate's subject (X.500 form), followed by
// " cs:" and the time-stamping certificate's subject when the signature is
// time-stamped. 0 exactly when the signature is valid and the text is not
// empty; kFailed otherwise (signer empty); kUnexpectedException.
Result VerifySignature(const std::wstring& path, std::wstring& signer);
// The same for a file already open for reading: the check reads it through
// file, a handle (HANDLE) that is open on it, and path only names it. So the
// file checked is the one the handle holds, whatever the path names by then.
// A null or invalid handle checks the file path names.
Result VerifySignature(const std::wstring& path, void* file, std::wstring& signer);

// True when the signer text is one of the two accepted subjects of the build
// settings (exact, case-sensitive), alone or followed by " cs:" and the
// time-stamping certificate's part. A longer subject that only begins with an
// accepted one is another certificate and is refused.
bool IsAcceptedSigner(const std::wstring& signer);

// The same test against the given subjects; an empty subject accepts nothing.
bool IsSubjectOrCounterSigned(const std::wstring& signer, const wchar_t* const* subjects,
                              int count);

// The signer text: the subject, then " cs:" and the counter-signer's subject
// when there is one.
std::wstring ComposeSignerText(const std::wstring& subject, bool counterSigned,
                               const std::wstring& counterSubject);

// "\nTimestamp Date = dd/mm/yyyy at hh:mm:ss\n", the diagnostic line of a
// time-stamped signature, in local time.
std::string TimestampLine(int day, int month, int year, int hour, int minute, int second);
