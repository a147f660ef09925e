#include "platform/text.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <vector>

#include "platform/caught.h"

// Both conversions work on the text up to its first NUL, as the C library's
// multibyte conversion does.
Result ToWide(const std::string& narrow, std::wstring& wide) {
  std::size_t length = narrow.find('\0');
  if (length == std::string::npos) length = narrow.size();
  wide.assign(length, L'\0');
  for (std::size_t i = 0; i < length; ++i)
    wide[i] = static_cast<wchar_t>(static_cast<unsigned char>(narrow[i]));
  return result::kOk;
}

std::wstring ToWide(const std::string& narrow) {
  std::wstring wide;
  ToWide(narrow, wide);
  return wide;
}

Result ToNarrow(const std::wstring& wide, std::string& narrow) {
  std::size_t length = wide.find(L'\0');
  if (length == std::wstring::npos) length = wide.size();
  std::string out(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    auto code = static_cast<std::uint32_t>(wide[i]);
    if (code > 0xFF) {
      narrow.clear();
      return result::kFailed;
    }
    out[i] = static_cast<char>(code);
  }
  narrow.swap(out);
  return result::kOk;
}

namespace {

void AppendUtf8(std::uint32_t code, std::string& out) {
  if (code < 0x80) {
    out += static_cast<char>(code);
    return;
  }
  const int tail = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
  static const unsigned char kLead[] = {0, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(kLead[tail] | (code >> (6 * tail)));
  for (int shift = 6 * (tail - 1); shift >= 0; shift -= 6) out += static_cast<char>(0x80 | ((code >> shift) & 0x3F));
}

bool IsHighSurrogate(std::uint32_t code) { return code >= 0xD800 && code <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t code) { return code >= 0xDC00 && code <= 0xDFFF; }

}  // namespace

Result ToUtf8(const std::wstring& wide, std::string& utf8) {
  std::size_t length = wide.find(L'\0');
  if (length == std::wstring::npos) length = wide.size();
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t code = static_cast<std::uint32_t>(wide[i]);
    if (IsHighSurrogate(code) && i + 1 < length && IsLowSurrogate(static_cast<std::uint32_t>(wide[i + 1]))) {
      code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<std::uint32_t>(wide[++i]) - 0xDC00);
    } else if (IsHighSurrogate(code) || IsLowSurrogate(code) || code > 0x10FFFF) {
      utf8.clear();
      return result::kFailed;
    }
    AppendUtf8(code, out);
  }
  utf8.swap(out);
  return result::kOk;
}

namespace {

constexpr int kFirstBuffer = 256;
constexpr int kLastBuffer = 4096;

#ifndef _WIN32
// glibc follows C99, where "%s" and "%c" of a wide format take narrow
// arguments; the program's wide formats (and its string table) are written for
// the Windows C library, where they take wide ones (and "%S" and "%C" narrow
// ones). Rewrite the conversions so both builds read the same arguments.
std::wstring WindowsToC99WideFormat(const wchar_t* format) {
  std::wstring out;
  for (const wchar_t* p = format; *p; ++p) {
    out += *p;
    if (*p != L'%') continue;
    ++p;
    if (*p == L'%') { out += *p; continue; }
    while (*p && std::wcschr(L"-+ #0123456789.*", *p)) out += *p++;
    bool sized = false;
    while (*p && std::wcschr(L"hlLqjzt", *p)) { out += *p++; sized = true; }
    if (!*p) break;
    if (!sized && (*p == L's' || *p == L'c')) {
      out += L'l';
      out += *p;
    } else if (!sized && (*p == L'S' || *p == L'C')) {
      out += static_cast<wchar_t>(*p - L'A' + L'a');  // the narrow forms
    } else {
      out += *p;
    }
  }
  return out;
}
#endif

// Formats into a buffer of size characters: the length, or -1 when the text
// did not fit (msvcrt's wide function returns -1 or, for an exact fit, leaves
// the buffer unterminated).
int FormatInto(char* buffer, int size, const char* format, va_list args) {
  int n = std::vsnprintf(buffer, size, format, args);
  return (n < 0 || n >= size) ? -1 : n;
}

int FormatInto(wchar_t* buffer, int size, const wchar_t* format, va_list args) {
#ifdef _WIN32
  int n = _vsnwprintf(buffer, size, format, args);
#else
  int n = std::vswprintf(buffer, size, format, args);
#endif
  return (n < 0 || n >= size) ? -1 : n;
}

template <class Char>
std::basic_string<Char> FormatWithBuffers(const Char* format, va_list args) noexcept {
  try {
    for (int size = kFirstBuffer; size <= kLastBuffer; size *= 2) {
      std::vector<Char> buffer(size);
      va_list copy;
      va_copy(copy, args);
      int n = FormatInto(buffer.data(), size, format, copy);
      va_end(copy);
      if (n >= 0) return std::basic_string<Char>(buffer.data(), n);
    }
  } catch (...) {
    TraceSwallowed("FormatWithBuffers");
  }
  return std::basic_string<Char>();
}

}  // namespace

std::string FormatStringV(const char* format, va_list args) noexcept { return FormatWithBuffers(format, args); }

std::string FormatString(const char* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  std::string text = FormatStringV(format, args);
  va_end(args);
  return text;
}

std::wstring FormatWideStringV(const wchar_t* format, va_list args) noexcept {
#ifdef _WIN32
  return FormatWithBuffers(format, args);
#else
  try {
    return FormatWithBuffers(WindowsToC99WideFormat(format).c_str(), args);
  } catch (...) {
    TraceSwallowed("FormatWideStringV");
    return std::wstring();
  }
#endif
}

std::wstring FormatWideString(const wchar_t* format, ...) noexcept {
  va_list args;
  va_start(args, format);
  std::wstring text = FormatWideStringV(format, args);
  va_end(args);
  return text;
}

int FindNoCase(const std::string& text, const std::string& pattern) {
  if (pattern.size() > text.size()) return -1;
  auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  for (std::size_t start = 0; start + pattern.size() <= text.size(); ++start) {
    std::size_t i = 0;
    while (i < pattern.size() && lower(text[start + i]) == lower(pattern[i])) ++i;
    if (i == pattern.size()) return static_cast<int>(start);
  }
  return -1;
}

FileTime CurrentFileTime() {
  // 100-ns intervals between 1601-01-01 and the Unix epoch.
  constexpr std::uint64_t kEpochOffset = 116444736000000000ULL;
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto ticks = std::chrono::duration_cast<std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>>(
                   since_epoch).count();
  std::uint64_t value = kEpochOffset + static_cast<std::uint64_t>(ticks);
  FileTime t;
  t.low = static_cast<std::uint32_t>(value);
  t.high = static_cast<std::uint32_t>(value >> 32);
  return t;
}
