// The problem log: one line per event in the product's data folder, shared
// by every process of the product.
#pragma once

#include <string>

#include "platform/result.h"

// Writes one line; returns nothing and throws nothing.
void LogProblemEvent(const std::string& eventCode, const std::string& message) noexcept;
// morvinta/subFolder/fileName below the common application-data folder, with
// the folders created. Fails, with a trace line, when a folder of the way is
// refused (platform/folder_chain.h) or cannot be made.
Result ProductDataPath(const std::string& fileName, const std::string& subFolder, std::string& path) noexcept;
// The owner and access list of the folders it makes, as SDDL text.
const char* ProductFolderSecurity();
