// What an installer stamped with an edition will fetch from a publisher's
// server, fetched with the installer's own code (the download engine, the
// request of the slideshow, the list reader, the picture rules, the size
// limits of the build settings, the signer rule), and whether the installer
// would take each file.
//
//   morvinta-check-server BASE EDITION [CAMPAIGN]
//
// BASE is the management address as the settings give it (no final slash);
// the slide lists are under BASE/marketing/3/. One line a check, "ok",
// "warning" or "FAULT" first. Exits 1 when the installer would fail (its
// installer or package cannot be had whole within the limit, or is signed by
// a subject it does not accept), 2 on a wrong command line.
#include <curl/curl.h>

#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "build_settings.h"
#include "download/download_manager.h"
#include "download/file_system.h"
#include "download/slide_list.h"
#include "download/transport/transport.h"
#include "install/signature.h"
#include "platform/text.h"
#include "ui/slide_picture.h"

namespace {

struct Report {
  bool installerWouldFail = false;
  void Line(const char* verdict, const std::string& text) const { std::cout << verdict << "  " << text << "\n"; }
};

// One whole download through the engine, without its retries: the first
// failed attempt ends it.
class OneDownload : public IDownloadUI {
 public:
  void OnStatus(int) override {}
  void OnProgress(std::uint32_t, std::uint32_t) override {}
  void OnDownloadComplete(const std::wstring& file) override { done.set_value(file); }
  bool OnDownloadFailed(bool) override {
    done.set_value(std::wstring());
    return false;
  }
  std::future<std::wstring> Result() { return done.get_future(); }

 private:
  std::promise<std::wstring> done;
};

std::string Narrow(const std::wstring& wide) {
  std::string narrow;
  return Failed(ToNarrow(wide, narrow)) ? std::string() : narrow;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Fetched {
  int status = 0;
  std::string body;  // empty when the download failed
  bool failed = true;
};

Fetched DownloadWithEngine(const std::string& url, std::uint32_t limit) {
  OneDownload observer;
  std::future<std::wstring> result = observer.Result();
  DownloadManager manager(url, L"chk", &observer, limit);
  Fetched fetched;
  if (Failed(manager.Start())) return fetched;
  const std::wstring file = result.get();
  fetched.status = manager.LastAnswerStatus();
  if (!file.empty()) {
    fetched.body = ReadWhole(Narrow(file));
    fetched.failed = false;
    download_platform::RemoveFile(file);
  }
  manager.Stop();
  return fetched;
}

// The status and the body of bytes 0-99, asked for as a range.
struct RangeAnswer {
  long status = 0;
  std::string body;
};

std::size_t Keep(char* data, std::size_t size, std::size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

RangeAnswer AskForRange(const std::string& url) {
  RangeAnswer answer;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return answer;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_RANGE, "0-99");
  curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &Keep);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 60L);
  if (curl_easy_perform(curl.get()) == CURLE_OK)
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
  return answer;
}

void CheckRanges(const Report& report, const std::string& name, const std::string& url,
                 const std::string& whole) {
  const RangeAnswer answer = AskForRange(url);
  const bool honoured = answer.status == 206 && answer.body == whole.substr(0, 100);
  report.Line(honoured ? "ok     " : "warning",
              name + ": ranges " +
                  (honoured ? "honoured (206, the same first 100 bytes)"
                            : "not honoured (asked for bytes 0-99, got " + std::to_string(answer.status) +
                                  "): an attempt cut short starts over"));
}

// "Subject: /CN=a/O=b/C=US" of osslsigncode's first signer, as the X.500 form
// the signer rule reads ("CN=a, O=b, C=US"); empty when it cannot tell.
std::string SignerSubject(const std::string& file) {
  const std::string command = "osslsigncode verify -in '" + file + "' 2>/dev/null";
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  if (!pipe) return std::string();
  char line[1024];
  bool inSigner = false;
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    const std::string text(line);
    if (text.find("Signer's certificate:") != std::string::npos) inSigner = true;
    const std::size_t at = text.find("Subject: /");
    if (!inSigner || at == std::string::npos) continue;
    std::string subject = text.substr(at + 10);
    while (!subject.empty() && (subject.back() == '\n' || subject.back() == '\r')) subject.pop_back();
    for (std::size_t slash; (slash = subject.find('/')) != std::string::npos;) subject.replace(slash, 1, ", ");
    return subject;
  }
  return std::string();
}

