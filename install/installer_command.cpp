#include "install/installer_command.h"

namespace {

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::wstring Flag(bool set) { return set ? L"1" : L"0"; }

std::wstring Widened(const std::string& narrow) {
  std::wstring wide;
  for (char c : narrow) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return wide;
}

}  // namespace

std::wstring BuildInstallerCommandLine(const std::wstring& installerPath, unsigned languageNumber,
                                       const std::wstring& logPath,
                                       const std::wstring& packagePath, bool repair,
                                       bool browsingOption, bool searchesOption,
                                       const std::string& campaignCode) {
  std::wstring line = Quoted(installerPath);
  line += L" /exenoui";
  line += L" /exelang " + std::to_wstring(languageNumber);
  if (!logPath.empty()) line += L" /L*vx " + Quoted(logPath);
  line += L" EULA_ACCEPTED=1";
  line += L" MPK=" + Quoted(packagePath);
  if (repair) line += L" REPAIR=ALL REINSTALLMODE=vamus";
  line += L" INSTALL_TOOLBAR=" + Flag(browsingOption);
  line += L" INSTALL_SECURE_SEARCH=" + Flag(searchesOption);
  line += L" CAMPAIGN_CODE=";
  if (FirstNonCampaignCharacter(campaignCode) == std::string::npos) line += Widened(campaignCode);
  return line;
}
