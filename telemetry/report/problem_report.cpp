#include "telemetry/report/problem_report.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <map>

#include "build_settings.h"
#include "download/file_system.h"
#include "download/transport/transport.h"
#include "platform/caught.h"
#include "platform/debug_trace.h"
#include "platform/text.h"
#include "telemetry/report/report_form.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

// The text's UTF-16 units, also where wchar_t is 32 bits wide.
std::vector<std::uint16_t> Utf16Units(const std::wstring& text) {
  std::vector<std::uint16_t> units;
  units.reserve(text.size());
  for (wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code > 0xFFFF && code <= 0x10FFFF) {
      const std::uint32_t v = code - 0x10000;
      units.push_back(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      units.push_back(static_cast<std::uint16_t>(code));
    }
  }
  return units;
}

std::string Base64(const std::string& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t block = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (n > 1) block |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (n > 2) block |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(block >> 18) & 63];
    out += kAlphabet[(block >> 12) & 63];
    out += n > 1 ? kAlphabet[(block >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[block & 63] : '=';
  }
  return out;
}

std::string LastName(const std::string& path) {
  const std::size_t separator = path.find_last_of("\\/");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::size_t DiscardAnswer(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Progress stays on, as the report has always asked, but through a function
// of ours: libcurl's own meter would write to the standard error.
int KeepGoing(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t) { return 0; }

bool SetOptions(CURL* curl, const std::string& address, const ReportLimits& limits) {
  static const std::string agent = std::string("MProblem/") + settings::kInstallerVersion;
  auto ok = [](CURLcode code) { return code == CURLE_OK; };
  return ok(ApplyTransportOptions(curl, address)) && ok(curl_easy_setopt(curl, CURLOPT_URL, address.c_str())) &&
         ok(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &DiscardAnswer)) &&
         ok(curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str())) &&
         ok(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L)) &&
         ok(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds)) &&
         ok(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L)) &&
         ok(curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &KeepGoing)) &&
         ok(curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L)) &&
         ok(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes)) &&
         ok(curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds));
}

constexpr int kMaxRedirects = 5;

bool IsFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

using Clock = std::chrono::steady_clock;

// Each transfer of the exchange gets what is left of its time.
CURLcode LimitToDeadline(CURL* curl, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  if (left <= 0) return CURLE_OPERATION_TIMEDOUT;
  const auto limit = std::min<std::int64_t>(left, std::numeric_limits<long>::max());
  return curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit));
}

// The redirects are followed here rather than by libcurl, so that the report
// and its log go to the server they were sent to and nowhere else: a
// redirect to another scheme, host or port ends the transfer, and its status
// is the last answer. As libcurl would, a 301, 302 or 303 turns the POST into
// a GET; a 307 or 308 sends the form again. The time limit covers them all.
CURLcode PerformOnSameServer(CURL* curl, const std::string& address, const ReportLimits& limits, long& status) {
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(limits.totalSeconds);
  for (int redirects = 0;; ++redirects) {
    CURLcode code = LimitToDeadline(curl, deadline);
    if (code == CURLE_OK) code = curl_easy_perform(curl);
    if (code == CURLE_OK) code = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) return code;
    const char* location = nullptr;
    if (!IsFollowedRedirect(status) || curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) != CURLE_OK ||
        location == nullptr)
      return CURLE_OK;
    const std::string next = location;
    if (!SameOrigin(address, next)) {
      DebugTrace("Problem report: redirect to '" + next + "' not followed: another server than '" + address + "'");
      return CURLE_OK;
    }
    if (redirects == kMaxRedirects) return CURLE_TOO_MANY_REDIRECTS;
    code = curl_easy_setopt(curl, CURLOPT_URL, next.c_str());
    if (code == CURLE_OK && status <= 303) code = curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    if (code != CURLE_OK) return code;
  }
}

}  // namespace

std::string ProblemTypeNameOf(std::int32_t type) {
  static const char* const kNames[] = {"None",   "Crash", "Installation",  "Navigation",
                                       "System", "Other", "Autogenerated", "MSI Failure"};
  if (type < 0 || type > 7) return "Unknown";
  return kNames[type];
}

std::string EncodeWideField(const std::wstring& text) {
  const std::vector<std::uint16_t> units = Utf16Units(text);
  std::string bytes(units.size() * 2, '\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[i] = static_cast<char>(units[i] >> 8);
    bytes[units.size() + i] = static_cast<char>(units[i] & 0xFF);
  }
  return Base64(bytes);
}

// Counted on the wide text: the separators are the same characters, and a
// description with a character beyond U+00FF still has its words.
std::size_t CountWords(const std::wstring& text) {
  std::size_t words = 0;
  bool inWord = false;
  for (wchar_t c : text) {
    if (IsSeparator(c)) {
      inWord = false;
    } else if (!inWord) {
      inWord = true;
      ++words;
    }
  }
  return words;
}

bool IsValidReportEmail(const std::wstring& email) {
  if (email.empty()) return true;
  const std::size_t at = email.find(L'@');
  const std::size_t dot = email.rfind(L'.');
  return at != std::wstring::npos && at != 0 && dot != std::wstring::npos && at + 1 < dot &&
         dot + 1 < email.size();
}

// The log that was opened goes through its handle; one that could not be
// opened is removed by its name itself (never what a link there names).
ProblemReport::~ProblemReport() {
  if (logs.IsOpen())
    logs.DeleteAndClose();
  else if (!logsPath.empty())
    download_platform::RemoveFile(logsPath);
}

