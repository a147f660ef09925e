#include "tools/stamp/stamp_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/stamp_layout.h"
#include "install/installer_command.h"

namespace {

using Bytes = std::vector<char>;

Bytes UnstampedField(const char* text, std::size_t length) {
  Bytes field(stamps::kFieldSize, '\0');
  std::memcpy(field.data(), text, length);
  return field;
}

// The offset of the single occurrence of field in data; an error when it is
// missing or appears more than once.
std::string FindField(const Bytes& data, const Bytes& field, const char* name, std::size_t& offset) {
  auto first = std::search(data.begin(), data.end(), field.begin(), field.end());
  if (first == data.end())
    return std::string("no unstamped ") + name + " field in the input (already stamped, or not the installer?)";
  auto second = std::search(first + 1, data.end(), field.begin(), field.end());
  if (second != data.end()) return std::string("the unstamped ") + name + " field appears more than once";
  offset = static_cast<std::size_t>(first - data.begin());
  return "";
}

void WriteField(Bytes& data, std::size_t offset, const std::string& text) {
  std::memset(&data[offset], 0, stamps::kFieldSize);
  std::memcpy(&data[offset], text.data(), text.size());
}

std::string ReadAll(const std::string& path, Bytes& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot open " + path;
  data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return "cannot read " + path;
  return "";
}

std::string WriteAtomically(const std::string& path, const Bytes& data) {
  std::string temp = path + ".stamping";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot create " + temp;
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return "cannot write " + temp;
    }
  }
  std::remove(path.c_str());  // rename does not replace an existing file on Windows
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    std::remove(temp.c_str());
    return "cannot rename " + temp + " to " + path;
  }
  return "";
}

constexpr char kEditionsStart[] = "<<MORVINTA:EDITIONS:";
constexpr char kEditionsEnd[] = ">>";

std::string CheckListed(const std::string& edition, const std::vector<std::string>& editions) {
  if (std::find(editions.begin(), editions.end(), edition) != editions.end()) return "";
  std::string names;
  for (const std::string& name : editions) names += (names.empty() ? "" : ", ") + name;
  return "the edition '" + edition + "' is not one that this installer's build serves (" + names +
         "; the build setting MORVINTA_EDITIONS)";
}

bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// "the NAME holds 'c' at position N" (a byte outside printable ASCII by its
// hexadecimal value).
std::string HoldsAt(const char* name, const std::string& text, std::size_t at) {
  const unsigned code = static_cast<unsigned char>(text[at]);
  char shown[16];
  if (code > 0x20 && code < 0x7F)
    std::snprintf(shown, sizeof(shown), "'%c'", text[at]);
  else
    std::snprintf(shown, sizeof(shown), "byte 0x%02X", code);
  return std::string("the ") + name + " holds " + shown + " at position " + std::to_string(at);
}

}  // namespace

std::string ReadEditions(const std::string& data, std::vector<std::string>& editions) {
  const std::size_t start = data.find(kEditionsStart);
  if (start == std::string::npos) return "the input names no editions (not an installer of this version?)";
  if (data.find(kEditionsStart, start + 1) != std::string::npos)
    return "the editions record appears more than once";
  const std::size_t from = start + sizeof(kEditionsStart) - 1;
  const std::size_t end = data.find(kEditionsEnd, from);
  if (end == std::string::npos) return "the editions record is not closed";
  editions.clear();
  for (std::size_t at = from; at <= end;) {
    const std::size_t next = std::min(data.find(';', at), end);
    if (next > at) editions.push_back(data.substr(at, next - at));
    at = next + 1;
  }
  if (editions.empty()) return "the input's editions record is empty";
  return "";
}

std::string CheckEdition(const std::string& edition) {
  if (edition.empty()) return "the edition is empty";
  if (HasNul(edition)) return "the edition holds a NUL byte";
  const std::size_t bad = stamps::FirstNonEditionCharacter(edition);
  if (bad != std::string::npos)
    return HoldsAt("edition", edition, bad) + "; only letters A-Z and a-z, digits, '-' and '_' are allowed";
  if (edition.size() >= stamps::kUnstampedEditionMinLength)
    return "the edition has " + std::to_string(edition.size()) +
           " characters; at most 127 fit (128 or more reads as unstamped)";
  return "";
}

std::string CheckCampaign(const std::string& campaign) {
  if (HasNul(campaign)) return "the campaign holds a NUL byte";
  const std::size_t bad = FirstNonCampaignCharacter(campaign);
  if (bad != std::string::npos)
    return HoldsAt("campaign", campaign, bad) +
           "; only letters A-Z and a-z, digits, '.', '_' and '-' are allowed";
  if (campaign.size() >= stamps::kFieldSize)
    return "the campaign has " + std::to_string(campaign.size()) +
           " characters; at most 135 fit with the closing NUL";
  if (campaign.size() == stamps::kUnstampedCampaignLength)
    return "a campaign of exactly 128 characters reads as unstamped";
  return "";
}

std::string StampFile(const StampRequest& request) {
  std::string error = CheckEdition(request.edition);
  if (error.empty() && request.hasCampaign) error = CheckCampaign(request.campaign);
  if (!error.empty()) return error;

  Bytes data;
  if (!(error = ReadAll(request.input, data)).empty()) return error;

  std::size_t editionAt = 0, campaignAt = 0;
  Bytes edition = UnstampedField(stamps::kUnstampedEdition, sizeof(stamps::kUnstampedEdition) - 1);
  Bytes campaign = UnstampedField(stamps::kUnstampedCampaign, sizeof(stamps::kUnstampedCampaign) - 1);
  if (!(error = FindField(data, edition, "edition", editionAt)).empty()) return error;
  if (!(error = FindField(data, campaign, "campaign", campaignAt)).empty()) return error;

  if (!request.allowUnlistedEdition) {
    std::vector<std::string> editions;
    if (!(error = ReadEditions(std::string(data.begin(), data.end()), editions)).empty()) return error;
    if (!(error = CheckListed(request.edition, editions)).empty()) return error;
  }

  WriteField(data, editionAt, request.edition);
  if (request.hasCampaign) WriteField(data, campaignAt, request.campaign);
  return WriteAtomically(request.output, data);
}
