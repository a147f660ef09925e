#include "platform/folder_chain.h"

#include <set>

namespace {

const char kAdministrators[] = "S-1-5-32-544";
const char kSystem[] = "S-1-5-18";
const char kTrustedInstaller[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// Holds path, making it first when it is missing.
HoldAnswer HoldOrCreate(FolderChainSystem& system, const std::string& path, PathFacts& facts, std::string& why) {
  HoldAnswer answer = system.Hold(path, facts);
  if (answer != HoldAnswer::kMissing) {
    if (answer == HoldAnswer::kFailed) why = "folder '" + path + "' cannot be opened";
    return answer;
  }
  if (system.Create(path) == CreateAnswer::kFailed) {
    why = "folder '" + path + "' cannot be made";
    return HoldAnswer::kFailed;
  }
  answer = system.Hold(path, facts);
  if (answer != HoldAnswer::kHeld) why = "folder '" + path + "' cannot be opened after it was made";
  return answer;
}

}  // namespace

const char* PathVerdictText(PathVerdict verdict) {
  switch (verdict) {
    case PathVerdict::kUse: return "usable";
    case PathVerdict::kReparsePoint: return "a reparse point";
    case PathVerdict::kNotAFolder: return "not a folder";
    case PathVerdict::kNotAFile: return "not a file";
    case PathVerdict::kForeignOwner: return "owned by someone else";
    case PathVerdict::kLinked: return "a file with more than one name";
    case PathVerdict::kOpenToOthers:
      return "open to others' files";
  }
  return "unknown";
}

bool IsTrustedOwner(const std::string& ownerSid, const std::string& baseOwnerSid) {
  if (ownerSid.empty()) return false;
  return ownerSid == kAdministrators || ownerSid == kSystem || ownerSid == kTrustedInstaller ||
         ownerSid == baseOwnerSid;
}

PathVerdict JudgeChainFolder(const PathFacts& facts, const std::string& baseOwnerSid) {
  if (facts.isReparsePoint) return PathVerdict::kReparsePoint;
  if (!facts.isDirectory) return PathVerdict::kNotAFolder;
  if (!IsTrustedOwner(facts.ownerSid, baseOwnerSid)) return PathVerdict::kForeignOwner;
  for (const std::string& adder : facts.adderSids)
    if (!IsTrustedOwner(adder, baseOwnerSid)) return PathVerdict::kOpenToOthers;
  return PathVerdict::kUse;
}

std::string FirstUntrustedAdder(const PathFacts& facts, const std::string& baseOwnerSid) {
  for (const std::string& adder : facts.adderSids)
    if (!IsTrustedOwner(adder, baseOwnerSid)) return adder;
  return std::string();
}

PathVerdict JudgeChainFile(const PathFacts& facts) {
  if (facts.isReparsePoint) return PathVerdict::kReparsePoint;
  if (facts.isDirectory) return PathVerdict::kNotAFile;
  if (facts.links != 1) return PathVerdict::kLinked;
  return PathVerdict::kUse;
}

bool HoldFolderChains(FolderChainSystem& system, const std::string& base,
                      const std::vector<std::vector<std::string>>& chains, std::vector<std::string>& folders,
                      std::string& why) {
  PathFacts facts;
  if (base.empty() || system.Hold(base, facts) != HoldAnswer::kHeld || !facts.isDirectory) {
    why = "base folder '" + base + "' cannot be opened";
    return false;
  }
  const std::string baseOwner = facts.ownerSid;
  std::set<std::string> held;
  std::vector<std::string> ends;
  for (const std::vector<std::string>& names : chains) {
    std::string path = base;
    for (const std::string& name : names) {
      path += "/" + name;
      if (!held.insert(path).second) continue;
      facts = PathFacts();
      if (HoldOrCreate(system, path, facts, why) != HoldAnswer::kHeld) return false;
      const PathVerdict verdict = JudgeChainFolder(facts, baseOwner);
      if (verdict != PathVerdict::kUse) {
        why = "folder '" + path + "' is " + PathVerdictText(verdict);
        if (verdict == PathVerdict::kForeignOwner)
          why += " (" + (facts.ownerSid.empty() ? "unknown" : facts.ownerSid) + ")";
        if (verdict == PathVerdict::kOpenToOthers) why += " (" + FirstUntrustedAdder(facts, baseOwner) + ")";
        return false;
      }
    }
    ends.push_back(path);
  }
  folders = ends;
  return true;
}

bool HoldFolderChain(FolderChainSystem& system, const std::string& base, const std::vector<std::string>& names,
                     std::string& folder, std::string& why) {
  std::vector<std::string> folders;
  if (!HoldFolderChains(system, base, {names}, folders, why)) return false;
  folder = folders.front();
  return true;
}
