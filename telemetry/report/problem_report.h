// Problem reports: after a failed installation, one multipart POST to the
// report server with named text fields and the Windows Installer's verbose
// log attached. Sent synchronously on the calling thread; never shown to the
// user, never retried, and the log file is deleted afterwards in every case.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "download/file_system.h"
#include "platform/result.h"

// Where a report takes the machine's values.
struct ReportSources {
  std::string (*systemDescription)();
  std::wstring (*installationId)();
};
// This machine's values: the system description and the stored identifier
// on Windows; empty in the native build.
ReportSources MachineReportSources();

// How long a report's transfer may take. Besides the connection limit, a
// transfer that moves fewer than lowSpeedBytes per second for
// lowSpeedSeconds is given up, so a server that stops answering cannot hold
// the caller for ever, while a slow but moving upload still completes. The
// whole exchange, redirects included, ends after totalSeconds: a server that
// trickles (one byte a second passes the low-speed check) cannot keep the
// process alive after its window has closed. Three minutes carry a 20 MB log
// over a 1 Mbit/s upload.
struct ReportLimits {
  long connectTimeoutSeconds = 60;
  long lowSpeedBytes = 1;
  long lowSpeedSeconds = 60;
  long totalSeconds = 180;
};

enum ReportOutcome : int {
  kReportAccepted = 0,     // handed to the HTTP layer (and, with true, accepted)
  kReportNotPrepared = 1,
  kReportNoWords = 2,
  kReportBadEmail = 3,
  kReportTransferFailed = 4,
  kReportRejected = 5,     // a status outside 200 to 299
};

class ProblemReport {
 public:
  explicit ProblemReport(const ReportSources& reportSources = MachineReportSources()) : sources(reportSources) {}
  // Deletes the log file, if one was given, through the handle it was read
  // by; a failure is ignored.
  ~ProblemReport();
  ProblemReport(const ProblemReport&) = delete;
  ProblemReport& operator=(const ProblemReport&) = delete;

  // Type 7 with the description and e-mail; false only when interrupted by
  // an exception.
  bool SetProblem(const std::wstring& description, const std::wstring& email) noexcept;
  // The report owns the file from now on; any path of the platform works.
  // It is opened now, and read and deleted only through that handle.
  void SetLogsFile(const std::wstring& path);
  void FillAutomaticFields();
  // The form's text fields, in the order they are sent (by name, byte order).
  std::vector<std::pair<std::string, std::string>> FormFields() const;
  // True only when the server accepted the report; outcome says why not.
  bool SendProblemReport(const std::wstring& address, int& outcome,
                         const ReportLimits& limits = ReportLimits()) noexcept;

  std::int32_t problemType = 0;
  std::wstring description;
  std::wstring email;
  std::wstring username;
  std::wstring installDir;
  std::wstring antivirus;
  std::string problemTypeName;
  std::string serverList;
  std::string version;
  std::string setupWebserver;
  std::string welcomeWizardCompleted;
  std::string trayIconHidden;
  std::string cloudMode;
  std::string machineId;
  std::string userId;
  std::string os;
  std::string iid;
  std::string environment;
  std::string policyFile;  // paths in UTF-8 (ReportForm::AddFile)
  std::string logsFile;
  bool prepared = false;
  bool descriptionHasWords = false;
  bool emailValid = false;

 private:
  bool Send(const std::wstring& address, int& outcome, const ReportLimits& limits);

  ReportSources sources;
  std::wstring logsPath;  // the path as given
  download_platform::InputFile logs;
};

// The name of a problem type: "None" ... "MSI Failure", else "Unknown".
std::string ProblemTypeNameOf(std::int32_t type);
// UTF-16 units as all their high bytes, then all their low bytes, in Base64.
std::string EncodeWideField(const std::wstring& text);
// Words: runs of characters other than space, tab, CR and LF.
std::size_t CountWords(const std::wstring& text);
// Empty, or something@something.something with at least one character in
// each of the three places (the last full stop counts).
bool IsValidReportEmail(const std::wstring& email);

// "MSI runtime: %.02f minutes\nExec returned: %08X\nMSI error code: %d".
std::wstring MsiFailureDescription(Result execResult, std::int32_t exitCode, std::uint32_t runTimeMs);

// The installer's one report: the failure's description and its log, sent to
// address. The log file is deleted whatever happens. True when accepted.
bool ReportMsiFailure(const std::wstring& address, Result execResult, std::int32_t exitCode,
                      std::uint32_t runTimeMs, const std::wstring& logPath,
                      const ReportLimits& limits = ReportLimits());
