// The identity values in the machine's registry. The installation identifier
// is read and written with the registry functions themselves: its read takes
// at most 64 bytes, which the registry layer's 256-byte read would not
// refuse. The other values go through the registry layer.
#define _CRT_RAND_S
#include <stdlib.h>
#include <time.h>
#include "platform/windows_win.h"

#include <boost/thread/once.hpp>

#include "platform/caught.h"
#include "platform/registry.h"
#include "platform/registry_key_win.h"
#include "platform/text.h"
#include "telemetry/ping/campaign.h"
#include "telemetry/ping/identity.h"

namespace {

const wchar_t kProductKey[] = L"Software\\Morvinta";  // spelled as the product spells it
const wchar_t kIdValue[] = L"iid";
const wchar_t kMachineKey[] = L"SOFTWARE\\Morvinta";
const wchar_t kInstallerKey[] = L"SOFTWARE\\MorvintaInstaller";
constexpr DWORD kIdReadBytes = 64;
constexpr unsigned long long kUnixEpochAsFileTime = 116444736000000000ull;

std::uint32_t AddressBits(const void* address) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
}

std::int32_t CTimeLow32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(time(nullptr))); }

std::uint32_t CryptoRandom() {
  unsigned int value = 0;
  if (rand_s(&value) != 0) value = 0;
  return value;
}

bool ReadMachineValue(const wchar_t* name, std::wstring& text) {
  return read_registry_string(registry_root_local_machine, kMachineKey, name, text,
                              registry_view_default) == result::kOk;
}

}  // namespace

VisitorStore MachineVisitorStore() {
  VisitorStore store;
  store.read = [](const std::wstring& name, std::wstring& text) {
    return read_registry_string(registry_root_local_machine, kInstallerKey, name, text,
                                registry_view_default) == result::kOk;
  };
  store.write = [](const std::wstring& name, const std::wstring& text) {
    write_installer_value(name, text);
  };
  store.random = &CryptoRandom;
  store.now = &CTimeLow32;
  return store;
}

bool ReadInstallationId(std::wstring& id) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, &opened) != ERROR_SUCCESS)
    return false;
  unique_key key(opened);
  std::uint16_t units[kIdReadBytes / 2] = {};
  DWORD bytes = kIdReadBytes;
  if (RegQueryValueExW(key.get(), kIdValue, nullptr, nullptr, reinterpret_cast<BYTE*>(units),
                       &bytes) != ERROR_SUCCESS)
    return false;
  return InstallationIdFromValue(units, bytes, id);
}

std::wstring GenerateInstallationId() {
  const DWORD lastError = GetLastError();  // before the calls below change it
  std::wstring id;
  FILETIME now = {};
  GetSystemTimeAsFileTime(&now);
  const unsigned long long fileTime =
      (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  IdSeedInputs in = {};
  in.threadId = GetCurrentThreadId();
  in.processId = GetCurrentProcessId();
  in.unixTime100ns = static_cast<std::uint32_t>(fileTime - kUnixEpochAsFileTime);
  in.outputAddress = AddressBits(&id);
  in.lastError = lastError;
  in.tickCount = GetTickCount();
  in.fileTimeLow = now.dwLowDateTime;
  in.fileTimeHigh = now.dwHighDateTime;
  in.localAddress = AddressBits(&in);
  srand(InstallationIdSeed(in));
  id = InstallationIdFromDraws([] { return rand(); });
  return id;
}

bool StoreInstallationId(const std::wstring& id) {
  HKEY created = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &created, nullptr) != ERROR_SUCCESS)
    return false;
  unique_key key(created);
  const DWORD bytes = static_cast<DWORD>((id.size() + 1) * sizeof(wchar_t));
  return RegSetValueExW(key.get(), kIdValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()),
                        bytes) == ERROR_SUCCESS;
}

std::wstring EnsureInstallationId() noexcept {
  try {
    std::wstring id;
    if (ReadInstallationId(id)) return id;
    id = GenerateInstallationId();
    StoreInstallationId(id);  // a failed store still leaves this run an identifier
    return id;
  } catch (...) {
    TraceSwallowed("EnsureInstallationId");
    return std::wstring();  // out of memory: no identifier this time
  }
}

const VisitorRecord& GetVisitorRecord() {
  static boost::once_flag once = BOOST_ONCE_INIT;
  static VisitorRecord record;
  // Should memory run out, the record keeps its zero values for this run.
  boost::call_once(once, [] {
    CallSwallowing("GetVisitorRecord", [] { record = LoadVisitorRecord(MachineVisitorStore()); });
  });
  return record;
}

std::string ReadMachineId() {
  std::wstring text;
  std::string narrow;
  if (ReadMachineValue(L"MID", text)) ToNarrow(text, narrow);  // a failed conversion leaves it empty
  return narrow;
}

std::string CampaignCodeForPing() {
  return CampaignCodeFilledBy([](std::string& stored) {
    std::wstring text;
    return ReadMachineValue(L"CampaignCode", text) && ToNarrow(text, stored) == result::kOk;
  });
}
