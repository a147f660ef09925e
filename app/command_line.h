#pragma once

#include <string>

// Looks for the first "/exelang " (case-sensitive, one blank) anywhere in the
// narrow command line and takes the decimal digits right behind it. True, with
// the digits as text, only when at least one digit follows.
bool ParseExeLang(const std::string& commandLine, std::string& languageNumber);
