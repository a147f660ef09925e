// The route table of the test server: an ordered list of rules, each saying
// which requests it takes and how to answer them, faults included. The first
// rule that matches a request and still has uses left answers it; a request
// that no rule takes is served from the folder.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct Rule {
  // Which requests: an exact path or a path prefix (the query is not
  // compared), and optionally one method.
  std::string path;
  std::string prefix;
  std::string method;
  int times = -1;  // how many requests the rule answers; -1: every one
  int forMs = -1;  // it answers for this long from its first answer; -1: for good

  // What to answer. With a location the rule redirects; with a status but no
  // file it answers that status with body; otherwise it serves file (default:
  // the request path) from the folder.
  std::string file;
  std::optional<int> status;
  std::string body;
  std::string location;  // "{base}" stands for http://127.0.0.1:PORT
  std::string contentType;

  // How to answer.
  bool acceptRanges = true;                 // send "Accept-Ranges: bytes"
  std::optional<bool> honourRanges;         // answer Range with 206 (default: acceptRanges)
  bool chunked = false;                     // chunked, without Content-Length
  std::optional<std::string> contentLength; // Content-Length value sent instead of the true one
  std::string headerCase;                   // "lower", "upper" or "" (as written)
  int headerBlanks = 1;                     // blanks between a header's colon and its value
  std::vector<std::pair<std::string, std::string>> headers;  // extra header lines
  int headerDelayMs = 0;                    // pause before the response starts
  std::optional<std::uint64_t> dropAfter;   // close the connection after this many body bytes
  std::optional<std::uint64_t> stallAfter;  // pause after this many body bytes ...
  int stallMs = 0;                          // ... for this long
  // Pause after this many body bytes until POST /_control/release (at most
  // two minutes): the test decides when the rest comes.
  std::optional<std::uint64_t> holdAfter;
  std::size_t chunkBytes = 256 * 1024;      // body bytes per write
  int chunkDelayMs = 0;                     // pause between writes
  // Body bytes per second of the server's one shared link: the answers of
  // every rule with a link rate take turns on it (a line, not a pace per
  // connection).
  std::optional<std::uint64_t> linkRate;
  std::vector<int> interim;                 // 1xx answers sent before the answer
  bool closeDelimited = false;              // no Content-Length: the close ends the body
  // A range request "bytes=A-" is answered with a 206 of bytes 0 to A-1: a
  // wrong start, with a Content-Length equal to the offset asked for.
  bool rangeFromZero = false;

  bool HonoursRanges() const { return honourRanges.value_or(acceptRanges); }
};

// Throws std::runtime_error (or a json exception) naming what is wrong.
Rule ParseRule(const nlohmann::json& entry);
std::vector<Rule> ParseRules(const nlohmann::json& document);

class RuleTable {
 public:
  void Replace(std::vector<Rule> rules);
  void Append(std::vector<Rule> rules);
  // The rule that answers this request (counting the use), if any.
  std::optional<Rule> Take(const std::string& method, const std::string& path);

 private:
  struct Entry {
    Rule rule;
    int used = 0;
    std::chrono::steady_clock::time_point firstUse;  // set by the first answer
  };
  std::mutex lock;
  std::vector<Entry> entries;
};
