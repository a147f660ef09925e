// The rules of a held folder chain, walked over a table of file systems: what
// a child on a standard account can leave in the common application-data
// folder (junctions, folders of their own, a file in a folder's place, one
// made in the moment between the writer's look and its own make), and what
// the writer may use.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "platform/folder_chain.h"

namespace {

const char kAdmins[] = "S-1-5-32-544";
const char kSystem[] = "S-1-5-18";
const char kTrustedInstaller[] = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";
const char kChild[] = "S-1-5-21-1004336348-1177238915-682003330-1001";
const char kUsers[] = "S-1-5-32-545";
const char kBase[] = "C:/ProgramData";
const char kProduct[] = "C:/ProgramData/morvinta";
const char kLogs[] = "C:/ProgramData/morvinta/Logs";

enum class Kind { kFolder, kFile, kJunction };

struct Node {
  Kind kind;
  std::string owner;
  std::vector<std::string> adders = {};  // whom its access list lets add files
};

// A file system of named nodes. Create makes a folder owned by Administrators
// unless someone else is quicker (raced): then the racer's node appears and
// Create answers that it exists.
class TableFolders : public FolderChainSystem {
 public:
  std::map<std::string, Node> nodes;
  std::map<std::string, Node> raced;
  std::set<std::string> unopenable, unmakeable;
  std::vector<std::string> held, made;

  HoldAnswer Hold(const std::string& path, PathFacts& facts) override {
    if (unopenable.count(path)) return HoldAnswer::kFailed;
    const auto node = nodes.find(path);
    if (node == nodes.end()) return HoldAnswer::kMissing;
    facts.isDirectory = node->second.kind != Kind::kFile;
    facts.isReparsePoint = node->second.kind == Kind::kJunction;
    facts.ownerSid = node->second.owner;
    facts.adderSids = node->second.adders;
    held.push_back(path);
    return HoldAnswer::kHeld;
  }

  CreateAnswer Create(const std::string& path) override {
    const auto racer = raced.find(path);
    if (racer != raced.end()) nodes.emplace(path, racer->second);
    if (nodes.count(path)) return CreateAnswer::kExists;
    if (unmakeable.count(path)) return CreateAnswer::kFailed;
    nodes.emplace(path, Node{Kind::kFolder, kAdmins});
    made.push_back(path);
    return CreateAnswer::kCreated;
  }
};

using Nodes = std::map<std::string, Node>;
using Paths = std::vector<std::string>;

struct ChainCase {
  const char* label;
  Nodes nodes;  // the base is added, owned by SYSTEM, unless named here
  Nodes raced;
  std::set<std::string> unopenable, unmakeable;
  bool used;
  std::string why;  // the start of the refusal's sentence
  Paths made, held;
};

}  // namespace

