#include "responder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>

namespace {

using nlohmann::json;

// Where a response's body comes from: a text, or a byte range of a file.
struct Payload {
  std::string text;
  std::string filePath;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
};

// "bytes=A-B", "bytes=A-" or "bytes=-N" for a body of size bytes. false for
// anything else, including several ranges, which are then ignored.
bool ParseRange(const std::string& header, std::uint64_t size, ByteRange& range, bool& satisfiable) {
  const std::string prefix = "bytes=";
  if (header.compare(0, prefix.size(), prefix) != 0) return false;
  std::string text = header.substr(prefix.size());
  if (text.find(',') != std::string::npos) return false;
  std::size_t dash = text.find('-');
  if (dash == std::string::npos) return false;
  std::string first = text.substr(0, dash), last = text.substr(dash + 1);
  auto digits = [](const std::string& s) {
    return !s.empty() && s.size() < 19 && std::all_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  };
  if (first.empty()) {
    if (!digits(last)) return false;
    std::uint64_t suffix = std::stoull(last);
    satisfiable = suffix > 0 && size > 0;
    range.first = size - std::min(suffix, size);
    range.last = size - 1;
    return true;
  }
  if (!digits(first) || (!last.empty() && !digits(last))) return false;
  range.first = std::stoull(first);
  range.last = last.empty() ? size - 1 : std::min<std::uint64_t>(std::stoull(last), size - 1);
  if (!last.empty() && std::stoull(last) < range.first) return false;
  satisfiable = range.first < size;
  return true;
}

bool SafeRelativePath(const std::string& path) {
  return path.find("..") == std::string::npos && path.find('\0') == std::string::npos;
}

std::string CaseOf(const std::string& name, const std::string& style) {
  std::string out = name;
  for (char& c : out) {
    if (style == "lower") c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (style == "upper") c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The body writer of one response. It lives as long as httplib keeps the
// response; its end closes the request's record.
class BodyWriter {
 public:
  BodyWriter(ServerContext& server, std::shared_ptr<RequestRecord> requestRecord, Rule matchedRule, Payload body)
      : context(server),
        record(std::move(requestRecord)),
        rule(std::move(matchedRule)),
        payload(std::move(body)) {
    if (!payload.filePath.empty()) {
      file.open(payload.filePath, std::ios::binary);
      file.seekg(static_cast<std::streamoff>(payload.offset));
    }
  }
  ~BodyWriter() {
    context.log->Close(*record);
    context.activity.End();
  }

  // One step of the body: false drops the connection.
  bool Step(httplib::DataSink& sink) {
    std::uint64_t remaining = payload.length - sent;
    if (remaining == 0) {
      MarkComplete();
      sink.done();
      return true;
    }
    std::uint64_t step = std::min<std::uint64_t>(remaining, rule.chunkBytes);
    if (rule.dropAfter) step = std::min(step, *rule.dropAfter - std::min(*rule.dropAfter, sent));
    if (rule.stallAfter && !stalled && sent < *rule.stallAfter) step = std::min(step, *rule.stallAfter - sent);
    if (rule.holdAfter && !held && sent < *rule.holdAfter) step = std::min(step, *rule.holdAfter - sent);
    if (rule.linkRate) {
      step = std::min<std::uint64_t>(step, kLinkStep);
      if (step > 0 && !PauseUntil(context.link.Book(step, *rule.linkRate))) return false;
    }
    if (step > 0 && !WriteBytes(sink, step)) return false;
    if (rule.dropAfter && sent >= *rule.dropAfter) return false;
    if (rule.stallAfter && !stalled && sent >= *rule.stallAfter) {
      stalled = true;
      if (!Pause(rule.stallMs)) return false;
    }
    if (rule.holdAfter && !held && sent >= *rule.holdAfter) {
      held = true;
      if (!PauseUntilReleased()) return false;
    }
    if (rule.chunkDelayMs > 0 && sent < payload.length && !Pause(rule.chunkDelayMs)) return false;
    return true;
  }

 private:
  bool WriteBytes(httplib::DataSink& sink, std::uint64_t count) {
    buffer.resize(static_cast<std::size_t>(count));
    if (payload.filePath.empty()) {
      buffer.assign(payload.text, static_cast<std::size_t>(sent), static_cast<std::size_t>(count));
    } else if (!file.read(&buffer[0], static_cast<std::streamsize>(count))) {
      return false;
    }
    if (!sink.write(buffer.data(), buffer.size())) return false;
    sent += count;
    context.bodyBytes.Add(record->sentEpoch, count);
    record->bytesSent = sent;
    record->lastByteMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - record->opened)
                             .count();
    return true;
  }

  bool Pause(int milliseconds) {
    context.activity.End();
    bool awake = context.activity.Sleep(milliseconds);
    context.activity.Begin();
    return awake;
  }

  bool PauseUntilReleased() {
    for (int waited = 0; waited < 120000 && !context.release.IsOpen(); waited += 20)
      if (!Pause(20)) return false;
    return true;
  }

  bool PauseUntil(Link::Clock::time_point start) {
    const auto wait = start - Link::Clock::now();
    if (wait <= Link::Clock::duration::zero()) return true;
    // Rounded up: waking early would send ahead of the link.
    return Pause(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count()));
  }

  void MarkComplete() { record->complete = true; }

  // Small writes on a shared link, so that its answers take turns finely.
  static constexpr std::uint64_t kLinkStep = 16 * 1024;

  ServerContext& context;
  std::shared_ptr<RequestRecord> record;
  Rule rule;
  Payload payload;
  std::ifstream file;
  std::string buffer;
  std::uint64_t sent = 0;
  bool stalled = false;
  bool held = false;
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A single satisfiable Range turns the answer into 206 with that part; one
// that starts beyond the end into 416. Anything else leaves the whole file.
void ApplyRange(const std::string& header, const Rule& rule, int& status, Payload& payload, HeaderList& headers) {
  ByteRange range;
  bool satisfiable = false;
  if (header.empty() || !ParseRange(header, payload.length, range, satisfiable)) return;
  if (rule.rangeFromZero && satisfiable && range.first > 0) {
    range.last = range.first - 1;
    range.first = 0;
  }
  const std::string size = std::to_string(payload.length);
  if (!satisfiable) {
    status = 416;
    headers.emplace_back("Content-Range", "bytes */" + size);
    payload.filePath.clear();
    payload.length = 0;
    return;
  }
  status = 206;
  headers.emplace_back("Content-Range",
                       "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + size);
  payload.offset = range.first;
  payload.length = range.last - range.first + 1;
}

void PlanFile(ServerContext& context, const httplib::Request& request, const Rule& rule, int& status,
              Payload& payload, HeaderList& headers) {
  std::string relative = rule.file.empty() ? request.path : "/" + rule.file;
  std::string full = context.root + relative;
  struct stat info {};
  if (!SafeRelativePath(relative) || stat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    status = 404;
    payload.text = "not found\n";
    return;
  }
  status = rule.status.value_or(200);
  payload.filePath = full;
  payload.length = static_cast<std::uint64_t>(info.st_size);
  if (rule.acceptRanges) headers.emplace_back("Accept-Ranges", "bytes");
  if (rule.HonoursRanges()) ApplyRange(request.get_header_value("Range"), rule, status, payload, headers);
}

// Decides status, payload and headers (before the case and blank rules).
void Plan(ServerContext& context, const httplib::Request& request, const Rule& rule, int& status,
          Payload& payload, HeaderList& headers) {
  if (!rule.location.empty()) {
    std::string location = rule.location;
    ReplaceAll(location, "{base}", "http://127.0.0.1:" + std::to_string(context.port));
    ReplaceAll(location, "{tls_base}", "https://127.0.0.1:" + std::to_string(context.tlsPort));
    status = *rule.status;
    headers.emplace_back("Location", location);
    payload.text = rule.body;
  } else if (rule.status && rule.file.empty()) {
    status = *rule.status;
    payload.text = rule.body;
  } else {
    PlanFile(context, request, rule, status, payload, headers);
  }
  if (payload.filePath.empty()) payload.length = payload.text.size();
  if (!rule.chunked && !rule.closeDelimited)
    headers.emplace_back("Content-Length", rule.contentLength.value_or(std::to_string(payload.length)));
  for (const auto& extra : rule.headers) headers.push_back(extra);
}

const char* ReasonPhrase(int status) {
  static const std::map<int, const char*> phrases = {
      {100, "Continue"}, {103, "Early Hints"}, {200, "OK"}, {204, "No Content"}, {206, "Partial Content"},
      {301, "Moved Permanently"}, {302, "Found"}, {404, "Not Found"}, {416, "Range Not Satisfiable"},
      {500, "Internal Server Error"}, {503, "Service Unavailable"}};
  auto found = phrases.find(status);
  return found != phrases.end() ? found->second : "Status";
}

// The HTTP library writes one status line. The interim answers go first: the
// response carries the first one's status, and a header line that sorts
// before every other one ends it, carries any further interim answer, and
// begins the real answer with its status line; the real headers follow.
void AddInterimAnswers(const Rule& rule, int status, const std::string& blanks, httplib::Response& response) {
  const std::string hint = "Accept-CH";
  std::string value = "Sec-CH-UA";
  for (std::size_t i = 1; i < rule.interim.size(); ++i)
    value += "\r\n\r\nHTTP/1.1 " + std::to_string(rule.interim[i]) + " " + ReasonPhrase(rule.interim[i]) + "\r\n" +
             CaseOf(hint, rule.headerCase) + ": Sec-CH-UA";
  value += "\r\n\r\nHTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status);
  response.status = rule.interim.front();
  response.headers.emplace(CaseOf(hint, rule.headerCase), blanks + value);
}

}  // namespace

Link::Clock::time_point Link::Book(std::uint64_t bytes, std::uint64_t bytesPerSecond) {
  const auto length = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(static_cast<double>(bytes) / static_cast<double>(bytesPerSecond)));
  std::lock_guard<std::mutex> guard(lock);
  const Clock::time_point start = std::max(free, Clock::now());
  free = start + length;
  return start;
}

std::uint64_t SentCount::Epoch() {
  std::lock_guard<std::mutex> guard(lock);
  return epoch;
}

void SentCount::Add(std::uint64_t answerEpoch, std::uint64_t bytes) {
  std::lock_guard<std::mutex> guard(lock);
  if (answerEpoch == epoch) total += bytes;
}

void SentCount::Reset() {
  std::lock_guard<std::mutex> guard(lock);
  ++epoch;
  total = 0;
}

std::uint64_t SentCount::Total() {
  std::lock_guard<std::mutex> guard(lock);
  return total;
}

bool Activity::Sleep(int milliseconds) {
  std::unique_lock<std::mutex> guard(lock);
  changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return shuttingDown; });
  return !shuttingDown;
}

