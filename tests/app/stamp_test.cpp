#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "app/stamp_layout.h"
#include "app/stamps.h"
#include "tools/stamp/stamp_file.h"

namespace {

std::string Field(const char* text, std::size_t length) {
  std::string f(stamps::kFieldSize, '\0');
  f.replace(0, length, text, length);
  return f;
}

const char kEditionsRecord[] = "<<MORVINTA:EDITIONS:business;home>>";

// A stand-in for the finished executable: some code bytes around the two
// unstamped fields, and the editions record of its build at the end.
std::string FakeExe(const std::string& editionsRecord = kEditionsRecord) {
  return std::string("MZ\x90\0code", 8) +
         Field(stamps::kUnstampedEdition, sizeof(stamps::kUnstampedEdition) - 1) + "middle" +
         Field(stamps::kUnstampedCampaign, sizeof(stamps::kUnstampedCampaign) - 1) + "tail" + editionsRecord;
}

void Write(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Exists(const std::string& path) { return std::ifstream(path).good(); }

class StampTest : public ::testing::Test {
 protected:
  std::string in = ::testing::TempDir() + "stamp_in.bin";
  std::string out = ::testing::TempDir() + "stamp_out.bin";
  void SetUp() override {
    Write(in, FakeExe());
    std::remove(out.c_str());
  }
  void TearDown() override {
    std::remove(in.c_str());
    std::remove(out.c_str());
  }
  std::string Stamp(const std::string& edition, const char* campaign = nullptr, bool unlisted = false) {
    StampRequest r{in, out, edition, campaign != nullptr, campaign ? campaign : "", unlisted};
    return StampFile(r);
  }
};

}  // namespace

TEST_F(StampTest, WritesBothFieldsClosedByNul) {
  ASSERT_EQ("", Stamp("business", "SPRING"));
  std::string stamped = Read(out);
  ASSERT_EQ(FakeExe().size(), stamped.size());
  EXPECT_EQ(stamps::FieldText(stamped.c_str() + 8), "business");
  EXPECT_EQ(stamps::FieldText(stamped.c_str() + 8 + 136 + 6), "SPRING");
  EXPECT_EQ(std::string(136 - 8, '\0'), stamped.substr(8 + 8, 136 - 8));
  EXPECT_FALSE(Exists(out + ".stamping"));
}

TEST_F(StampTest, OmittedCampaignKeepsTheUnstampedForm) {
  ASSERT_EQ("", Stamp("home"));
  std::string stamped = Read(out);
  EXPECT_EQ(stamps::kUnstampedCampaignLength, stamps::FieldText(stamped.c_str() + 8 + 136 + 6).size());
}

TEST_F(StampTest, RefusesTextsThatDoNotFitOrReadAsUnstamped) {
  struct Case { std::string edition; const char* campaign; };
  const std::string c128(128, 'c'), c136(136, 'c'), c135(135, 'c');
  const Case refused[] = {
      {std::string(128, 'e'), nullptr}, {std::string(200, 'e'), nullptr}, {"", nullptr},
      {"business", c128.c_str()},       {"business", c136.c_str()},
  };
  for (const Case& c : refused) {
    EXPECT_NE("", Stamp(c.edition, c.campaign)) << c.edition.size();
    EXPECT_FALSE(Exists(out)) << "no output for a refused stamp";
  }
  EXPECT_EQ("", Stamp(std::string(127, 'e'), c135.c_str(), true));
  EXPECT_EQ(std::string(127, 'e'), stamps::FieldText(Read(out).c_str() + 8));
}

// The installer gets the code unquoted on its command line: a blank, a quote
// or an equals sign there would add installer properties.
TEST_F(StampTest, CampaignCodesHoldOnlyLettersDigitsDotsUnderscoresAndHyphens) {
  const struct {
    const char* campaign;
    const char* message;  // empty: accepted
  } cases[] = {
      {"SPRING-26_web.v2", ""},
      {"", ""},
      {"AZaz09", ""},
      {"SPRING26 REBOOT=Force", "the campaign holds byte 0x20 at position 8"},
      {"A=B", "the campaign holds '=' at position 1"},
      {"\"quoted\"", "the campaign holds '\"' at position 0"},
      {"TAB\there", "the campaign holds byte 0x09 at position 3"},
      {"LINE\n", "the campaign holds byte 0x0A at position 4"},
      {"caf\xc3\xa9", "the campaign holds byte 0xC3 at position 3"},
      {"a/b", "the campaign holds '/' at position 1"},
      {"100%", "the campaign holds '%' at position 3"},
  };
  for (const auto& c : cases) {
    std::remove(out.c_str());
    const std::string error = Stamp("business", c.campaign);
    if (*c.message == '\0') {
      EXPECT_EQ("", error) << c.campaign;
      EXPECT_EQ(c.campaign, stamps::FieldText(Read(out).c_str() + 8 + 136 + 6));
      continue;
    }
    EXPECT_EQ(0u, error.find(c.message)) << c.campaign << ": " << error;
    EXPECT_NE(std::string::npos, error.find("only letters A-Z and a-z, digits, '.', '_' and '-' are allowed")) << error;
    EXPECT_FALSE(Exists(out)) << c.campaign << ": no output for a refused stamp";
  }
}

// The edition is sent as a piece of the package's and the slides' addresses.
TEST_F(StampTest, EditionsHoldOnlyLettersDigitsHyphensAndUnderscores) {
  const struct {
    const char* edition;
    const char* message;  // empty: accepted
  } cases[] = {
      {"business", ""},
      {"Home-2_x", ""},
      {"home edition", "the edition holds byte 0x20 at position 4"},
      {"a/b", "the edition holds '/' at position 1"},
      {"..", "the edition holds '.' at position 0"},
      {"v1.2", "the edition holds '.' at position 2"},
      {"a?b=c", "the edition holds '?' at position 1"},
      {"a#b", "the edition holds '#' at position 1"},
      {"a%2Fb", "the edition holds '%' at position 1"},
      {"caf\xc3\xa9", "the edition holds byte 0xC3 at position 3"},
  };
  for (const auto& c : cases) {
    std::remove(out.c_str());
    // Unlisted: the rule of characters comes before the build's list.
    const std::string error = Stamp(c.edition, nullptr, true);
    if (*c.message == '\0') {
      EXPECT_EQ("", error) << c.edition;
      EXPECT_EQ(c.edition, stamps::FieldText(Read(out).c_str() + 8));
      continue;
    }
    EXPECT_EQ(0u, error.find(c.message)) << c.edition << ": " << error;
    EXPECT_NE(std::string::npos, error.find("only letters A-Z and a-z, digits, '-' and '_' are allowed"))
        << error;
    EXPECT_FALSE(Exists(out)) << c.edition << ": no output for a refused stamp";
  }
}

// A typo would send every install to a package that does not exist.
TEST_F(StampTest, OnlyAnEditionThatTheBuildServesIsStamped) {
  const std::string error = Stamp("busines", "SPRING");
  EXPECT_EQ(
      "the edition 'busines' is not one that this installer's build serves (business, home; the build setting "
      "MORVINTA_EDITIONS)",
      error);
  EXPECT_FALSE(Exists(out));
  EXPECT_NE("", Stamp("Business"));
  EXPECT_NE("", Stamp("business;home"));
  EXPECT_EQ("", Stamp("busines", nullptr, true)) << "allowed for the tests of the installer's limits";
  EXPECT_EQ("busines", stamps::FieldText(Read(out).c_str() + 8));
}

TEST_F(StampTest, AnInputWithoutOneEditionsRecordIsRefused) {
  const struct {
    std::string record;
    const char* message;
  } cases[] = {
      {"", "the input names no editions (not an installer of this version?)"},
      {"<<MORVINTA:EDITIONS:>>", "the input's editions record is empty"},
      {"<<MORVINTA:EDITIONS:business", "the editions record is not closed"},
      {std::string(kEditionsRecord) + kEditionsRecord, "the editions record appears more than once"},
  };
  for (const auto& c : cases) {
    Write(in, FakeExe(c.record));
    EXPECT_EQ(c.message, Stamp("business")) << c.record;
    EXPECT_FALSE(Exists(out));
  }
  Write(in, FakeExe("<<MORVINTA:EDITIONS:solo>>"));
  EXPECT_EQ("", Stamp("solo"));
}

TEST_F(StampTest, AnAlreadyStampedFileIsRefusedAndOutputLeftAlone) {
  ASSERT_EQ("", Stamp("business"));
  Write(in, Read(out));
  Write(out, "previous");
  EXPECT_NE("", Stamp("home"));
  EXPECT_EQ("previous", Read(out));
}

TEST_F(StampTest, StampingInPlaceWorks) {
  out = in;
  ASSERT_EQ("", Stamp("business"));
  EXPECT_EQ("business", stamps::FieldText(Read(in).c_str() + 8));
}

TEST(StampsTest, TheBuiltFieldsAreUnstamped) {
  EXPECT_EQ(135u, EditionStamp().size());
  EXPECT_EQ(128u, CampaignStamp().size());
}