void CheckSigner(Report& report, const std::string& body) {
  char name[] = "/tmp/morvinta-check-server.XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return report.Line("warning", "installer: signer not checked (no temporary file)");
  FILE* out = fdopen(fd, "wb");
  const bool written = out != nullptr && std::fwrite(body.data(), 1, body.size(), out) == body.size();
  if (out != nullptr) std::fclose(out);
  const std::string subject = written ? SignerSubject(name) : std::string();
  std::remove(name);
  if (subject.empty()) return report.Line("warning", "installer: signer not read (unsigned, or no osslsigncode)");
  const bool accepted = IsAcceptedSigner(ToWide(subject));
  if (!accepted) report.installerWouldFail = true;
  report.Line(accepted ? "ok     " : "FAULT  ",
              "installer: signed by \"" + subject + "\"" +
                  (accepted ? ", an accepted subject" : ", not an accepted subject"));
}

void CheckDownload(Report& report, const std::string& name, const std::string& url, std::uint32_t limit,
                   bool isInstaller) {
  const Fetched fetched = DownloadWithEngine(url, limit);
  if (fetched.failed) {
    report.installerWouldFail = true;
    return report.Line("FAULT  ", name + ": " + url + " answered " + std::to_string(fetched.status) +
                                      ": not had whole within " + std::to_string(limit) + " bytes");
  }
  report.Line("ok     ", name + ": " + url + " answered " + std::to_string(fetched.status) + ", " +
                             std::to_string(fetched.body.size()) + " bytes of at most " + std::to_string(limit));
  CheckRanges(report, name, url, fetched.body);
  if (isInstaller) CheckSigner(report, fetched.body);
}

bool Fetch(const std::string& url, std::string& body, int& status) {
  HTTPResponseContainer<std::string> handler;
  HTTPRequest request;
  request.maxRedirects = 0;
  request.handlerFlags = HTTPRequest::kHandleBody;
  request.handler = &handler;
  request.timeout = 60;
  request.maxBodySize = kMaxSlideBytes;
  const bool ok = request.Perform(url) && request.responseCode == 200 && !request.bodyTooLarge;
  status = request.responseCode;
  body = ok ? std::move(handler.body) : std::string();
  return ok;
}

void CheckPicture(const Report& report, const std::string& url) {
  std::string body;
  int status = 0;
  if (!Fetch(url, body, status))
    return report.Line("warning", "  slide " + url + ": answered " + std::to_string(status) + " or larger than " +
                                      std::to_string(kMaxSlideBytes) + " bytes: skipped");
  const std::string problem = SlidePictureProblem(body);
  report.Line(problem.empty() ? "ok     " : "warning",
              "  slide " + url + ": " + (problem.empty() ? "shown" : "skipped: " + problem));
}

void CheckSlides(const Report& report, const std::string& base, const std::string& edition, const wchar_t* code) {
  const std::string url = MakeScreenshotListUrl(base + "/marketing/3/", edition, code);
  std::string body;
  int status = 0;
  SlideList list;
  if (!Fetch(url, body, status) || Failed(ReadSlideList(body, list)))
    return report.Line("warning", "slide list " + url + ": answered " + std::to_string(status) +
                                      " or unreadable: the built-in picture is shown");
  report.Line("ok     ", "slide list " + url + ": " + std::to_string(list.pictureUrls.size()) + " of " +
                             std::to_string(list.pictureCount) + " pictures named");
  for (const std::wstring& picture : list.pictureUrls) CheckPicture(report, Narrow(picture));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: morvinta-check-server BASE EDITION [CAMPAIGN]\n";
    return 2;
  }
  const std::string base = argv[1], edition = argv[2];
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Report report;
  if (argc == 4)
    report.Line("ok     ", std::string("campaign ") + argv[3] +
                               ": carried on the installer's command line, fetches nothing");
  CheckDownload(report, "installer", base + "/download/installer-160", settings::kInstallerMaxBytes, true);
  CheckDownload(report, "package", base + "/download/mpk/" + edition, settings::kPackageMaxBytes, false);
  for (const wchar_t* code : {L"en", L"es"}) CheckSlides(report, base, edition, code);
  curl_global_cleanup();
  std::cout << (report.installerWouldFail ? "FAULT: an installer stamped so would fail\n"
                                          : "ok: an installer stamped so would find what it needs\n");
  return report.installerWouldFail ? 1 : 0;
}