void Activity::Shutdown() {
  std::lock_guard<std::mutex> guard(lock);
  shuttingDown = true;
  changed.notify_all();
}

bool Activity::ShuttingDown() {
  std::lock_guard<std::mutex> guard(lock);
  return shuttingDown;
}

void Activity::Begin() {
  std::lock_guard<std::mutex> guard(lock);
  ++active;
}

void Activity::End() {
  std::lock_guard<std::mutex> guard(lock);
  --active;
  changed.notify_all();
}

void Activity::Settle(int milliseconds) {
  std::unique_lock<std::mutex> guard(lock);
  changed.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return active <= 0 || shuttingDown; });
}

std::string BytesAsText(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

RequestLog::RequestLog(const std::string& path) {
  if (!path.empty()) file.open(path, std::ios::app);
}

std::shared_ptr<RequestRecord> RequestLog::Open(const httplib::Request& request,
                                                const std::vector<httplib::MultipartFormData>& parts, bool tls) {
  auto record = std::make_shared<RequestRecord>();
  json& fields = record->fields;
  fields["tls"] = tls;
  fields["method"] = request.method;
  fields["target"] = BytesAsText(request.target);
  fields["path"] = BytesAsText(request.path);
  std::map<std::string, std::string> headers;  // a repeated header's values joined by ", "
  for (const auto& header : request.headers) {
    if (header.first == "REMOTE_ADDR" || header.first == "REMOTE_PORT" || header.first == "LOCAL_ADDR" ||
        header.first == "LOCAL_PORT")
      continue;
    std::string& value = headers[BytesAsText(header.first)];
    value = value.empty() ? BytesAsText(header.second) : value + ", " + BytesAsText(header.second);
  }
  fields["headers"] = headers;
  if (request.has_header("Range")) fields["range"] = BytesAsText(request.get_header_value("Range"));
  if (!request.body.empty() || request.method == "POST") {
    fields["body"] = BytesAsText(request.body);
    fields["body_size"] = request.body.size();
  }
  if (!request.files.empty()) {
    json form = json::array();
    for (const auto& item : request.files) {
      form.push_back({{"name", BytesAsText(item.second.name)},
                      {"filename", BytesAsText(item.second.filename)},
                      {"content_type", BytesAsText(item.second.content_type)},
                      {"content", BytesAsText(item.second.content)}});
    }
    fields["form"] = form;
  }
  if (!parts.empty()) {
    json ordered = json::array();
    for (const auto& part : parts) {
      ordered.push_back({{"name", BytesAsText(part.name)},
                         {"filename", BytesAsText(part.filename)},
                         {"content_type", BytesAsText(part.content_type)},
                         {"content", BytesAsText(part.content)}});
    }
    fields["parts"] = ordered;
  }
  std::lock_guard<std::mutex> guard(lock);
  fields["seq"] = nextSeq++;
  records.push_back(record);
  return record;
}

json RequestLog::Describe(const RequestRecord& record) {
  json line = record.fields;
  line["status"] = record.status.load();
  line["bytes_sent"] = record.bytesSent.load();
  line["complete"] = record.complete.load();
  line["last_byte_ms"] = record.lastByteMs.load();
  return line;
}

void RequestLog::Close(const RequestRecord& record) {
  std::lock_guard<std::mutex> guard(lock);
  if (file.is_open()) file << Describe(record).dump() << "\n" << std::flush;
}

std::string RequestLog::Lines() {
  std::lock_guard<std::mutex> guard(lock);
  std::string out;
  for (const auto& record : records) out += Describe(*record).dump() + "\n";
  return out;
}

void RequestLog::Clear() {
  std::lock_guard<std::mutex> guard(lock);
  records.clear();
}

void Answer(ServerContext& context, const httplib::Request& request, httplib::Response& response,
            const Rule& rule, const std::vector<httplib::MultipartFormData>& parts) {
  context.activity.Begin();
  const bool tls = context.tlsPort != 0 && request.local_port == context.tlsPort;
  std::shared_ptr<RequestRecord> record = context.log->Open(request, parts, tls);
  record->sentEpoch = context.bodyBytes.Epoch();
  auto writer = std::make_shared<std::unique_ptr<BodyWriter>>();
  if (rule.headerDelayMs > 0) {
    context.activity.End();
    context.activity.Sleep(rule.headerDelayMs);
    context.activity.Begin();
  }
  int status = 200;
  Payload payload;
  HeaderList headers;
  Plan(context, request, rule, status, payload, headers);
  record->status = status;
  response.status = status;
  std::string blanks(static_cast<std::size_t>(std::max(rule.headerBlanks, 1) - 1), ' ');
  for (const auto& header : headers)
    response.headers.emplace(CaseOf(header.first, rule.headerCase), blanks + header.second);
  if (!rule.interim.empty()) AddInterimAnswers(rule, status, blanks, response);
  *writer = std::make_unique<BodyWriter>(context, record, rule, std::move(payload));
  const std::string type = rule.contentType.empty() ? "application/octet-stream" : rule.contentType;
  auto step = [writer](std::size_t, httplib::DataSink& sink) { return (*writer)->Step(sink); };
  if (rule.chunked) {
    response.set_chunked_content_provider(type, step);
  } else {
    response.set_content_provider(type, step);
  }
}
