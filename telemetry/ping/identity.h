// The values by which the analytics service and the report server recognise
// this machine and this installer, kept in the local machine's registry so
// that they survive between runs.
//   installation identifier  HKLM\Software\Morvinta             iid (REG_SZ)
//   visitor id, first visit  HKLM\SOFTWARE\MorvintaInstaller    VisitorId, Timestamp
//   machine identifier       HKLM\SOFTWARE\Morvinta             MID (read only)
//   stored campaign          HKLM\SOFTWARE\Morvinta             CampaignCode
// The first half of this header is portable (the rules, tested natively); the
// functions that touch the registry are in identity_win.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct VisitorRecord {
  std::int32_t domainHash = 133443086;
  std::int32_t visitorId = 0;
  std::int32_t firstVisitTime = 0;  // seconds since 1970, low 32 bits
};

// --- Rules -------------------------------------------------------------------

// The decimal digits at the start of text, 32-bit signed and wrapping; 0 when
// there are none. Never fails.
std::int32_t ParseLeadingDigits(const std::wstring& text);

// The installation identifier in the raw answer of a 64-byte value query:
// units are the UTF-16 units read, byteCount the size the query reported.
// False (not found) for 2 bytes or fewer; a trailing null unit is dropped.
bool InstallationIdFromValue(const std::uint16_t* units, std::uint32_t byteCount, std::wstring& id);

// What the seed of a new identifier is mixed from, all taken as unsigned
// 32-bit numbers.
struct IdSeedInputs {
  std::uint32_t threadId;
  std::uint32_t processId;
  std::uint32_t unixTime100ns;  // low 32 bits of the 100 ns count since 1970
  std::uint32_t outputAddress;  // the address of the string being made
  std::uint32_t lastError;
  std::uint32_t tickCount;
  std::uint32_t fileTimeLow;
  std::uint32_t fileTimeHigh;
  std::uint32_t localAddress;  // the address of a local of the generator
};
std::uint32_t InstallationIdSeed(const IdSeedInputs& in);

// A new identifier, xxxx-4xxx-Yxxx-xxxxxxxxxxxx, from 28 draws of a
// pseudo-random generator: 27 for the digits, one for Y.
std::wstring InstallationIdFromDraws(const std::function<int()>& draw);

// A new visitor id from a 32-bit random number: 1000000000 to 2147483646.
std::int32_t VisitorIdFromRandom(std::uint32_t random);

// The registry and the clocks as the visitor record sees them.
struct VisitorStore {
  std::function<bool(const std::wstring& name, std::wstring& text)> read;
  std::function<void(const std::wstring& name, const std::wstring& text)> write;
  std::function<std::uint32_t()> random;  // cryptographic source
  std::function<std::int32_t()> now;      // C time, low 32 bits
};
// Reads Timestamp and then VisitorId; when either is missing both are made
// afresh and written (VisitorId first). Write failures do not matter.
VisitorRecord LoadVisitorRecord(const VisitorStore& store);

// --- The machine's values (Windows) ------------------------------------------

// The stored installation identifier, or a new one, stored and returned.
// Reads afresh on every call; a failed store still returns the new text.
std::wstring EnsureInstallationId() noexcept;
// The three steps of EnsureInstallationId.
bool ReadInstallationId(std::wstring& id);
std::wstring GenerateInstallationId();
bool StoreInstallationId(const std::wstring& id);

// The visitor values of HKLM\SOFTWARE\MorvintaInstaller, rand_s and the C
// clock.
VisitorStore MachineVisitorStore();
// This process's visitor record, created on the first call.
const VisitorRecord& GetVisitorRecord();
// The product's machine identifier; empty when there is none.
std::string ReadMachineId();
// The campaign code as a ping sends it: the pings' campaign code, filled
// from the machine's stored campaign while it is empty.
std::string CampaignCodeForPing();