TEST(FolderChainTest, OnlyPlainFoldersOfTrustedOwnersAreUsed) {
  const Paths all = {kBase, kProduct, kLogs};
  const Paths toProduct = {kBase, kProduct};
  const Node adminsFolder{Kind::kFolder, kAdmins};
  const ChainCase cases[] = {
      {"a fresh machine: both folders made", {}, {}, {}, {}, true, "", {kProduct, kLogs}, all},
      {"folders of Administrators", {{kProduct, adminsFolder}, {kLogs, adminsFolder}}, {}, {}, {}, true, "", {}, all},
      {"folders of SYSTEM and TrustedInstaller",
       {{kProduct, {Kind::kFolder, kSystem}}, {kLogs, {Kind::kFolder, kTrustedInstaller}}}, {}, {}, {}, true, "", {},
       all},
      {"the product folder a junction",
       {{kProduct, {Kind::kJunction, kChild}}}, {}, {}, {},
       false, "folder 'C:/ProgramData/morvinta' is a reparse point", {}, toProduct},
      {"a junction of Administrators is still a junction",
       {{kProduct, {Kind::kJunction, kAdmins}}}, {}, {}, {},
       false, "folder 'C:/ProgramData/morvinta' is a reparse point", {}, toProduct},
      {"Logs a junction in a good product folder",
       {{kProduct, adminsFolder}, {kLogs, {Kind::kJunction, kChild}}}, {}, {}, {},
       false, "folder 'C:/ProgramData/morvinta/Logs' is a reparse point", {}, all},
      {"the product folder made by the child",
       {{kProduct, {Kind::kFolder, kChild}}}, {}, {}, {},
       false, std::string("folder 'C:/ProgramData/morvinta' is owned by someone else (") + kChild + ")", {},
       toProduct},
      {"Logs owned by Users", {{kProduct, adminsFolder}, {kLogs, {Kind::kFolder, kUsers}}}, {}, {}, {},
       false, "folder 'C:/ProgramData/morvinta/Logs' is owned by someone else (S-1-5-32-545)", {}, all},
      {"an owner that cannot be read", {{kProduct, {Kind::kFolder, ""}}}, {}, {}, {},
       false, "folder 'C:/ProgramData/morvinta' is owned by someone else (unknown)", {}, toProduct},
      {"no owner read, below a base whose owner was not read either",
       {{kBase, {Kind::kFolder, ""}}, {kProduct, {Kind::kFolder, ""}}}, {}, {}, {},
       false, "folder 'C:/ProgramData/morvinta' is owned by someone else (unknown)", {}, toProduct},
      {"a file in the product folder's place", {{kProduct, {Kind::kFile, kAdmins}}}, {}, {}, {},
       false, "folder 'C:/ProgramData/morvinta' is not a folder", {}, toProduct},
      {"a junction made between the look and the make", {{kProduct, adminsFolder}},
       {{kLogs, {Kind::kJunction, kChild}}}, {}, {},
       false, "folder 'C:/ProgramData/morvinta/Logs' is a reparse point", {}, all},
      {"a folder of the child made between the look and the make", {}, {{kLogs, {Kind::kFolder, kChild}}}, {}, {},
       false, "folder 'C:/ProgramData/morvinta/Logs' is owned by someone else", {kProduct}, all},
      {"a folder of Administrators made in between is used", {}, {{kProduct, adminsFolder}}, {}, {}, true, "",
       {kLogs}, all},
      {"a folder that cannot be made", {{kProduct, adminsFolder}}, {}, {}, {kLogs},
       false, "folder 'C:/ProgramData/morvinta/Logs' cannot be made", {}, toProduct},
      {"a folder held open by someone else", {{kProduct, adminsFolder}}, {}, {kLogs}, {},
       false, "folder 'C:/ProgramData/morvinta/Logs' cannot be opened", {}, toProduct},
      {"no base folder", {{kBase, {Kind::kFile, kSystem}}}, {}, {}, {},
       false, "base folder 'C:/ProgramData' cannot be opened", {}, {kBase}},
      {"a base of another owner: its folders are trusted",
       {{kBase, {Kind::kFolder, "S-1-5-21-0-0-0-1000"}}, {kProduct, {Kind::kFolder, "S-1-5-21-0-0-0-1000"}}}, {}, {},
       {}, true, "", {kLogs}, all},
      {"a base that is a junction is the system's own choice", {{kBase, {Kind::kJunction, kSystem}}}, {}, {}, {},
       true, "", {kProduct, kLogs}, all},
  };
  for (const ChainCase& c : cases) {
    TableFolders folders;
    folders.nodes = c.nodes;
    folders.nodes.emplace(kBase, Node{Kind::kFolder, kSystem});
    folders.raced = c.raced;
    folders.unopenable = c.unopenable;
    folders.unmakeable = c.unmakeable;
    std::string folder, why;
    EXPECT_EQ(c.used, HoldFolderChain(folders, kBase, {"morvinta", "Logs"}, folder, why)) << c.label << ": " << why;
    if (c.used) {
      EXPECT_EQ(kLogs, folder) << c.label;
    } else {
      EXPECT_EQ(c.why, why.substr(0, c.why.size())) << c.label;
      EXPECT_EQ("", folder) << c.label;
    }
    EXPECT_EQ(c.made, folders.made) << c.label;
    EXPECT_EQ(c.held, folders.held) << c.label << ": each folder on the way is held";
  }
}

