// The values by which the analytics service and the report server recognise
// this machine and this installer, kept in the local machine's registry so
// that they survive between runs.
#pragma once

#include <cstdint>
#include <string>

struct VisitorRecord {
  std::int32_t domainHash = 133443086;
  std::int32_t visitorId = 0;
  std::int32_t firstVisitTime = 0;  // seconds since 1970, low 32 bits
};

// The stored installation identifier, or a new one, stored and returned.
std::wstring EnsureInstallationId();
// This process's visitor record, created on the first call.
const VisitorRecord& GetVisitorRecord();
// The product's machine identifier; empty when there is none.
std::string ReadMachineId();
// The campaign code as a ping sends it.
std::string CampaignCodeForPing();
