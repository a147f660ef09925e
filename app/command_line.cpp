#include "app/command_line.h"

bool ParseExeLang(const std::string& commandLine, std::string& languageNumber) {
  static const std::string kSwitch = "/exelang ";
  languageNumber.clear();
  std::size_t at = commandLine.find(kSwitch);
  if (at == std::string::npos) return false;
  for (std::size_t i = at + kSwitch.size(); i < commandLine.size(); ++i) {
    char c = commandLine[i];
    if (c < '0' || c > '9') break;
    languageNumber += c;
  }
  return !languageNumber.empty();
}
