// The problem log: one line per event in the product's data folder, shared
// by every process of the product.
#pragma once

#include <string>

#include "platform/result.h"

// Writes one line; returns nothing and throws nothing.
void LogProblemEvent(const std::string& eventCode, const std::string& message);
// morvinta/subFolder/fileName below the common application-data folder, with
// the folders created.
Result ProductDataPath(const std::string& fileName, const std::string& subFolder, std::string& path);