bool ProblemReport::SetProblem(const std::wstring& newDescription, const std::wstring& newEmail) noexcept {
  try {
    problemType = 7;
    description = newDescription;
    email = newEmail;
    if (CountWords(email) == 0) email.clear();
    prepared = true;
    descriptionHasWords = CountWords(description) > 0;
    emailValid = IsValidReportEmail(email);
    return true;
  } catch (...) {
    TraceSwallowed("ProblemReport::SetProblem");
    return false;
  }
}

// Opened here, once: what is sent, and then deleted, is the file that was
// there now, read through this handle whatever the name names later. The
// name goes in UTF-8 as the part's file name.
void ProblemReport::SetLogsFile(const std::wstring& path) {
  logsPath = path;
  ToUtf8(path, logsFile);
  if (!path.empty() && !logs.Open(path)) DebugTrace("Problem report: the log cannot be opened, not sent");
}

void ProblemReport::FillAutomaticFields() {
  problemTypeName = ProblemTypeNameOf(problemType);
  version = settings::kInstallerVersion;
  username = L"<unknown>";
  userId = "<unknown>";
  os = sources.systemDescription();
  ToNarrow(sources.installationId(), iid);
  if (iid.empty()) iid = "<null>";
  environment = std::string("PRO ") + "R";
}

std::vector<std::pair<std::string, std::string>> ProblemReport::FormFields() const {
  const std::map<std::string, std::string> fields = {
      {"rp_av", EncodeWideField(antivirus)},
      {"rp_cloud_mode", cloudMode},
      {"rp_description", EncodeWideField(description)},
      {"rp_email", EncodeWideField(email)},
      {"rp_environment", environment},
      {"rp_iid", iid},
      {"rp_install_dir", EncodeWideField(installDir)},
      {"rp_machine_id", machineId},
      {"rp_os", os},
      {"rp_problem_type", problemTypeName},
      {"rp_server_list", serverList},
      {"rp_setup_webserver", setupWebserver},
      {"rp_tray_icon_hidden", trayIconHidden},
      {"rp_userid", userId},
      {"rp_username", EncodeWideField(username)},
      {"rp_version", version},
      {"rp_welcome_wizard_completed", welcomeWizardCompleted},
  };
  return {fields.begin(), fields.end()};
}

bool ProblemReport::SendProblemReport(const std::wstring& address, int& outcome,
                                      const ReportLimits& limits) noexcept {
  try {
    return Send(address, outcome, limits);
  } catch (...) {
    TraceSwallowed("ProblemReport::SendProblemReport");
    return false;
  }
}

bool ProblemReport::Send(const std::wstring& address, int& outcome, const ReportLimits& limits) {
  if (!prepared) return outcome = kReportNotPrepared, false;
  if (!descriptionHasWords) return outcome = kReportNoWords, false;
  if (!emailValid) return outcome = kReportBadEmail, false;
  outcome = kReportAccepted;
  FillAutomaticFields();

  CurlHandle curl(curl_easy_init());
  if (!curl) return false;
  std::string narrowAddress;
  if (Failed(ToNarrow(address, narrowAddress))) return false;
  if (!SetOptions(curl.Get(), narrowAddress, limits)) return false;

  // Declared after the handle, so freed before it.
  ReportForm form(curl.Get());
  for (const auto& field : FormFields())
    if (!form.AddField(field.first, field.second)) return false;
  if (!policyFile.empty() && !form.AddFile("policy", policyFile)) return false;
  if (!logsPath.empty() && !logs.IsOpen()) return outcome = kReportTransferFailed, false;
  if (logs.IsOpen() && !form.AddOpenFile("logs", LastName(logsFile), logs)) return false;

  if (!form.AttachTo(curl.Get())) return outcome = kReportTransferFailed, false;
  long status = 0;
  const CURLcode code = PerformOnSameServer(curl.Get(), narrowAddress, limits, status);
  if (code != CURLE_OK) {
    TraceTransferFailure(narrowAddress, code, curl.ErrorText());
    return outcome = kReportTransferFailed, false;
  }
  if (status < 200 || status > 299) return outcome = kReportRejected, false;
  return true;
}

std::wstring MsiFailureDescription(Result execResult, std::int32_t exitCode, std::uint32_t runTimeMs) {
  // Single precision, as the report has always rounded it. The exec result is
  // printed as the Windows C library prints a 32-bit "%p", on every build.
  const float minutes = static_cast<float>(runTimeMs) / 60000.0f;
  return FormatWideString(L"MSI runtime: %.02f minutes\nExec returned: %08X\nMSI error code: %d",
                          static_cast<double>(minutes), static_cast<unsigned>(execResult), static_cast<int>(exitCode));
}

bool ReportMsiFailure(const std::wstring& address, Result execResult, std::int32_t exitCode, std::uint32_t runTimeMs,
                      const std::wstring& logPath, const ReportLimits& limits) {
  int outcome = kReportAccepted;
  bool accepted = false;
  try {
    ProblemReport report;
    // The report owns the log from here and deletes it when it goes.
    report.SetLogsFile(logPath);
    report.SetProblem(MsiFailureDescription(execResult, exitCode, runTimeMs), std::wstring());
    accepted = report.SendProblemReport(address, outcome, limits);
  } catch (...) {
    TraceSwallowed("ReportMsiFailure");
    accepted = false;
  }
  // Should the report not have come to own it, the log goes all the same.
  if (!logPath.empty()) download_platform::RemoveFile(logPath);
  return accepted && outcome == kReportAccepted;
}
