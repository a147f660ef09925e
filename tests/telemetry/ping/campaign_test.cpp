/*
 * Checks the campaign text that is set against the copy that pings fill through a reader when it
 * is empty. Both outlive a single test, so each test starts by setting an empty text, which also
 * drops a copy filled earlier.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "telemetry/ping/campaign.h"

namespace {

bool NothingStored(std::string&) { return false; }

}  // namespace

TEST(CampaignTest, TheChosenTextStaysWhileThePingsRefillTheirCopy) {
  SetChosenCampaign("");
  int reads = 0;
  auto stored = [&](std::string& code) {
    ++reads;
    code = "STORED1";
    return true;
  };
  EXPECT_EQ("STORED1", CampaignCodeFilledBy(stored));
  EXPECT_EQ("STORED1", CampaignCodeFilledBy(stored));  // filled once
  EXPECT_EQ(1, reads);
  // Filling changes the pings' copy alone; the chosen text stays empty.
  EXPECT_EQ("", ChosenCampaign());

  SetChosenCampaign("SPRING26");
  EXPECT_EQ("SPRING26", ChosenCampaign());
  EXPECT_EQ("SPRING26", CampaignCodeFilledBy(stored));
  EXPECT_EQ(1, reads);  // a set code is never replaced by the stored one
}

TEST(CampaignTest, AFailedReadStoresNothingAndTheNextPingAsksAgain) {
  SetChosenCampaign("");
  // A reader that returns false leaves nothing cached, so the next call asks its own reader.
  EXPECT_EQ("", CampaignCodeFilledBy(NothingStored));
  EXPECT_EQ("LATER", CampaignCodeFilledBy([](std::string& code) {
              code = "LATER";
              return true;
            }));
}

TEST(CampaignTest, ConcurrentPingsFillTheCodeOnce) {
  SetChosenCampaign("");
  std::atomic<int> reads{0};
  std::vector<std::string> seen(8);
  std::vector<std::thread> pings;
  for (int i = 0; i < 8; ++i)
    pings.emplace_back([&, i] {
      // Each thread writes its own element of a vector sized beforehand, so seen needs no lock.
      seen[i] = CampaignCodeFilledBy([&](std::string& code) {
        ++reads;
        code = "ONCE";
        return true;
      });
    });
  for (auto& ping : pings) ping.join();
  EXPECT_EQ(1, reads.load());
  for (const auto& code : seen) EXPECT_EQ("ONCE", code);
}
