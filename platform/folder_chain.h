// A chain of folders below a base folder of the system (the common
// application-data folder), opened so that a program running elevated never
// writes where another user sent it. Such a base lets every user make
// folders of their own in it, so a folder of the chain may have been made,
// or be replaced, by someone else: as a junction to another folder or to an
// object-manager directory, or as a folder whose owner then controls what is
// inside. Hence, for each folder from the base down:
//   - it is opened itself, never what a reparse point there names, and it is
//     refused when it is a reparse point or not a folder;
//   - it is refused when its owner is anyone but Administrators, SYSTEM,
//     TrustedInstaller or the owner of the base (who controls the base and
//     so everything below it anyway), and, like a foreign owner, when its
//     access list lets anyone else add files or folders to it, delete what
//     is in it, or change the list or the owner;
//   - it stays open without delete sharing until the chain is let go, so
//     that it cannot be renamed, removed or replaced while files are written
//     in it;
//   - a missing one is made with the owner and access list the caller names,
//     and then opened and judged like any other (someone may have been
//     quicker).
// A file in the chain's last folder is opened itself as well, and refused
// when it is a reparse point, a folder, or has more than one name (a hard
// link to a file elsewhere).
//
// The rules and the walk are portable; FolderChainSystem is the seam to the
// file system (folder_chain_win.cpp on Windows, a table in the tests).
#pragma once

#include <string>
#include <vector>

// What the system says about one opened name.
struct PathFacts {
  bool isDirectory = false;
  bool isReparsePoint = false;
  unsigned links = 1;
  std::string ownerSid;  // text form ("S-1-5-32-544"); empty when unknown
  // The accounts that the access list lets add to the folder, delete in it
  // or change its list or owner ("S-1-1-0", everyone, for a folder without
  // a list). Left empty where the access list is not judged.
  std::vector<std::string> adderSids;
};

enum class PathVerdict { kUse, kReparsePoint, kNotAFolder, kNotAFile, kForeignOwner, kLinked, kOpenToOthers };

// "a reparse point", "not a folder", ... for a trace line.
const char* PathVerdictText(PathVerdict verdict);

// Administrators, SYSTEM, TrustedInstaller, or baseOwnerSid when that is
// known. An unknown owner is never trusted.
bool IsTrustedOwner(const std::string& ownerSid, const std::string& baseOwnerSid);

PathVerdict JudgeChainFolder(const PathFacts& facts, const std::string& baseOwnerSid);
// The first of facts.adderSids that IsTrustedOwner refuses; empty when none.
std::string FirstUntrustedAdder(const PathFacts& facts, const std::string& baseOwnerSid);
PathVerdict JudgeChainFile(const PathFacts& facts);

enum class HoldAnswer { kHeld, kMissing, kFailed };
enum class CreateAnswer { kCreated, kExists, kFailed };

class FolderChainSystem {
 public:
  virtual ~FolderChainSystem() = default;
  // Opens path itself (a reparse point, not its target) and keeps it open
  // without delete sharing until the system ends; facts describe it.
  virtual HoldAnswer Hold(const std::string& path, PathFacts& facts) = 0;
  // Makes the folder path with the owner and access list of the chain.
  virtual CreateAnswer Create(const std::string& path) = 0;
};

// Holds base, then base/names[0], base/names[0]/names[1], ..., making each
// missing one. True with folder set to the last one ("/" between names);
// false with why set to a sentence naming the folder that was refused or
// could not be had. The base is held but not judged beyond being a folder.
bool HoldFolderChain(FolderChainSystem& system, const std::string& base, const std::vector<std::string>& names,
                     std::string& folder, std::string& why);
// The same for several chains below one base, each folder held once: true
// with folders[i] the last folder of chains[i] when every chain is usable.
bool HoldFolderChains(FolderChainSystem& system, const std::string& base,
                      const std::vector<std::vector<std::string>>& chains, std::vector<std::string>& folders,
                      std::string& why);
