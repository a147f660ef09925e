// Layout of the two fields stamped into the finished executable per
// distribution. Each is 136 bytes of 8-bit text closed by a NUL byte; the
// stamping tool finds a field by its whole unstamped form.
#pragma once

#include <cstddef>
#include <string>

namespace stamps {

constexpr std::size_t kFieldSize = 136;

// An edition of 128 characters or more reads as unstamped: the installer
// refuses to run.
constexpr std::size_t kUnstampedEditionMinLength = 128;
// A campaign of exactly 128 characters reads as unstamped: the default
// campaign code applies.
constexpr std::size_t kUnstampedCampaignLength = 128;

// 135 characters and the closing NUL.
#define MORVINTA_UNSTAMPED_EDITION                            \
  "<<MORVINTA:EDITION:UNSTAMPED>>"                            \
  "#########################################################" \
  "################################################"
// 128 characters, the closing NUL and seven more NULs fill the field.
#define MORVINTA_UNSTAMPED_CAMPAIGN                   \
  "<<MORVINTA:CAMPAIGN:UNSTAMPED>>"                   \
  "#################################################" \
  "################################################"

constexpr char kUnstampedEdition[] = MORVINTA_UNSTAMPED_EDITION;
constexpr char kUnstampedCampaign[] = MORVINTA_UNSTAMPED_CAMPAIGN;

static_assert(sizeof(kUnstampedEdition) == kFieldSize, "edition field is 136 bytes");
static_assert(sizeof(kUnstampedCampaign) - 1 == kUnstampedCampaignLength,
              "unstamped campaign is exactly 128 characters");

// The edition is a piece of the package's and the slides' addresses, sent as
// it is: letters A-Z and a-z, digits, '-' and '_' only, which no address
// escapes or reads otherwise.
inline bool IsEditionCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}
// The position of the first character that breaks the rule; npos for none.
inline std::size_t FirstNonEditionCharacter(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!IsEditionCharacter(text[i])) return i;
  return std::string::npos;
}

// The text of a field: up to its first NUL, at most the field's size.
inline std::string FieldText(const volatile char* field) {
  std::string text;
  for (std::size_t i = 0; i < kFieldSize && field[i] != '\0'; ++i) text += field[i];
  return text;
}

}  // namespace stamps