// A folder whose access list lets anyone else add files is refused like one
// of a foreign owner, whoever owns it.
TEST(FolderChainTest, AFolderOpenToOthersFilesIsRefused) {
  const struct {
    const char* label;
    Nodes nodes;
    std::string why;  // empty when the chain is used
  } cases[] = {
      {"Logs of Administrators whose list lets Users add files",
       {{kProduct, {Kind::kFolder, kAdmins}}, {kLogs, {Kind::kFolder, kAdmins, {kSystem, kAdmins, kUsers}}}},
       "folder 'C:/ProgramData/morvinta/Logs' is open to others' files (S-1-5-32-545)"},
      {"the product folder open to the child",
       {{kProduct, {Kind::kFolder, kSystem, {kChild}}}},
       std::string("folder 'C:/ProgramData/morvinta' is open to others' files (") + kChild + ")"},
      {"a list that cannot be read",
       {{kProduct, {Kind::kFolder, kAdmins, {"unknown"}}}},
       "folder 'C:/ProgramData/morvinta' is open to others' files (unknown)"},
      {"only the system's accounts may add",
       {{kProduct, {Kind::kFolder, kAdmins, {kSystem, kAdmins, kTrustedInstaller}}}},
       ""},
      {"the base's owner may add: it controls the base anyway",
       {{kBase, {Kind::kFolder, kChild}}, {kProduct, {Kind::kFolder, kAdmins, {kChild}}}},
       ""},
  };
  for (const auto& c : cases) {
    TableFolders folders;
    folders.nodes = c.nodes;
    folders.nodes.emplace(kBase, Node{Kind::kFolder, kSystem});
    std::string folder, why;
    EXPECT_EQ(c.why.empty(), HoldFolderChain(folders, kBase, {"morvinta", "Logs"}, folder, why)) << c.label;
    EXPECT_EQ(c.why, why) << c.label;
  }
}

TEST(FolderChainTest, ChainsBelowOneBaseHoldEachFolderOnceAndAllMustBeUsable) {
  const std::string health = std::string(kProduct) + "/health";
  const std::vector<std::vector<std::string>> chains = {{"morvinta", "health"}, {"morvinta", "Logs"}};
  {
    TableFolders folders;
    folders.nodes.emplace(kBase, Node{Kind::kFolder, kSystem});
    std::vector<std::string> ends;
    std::string why;
    ASSERT_TRUE(HoldFolderChains(folders, kBase, chains, ends, why)) << why;
    EXPECT_EQ(Paths({health, kLogs}), ends);
    EXPECT_EQ(Paths({kProduct, health, kLogs}), folders.made);
    EXPECT_EQ(Paths({kBase, kProduct, health, kLogs}), folders.held);
  }
  {
    TableFolders folders;
    folders.nodes.emplace(kBase, Node{Kind::kFolder, kSystem});
    folders.nodes.emplace(kLogs, Node{Kind::kJunction, kChild});
    std::vector<std::string> ends;
    std::string why;
    EXPECT_FALSE(HoldFolderChains(folders, kBase, chains, ends, why));
    EXPECT_EQ("folder 'C:/ProgramData/morvinta/Logs' is a reparse point", why);
    EXPECT_TRUE(ends.empty()) << "the usable first chain is not handed out alone";
  }
}

TEST(FolderChainTest, AnEmptyBaseIsRefused) {
  TableFolders folders;
  std::string folder, why;
  EXPECT_FALSE(HoldFolderChain(folders, "", {"morvinta"}, folder, why));
  EXPECT_TRUE(folders.held.empty() && folders.made.empty());
}

TEST(FolderChainTest, AFileIsUsedOnlyAsItselfWithOneName) {
  const struct {
    bool directory, reparse;
    unsigned links;
    PathVerdict verdict;
  } cases[] = {
      {false, false, 1, PathVerdict::kUse},
      {false, true, 1, PathVerdict::kReparsePoint},  // a symbolic link or mount point at the name
      {true, true, 1, PathVerdict::kReparsePoint},
      {true, false, 1, PathVerdict::kNotAFile},
      {false, false, 2, PathVerdict::kLinked},  // a hard link to a file elsewhere
      {false, false, 0, PathVerdict::kLinked},
  };
  for (const auto& c : cases) {
    PathFacts facts;
    facts.isDirectory = c.directory;
    facts.isReparsePoint = c.reparse;
    facts.links = c.links;
    EXPECT_EQ(c.verdict, JudgeChainFile(facts)) << c.directory << c.reparse << " links " << c.links;
  }
}
