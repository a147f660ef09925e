// Text helpers shared by every subsystem. Narrow strings are 8-bit text in
// which each byte stands for the code point of the same value (U+0000 to
// U+00FF); wide strings are UTF-16 on Windows.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "platform/result.h"

// Each byte becomes the code point of the same value. Cannot fail on content.
Result ToWide(const std::string& narrow, std::wstring& wide);
std::wstring ToWide(const std::string& narrow);

// Each character up to U+00FF becomes the byte of the same value; a character
// above U+00FF fails with kFailed and leaves the output empty.
Result ToNarrow(const std::wstring& wide, std::string& narrow);

// UTF-8 of the wide text: of its UTF-16 units where wchar_t is 16 bits wide
// (a surrogate pair is one character), of its code points where it is 32
// bits. A lone surrogate fails with kFailed and leaves the output empty. This
// is the form of a file name that libcurl opens (see telemetry/report/report_form.h).
Result ToUtf8(const std::wstring& wide, std::string& utf8);

// printf-style formatting. Buffers of 256 to 4096 characters are tried in
// turn; a longer result gives the empty string. In wide formats "%s" and "%c"
// take wide arguments, as in the Windows C library, on every build.
std::string FormatString(const char* format, ...) noexcept;
std::string FormatStringV(const char* format, va_list args) noexcept;
std::wstring FormatWideString(const wchar_t* format, ...) noexcept;
std::wstring FormatWideStringV(const wchar_t* format, va_list args) noexcept;

// Position of the first occurrence of pattern in text, compared byte by byte
// after lower-casing, or -1.
int FindNoCase(const std::string& text, const std::string& pattern);

struct FileTime {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  std::uint64_t Value() const { return (static_cast<std::uint64_t>(high) << 32) | low; }
};

// The current UTC time in 100-nanosecond units since 1601-01-01.
FileTime CurrentFileTime();
