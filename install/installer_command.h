// The command line of the downloaded product installer.
#pragma once

#include <string>

// "<installer>" /exenoui /exelang <language> [/L*vx "<log>"] EULA_ACCEPTED=1
// MPK="<package>" [REPAIR=ALL REINSTALLMODE=vamus] INSTALL_TOOLBAR=0|1
// INSTALL_SECURE_SEARCH=0|1 CAMPAIGN_CODE=<campaign>
// The log part only with a log path; the campaign code is passed unquoted,
// each byte as the character of the same value. A code with any character
// outside the campaign rule (telemetry/ping/campaign.h), which unquoted would
// add properties or switches, is left out: "CAMPAIGN_CODE=" ends the line.
std::wstring BuildInstallerCommandLine(const std::wstring& installerPath, unsigned languageNumber,
                                       const std::wstring& logPath,
                                       const std::wstring& packagePath, bool repair,
                                       bool browsingOption, bool searchesOption,
                                       const std::string& campaignCode);
