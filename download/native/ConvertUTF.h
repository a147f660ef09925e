// The UTF-8 conversions that SimpleIni's generic converter calls, for the
// native build only (the Windows build converts through the system). Debian
// ships SimpleIni without the reference conversion library, so this is a
// small one of our own with the same names and calling pattern: each
// function advances *source and *target past what it converted.
#pragma once

#include <cstdint>

typedef std::uint8_t UTF8;
typedef std::uint16_t UTF16;
typedef std::uint32_t UTF32;

enum ConversionResult { conversionOK, sourceExhausted, targetExhausted, sourceIllegal };
// Lenient: a malformed sequence becomes U+FFFD, as the Windows conversion
// does; strict: it stops the conversion.
enum ConversionFlags { strictConversion = 0, lenientConversion };

namespace convert_utf_detail {

constexpr UTF32 kReplacement = 0xFFFD;

// One code point from UTF-8; false at a malformed sequence (then *from moves
// past its first byte). Overlong forms, surrogates and values above U+10FFFF
// are malformed.
inline ConversionResult Decode(const UTF8*& from, const UTF8* end, UTF32& out) {
  UTF8 lead = *from;
  int extra = lead < 0x80 ? 0 : lead < 0xC2 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : -1;
  if (extra < 0) {
    ++from;
    return sourceIllegal;
  }
  if (end - from < extra + 1) return sourceExhausted;
  UTF32 value = extra == 0 ? lead : extra == 1 ? (lead & 0x1Fu) : extra == 2 ? (lead & 0x0Fu) : (lead & 0x07u);
  for (int i = 1; i <= extra; ++i) {
    if ((from[i] & 0xC0) != 0x80) {
      ++from;
      return sourceIllegal;
    }
    value = (value << 6) | (from[i] & 0x3Fu);
  }
  static constexpr UTF32 kSmallest[] = {0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++from;
    return sourceIllegal;
  }
  from += extra + 1;
  out = value;
  return conversionOK;
}

// Writes one code point as UTF-8; false when it does not fit.
inline bool Encode(UTF32 value, UTF8*& to, UTF8* end) {
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) value = kReplacement;
  int size = value < 0x80 ? 1 : value < 0x800 ? 2 : value < 0x10000 ? 3 : 4;
  if (end - to < size) return false;
  static constexpr UTF8 kLead[] = {0, 0x00, 0xC0, 0xE0, 0xF0};
  for (int i = size - 1; i > 0; --i) {
    to[i] = static_cast<UTF8>(0x80 | (value & 0x3F));
    value >>= 6;
  }
  to[0] = static_cast<UTF8>(kLead[size] | value);
  to += size;
  return true;
}

template <class Unit, class Put>
ConversionResult FromUtf8(const UTF8** source, const UTF8* end, ConversionFlags flags, Put put) {
  const UTF8* from = *source;
  ConversionResult result = conversionOK;
  while (from < end) {
    const UTF8* start = from;
    UTF32 value = 0;
    ConversionResult step = Decode(from, end, value);
    if (step == sourceExhausted && flags == strictConversion) {
      result = sourceExhausted;
      break;
    }
    if (step == sourceExhausted) from = end;  // a cut-off sequence at the end, as one bad character
    if (step != conversionOK) {
      if (flags == strictConversion) {
        from = start;
        result = sourceIllegal;
        break;
      }
      value = kReplacement;
    }
    if (!put(value)) {
      from = start;
      result = targetExhausted;
      break;
    }
  }
  *source = from;
  return result;
}

}  // namespace convert_utf_detail

inline ConversionResult ConvertUTF8toUTF32(const UTF8** source, const UTF8* sourceEnd, UTF32** target,
                                           UTF32* targetEnd, ConversionFlags flags) {
  UTF32* to = *target;
  ConversionResult result = convert_utf_detail::FromUtf8<UTF32>(source, sourceEnd, flags, [&](UTF32 value) {
    if (to >= targetEnd) return false;
    *to++ = value;
    return true;
  });
  *target = to;
  return result;
}

inline ConversionResult ConvertUTF8toUTF16(const UTF8** source, const UTF8* sourceEnd, UTF16** target,
                                           UTF16* targetEnd, ConversionFlags flags) {
  UTF16* to = *target;
  ConversionResult result = convert_utf_detail::FromUtf8<UTF16>(source, sourceEnd, flags, [&](UTF32 value) {
    int units = value >= 0x10000 ? 2 : 1;
    if (targetEnd - to < units) return false;
    if (units == 2) {
      value -= 0x10000;
      *to++ = static_cast<UTF16>(0xD800 + (value >> 10));
      *to++ = static_cast<UTF16>(0xDC00 + (value & 0x3FF));
    } else {
      *to++ = static_cast<UTF16>(value);
    }
    return true;
  });
  *target = to;
  return result;
}

inline ConversionResult ConvertUTF32toUTF8(const UTF32** source, const UTF32* sourceEnd, UTF8** target,
                                           UTF8* targetEnd, ConversionFlags) {
  const UTF32* from = *source;
  UTF8* to = *target;
  ConversionResult result = conversionOK;
  for (; from < sourceEnd; ++from) {
    if (!convert_utf_detail::Encode(*from, to, targetEnd)) {
      result = targetExhausted;
      break;
    }
  }
  *source = from;
  *target = to;
  return result;
}

inline ConversionResult ConvertUTF16toUTF8(const UTF16** source, const UTF16* sourceEnd, UTF8** target,
                                           UTF8* targetEnd, ConversionFlags) {
  const UTF16* from = *source;
  UTF8* to = *target;
  ConversionResult result = conversionOK;
  while (from < sourceEnd) {
    UTF32 value = *from;
    int units = 1;
    if (value >= 0xD800 && value <= 0xDBFF && sourceEnd - from >= 2 && from[1] >= 0xDC00 && from[1] <= 0xDFFF) {
      value = 0x10000 + ((value - 0xD800) << 10) + (from[1] - 0xDC00u);
      units = 2;
    }
    if (!convert_utf_detail::Encode(value, to, targetEnd)) {
      result = targetExhausted;
      break;
    }
    from += units;
  }
  *source = from;
  *target = to;
  return result;
}
