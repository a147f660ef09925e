// The edition and campaign stamps of this executable.
#pragma once

#include <string>

std::string EditionStamp();
std::string CampaignStamp();
