#include "telemetry/ping/identity.h"

namespace {

const wchar_t kTimestampValue[] = L"Timestamp";
const wchar_t kVisitorIdValue[] = L"VisitorId";

}  // namespace

std::int32_t ParseLeadingDigits(const std::wstring& text) {
  std::uint32_t value = 0;  // unsigned, so that a long run of digits wraps
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') break;
    value = value * 10u + static_cast<std::uint32_t>(c - L'0');
  }
  return static_cast<std::int32_t>(value);
}

bool InstallationIdFromValue(const std::uint16_t* units, std::uint32_t byteCount, std::wstring& id) {
  if (byteCount <= 2) return false;
  std::uint32_t count = byteCount / 2;
  if (units[count - 1] == 0) --count;
  id.assign(units, units + count);
  return true;
}

std::uint32_t InstallationIdSeed(const IdSeedInputs& in) {
  std::uint32_t s = in.threadId;
  s = (s << 8) + in.processId;
  s = (s << 8) + in.unixTime100ns;
  s = (s << 4) + in.outputAddress;
  s = (s << 4) + in.lastError;
  return s + in.tickCount + in.fileTimeLow + in.fileTimeHigh + in.localAddress;
}

std::wstring InstallationIdFromDraws(const std::function<int()>& draw) {
  static const wchar_t kHex[] = L"0123456789abcdef";
  static const wchar_t kVariant[] = L"89ab";
  std::wstring id(27, L'0');
  for (wchar_t& c : id) c = kHex[draw() & 15];
  id[14] = L'-';
  id[9] = L'-';
  id[4] = L'-';
  id[5] = L'4';
  id[10] = kVariant[draw() & 3];
  return id;
}

std::int32_t VisitorIdFromRandom(std::uint32_t random) {
  return static_cast<std::int32_t>(random % 1147483647u + 1000000000u);
}

VisitorRecord LoadVisitorRecord(const VisitorStore& store) {
  VisitorRecord record;
  std::wstring timestamp, visitorId;
  if (store.read(kTimestampValue, timestamp) && store.read(kVisitorIdValue, visitorId)) {
    record.firstVisitTime = ParseLeadingDigits(timestamp);
    record.visitorId = ParseLeadingDigits(visitorId);
    return record;
  }
  record.visitorId = VisitorIdFromRandom(store.random());
  record.firstVisitTime = store.now();
  store.write(kVisitorIdValue, std::to_wstring(record.visitorId));
  store.write(kTimestampValue, std::to_wstring(record.firstVisitTime));
  return record;
}
