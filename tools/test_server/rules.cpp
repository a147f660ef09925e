#include "rules.h"

#include <stdexcept>

namespace {

using nlohmann::json;

template <class T>
void Read(const json& entry, const char* key, T& out) {
  if (entry.contains(key)) out = entry.at(key).get<T>();
}

template <class T>
void Read(const json& entry, const char* key, std::optional<T>& out) {
  if (entry.contains(key)) out = entry.at(key).get<T>();
}

// The list stays packed, a few names a line.
// clang-format off
const char* const kKnownKeys[] = {
    "path", "prefix", "method", "times", "for_ms", "file", "status", "body", "location", "content_type",
    "accept_ranges", "honour_ranges", "chunked", "content_length", "header_case", "header_blanks",
    "headers", "header_delay_ms", "drop_after", "stall_after", "stall_ms", "hold_after", "chunk_bytes",
    "chunk_delay_ms", "interim", "close_delimited", "range_from_zero", "link_rate"};
// clang-format on

void CheckKeys(const json& entry) {
  for (const auto& item : entry.items()) {
    bool known = false;
    for (const char* key : kKnownKeys) known = known || item.key() == key;
    if (!known) throw std::runtime_error("unknown rule field \"" + item.key() + "\"");
  }
}

}  // namespace

Rule ParseRule(const json& entry) {
  if (!entry.is_object()) throw std::runtime_error("a rule must be a JSON object");
  CheckKeys(entry);
  Rule rule;
  Read(entry, "path", rule.path);
  Read(entry, "prefix", rule.prefix);
  if (rule.path.empty() == rule.prefix.empty())
    throw std::runtime_error("a rule needs exactly one of \"path\" and \"prefix\"");
  Read(entry, "method", rule.method);
  Read(entry, "times", rule.times);
  Read(entry, "for_ms", rule.forMs);
  Read(entry, "file", rule.file);
  Read(entry, "status", rule.status);
  Read(entry, "body", rule.body);
  Read(entry, "location", rule.location);
  Read(entry, "content_type", rule.contentType);
  Read(entry, "accept_ranges", rule.acceptRanges);
  Read(entry, "honour_ranges", rule.honourRanges);
  Read(entry, "chunked", rule.chunked);
  if (entry.contains("content_length")) {
    const json& value = entry.at("content_length");
    rule.contentLength = value.is_string() ? value.get<std::string>() : value.dump();
  }
  Read(entry, "header_case", rule.headerCase);
  if (!rule.headerCase.empty() && rule.headerCase != "lower" && rule.headerCase != "upper")
    throw std::runtime_error("header_case must be \"lower\" or \"upper\"");
  Read(entry, "header_blanks", rule.headerBlanks);
  if (entry.contains("headers")) {
    for (const auto& item : entry.at("headers").items())
      rule.headers.emplace_back(item.key(), item.value().get<std::string>());
  }
  Read(entry, "header_delay_ms", rule.headerDelayMs);
  Read(entry, "drop_after", rule.dropAfter);
  Read(entry, "stall_after", rule.stallAfter);
  Read(entry, "stall_ms", rule.stallMs);
  Read(entry, "hold_after", rule.holdAfter);
  Read(entry, "chunk_bytes", rule.chunkBytes);
  if (rule.chunkBytes == 0) throw std::runtime_error("chunk_bytes must be above 0");
  Read(entry, "chunk_delay_ms", rule.chunkDelayMs);
  Read(entry, "interim", rule.interim);
  for (int status : rule.interim)
    if (status < 100 || status > 199) throw std::runtime_error("interim answers must be 1xx");
  Read(entry, "close_delimited", rule.closeDelimited);
  Read(entry, "range_from_zero", rule.rangeFromZero);
  Read(entry, "link_rate", rule.linkRate);
  if (rule.linkRate && *rule.linkRate == 0) throw std::runtime_error("link_rate must be above 0");
  if (!rule.location.empty() && !rule.status) rule.status = 302;
  return rule;
}

std::vector<Rule> ParseRules(const json& document) {
  const json& list = document.is_object() ? document.at("rules") : document;
  if (!list.is_array()) throw std::runtime_error("\"rules\" must be an array");
  std::vector<Rule> rules;
  for (const json& entry : list) rules.push_back(ParseRule(entry));
  return rules;
}

void RuleTable::Replace(std::vector<Rule> rules) {
  std::lock_guard<std::mutex> guard(lock);
  entries.clear();
  for (Rule& rule : rules) entries.push_back({std::move(rule), 0, {}});
}

void RuleTable::Append(std::vector<Rule> rules) {
  std::lock_guard<std::mutex> guard(lock);
  for (Rule& rule : rules) entries.push_back({std::move(rule), 0, {}});
}

std::optional<Rule> RuleTable::Take(const std::string& method, const std::string& path) {
  std::lock_guard<std::mutex> guard(lock);
  const auto now = std::chrono::steady_clock::now();
  for (Entry& entry : entries) {
    const Rule& rule = entry.rule;
    bool pathMatches = rule.path.empty() ? path.compare(0, rule.prefix.size(), rule.prefix) == 0
                                         : path == rule.path;
    if (!pathMatches) continue;
    if (!rule.method.empty() && rule.method != method) continue;
    if (rule.times >= 0 && entry.used >= rule.times) continue;
    if (entry.used == 0) entry.firstUse = now;
    if (rule.forMs >= 0 && now - entry.firstUse >= std::chrono::milliseconds(rule.forMs)) continue;
    ++entry.used;
    return rule;
  }
  return std::nullopt;
}
