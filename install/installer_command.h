// The command line of the downloaded product installer.
#pragma once

#include <string>

// The installer gets the campaign code unquoted on its command line, where a
// blank, a quote or an equals sign would add properties of its own: letters
// A-Z and a-z, digits, '.', '_' and '-' only. The stamping tool, the build's
// default and the run all hold the code to this rule.
inline bool IsCampaignCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}
// The position of the first character that breaks the rule; npos for none.
inline std::size_t FirstNonCampaignCharacter(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!IsCampaignCharacter(text[i])) return i;
  return std::string::npos;
}

// "<installer>" /exenoui /exelang <language> [/L*vx "<log>"] EULA_ACCEPTED=1
// MPK="<package>" [REPAIR=ALL REINSTALLMODE=vamus] INSTALL_TOOLBAR=0|1
// INSTALL_SECURE_SEARCH=0|1 CAMPAIGN_CODE=<campaign>
// The log part only with a log path; the campaign code is passed unquoted,
// each byte as the character of the same value. A code with any character
// outside the campaign rule above, which unquoted would add properties or
// switches, is left out: "CAMPAIGN_CODE=" ends the line.
std::wstring BuildInstallerCommandLine(const std::wstring& installerPath, unsigned languageNumber,
                                       const std::wstring& logPath,
                                       const std::wstring& packagePath, bool repair,
                                       bool browsingOption, bool searchesOption,
                                       const std::string& campaignCode);
