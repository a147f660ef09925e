#include "app/stamps.h"

#include "app/stamp_layout.h"

// The fields stay in the file's read-only data for the stamping tool to find.
// They are read through volatile pointers so that the compiler reads the
// stamped bytes at run time instead of folding the unstamped text into code.
extern "C" {
extern const char morvintaEditionStamp[stamps::kFieldSize];
extern const char morvintaCampaignStamp[stamps::kFieldSize];
__attribute__((used)) const char morvintaEditionStamp[stamps::kFieldSize] = MORVINTA_UNSTAMPED_EDITION;
__attribute__((used)) const char morvintaCampaignStamp[stamps::kFieldSize] = MORVINTA_UNSTAMPED_CAMPAIGN;
}

std::string EditionStamp() {
  return stamps::FieldText(static_cast<const volatile char*>(morvintaEditionStamp));
}

std::string CampaignStamp() {
  return stamps::FieldText(static_cast<const volatile char*>(morvintaCampaignStamp));
}
