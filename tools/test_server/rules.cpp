#include "rules.h"

#include <stdexcept>

namespace {

using nlohmann::json;

template <class T>
void Read(const json& spec, const char* key, T& out) {
  if (spec.contains(key)) out = spec.at(key).get<T>();
}

template <class T>
void Read(const json& spec, const char* key, std::optional<T>& out) {
  if (spec.contains(key)) out = spec.at(key).get<T>();
}

const char* const kKnownKeys[] = {
    "path", "prefix", "method", "times", "file", "status", "body", "location", "content_type",
    "accept_ranges", "honour_ranges", "chunked", "content_length", "header_case", "header_blanks",
    "headers", "header_delay_ms", "drop_after", "stall_after", "stall_ms", "chunk_bytes",
    "chunk_delay_ms"};

void CheckKeys(const json& spec) {
  for (const auto& item : spec.items()) {
    bool known = false;
    for (const char* key : kKnownKeys) known = known || item.key() == key;
    if (!known) throw std::runtime_error("unknown rule field \"" + item.key() + "\"");
  }
}

}  // namespace

Rule ParseRule(const json& spec) {
  if (!spec.is_object()) throw std::runtime_error("a rule must be a JSON object");
  CheckKeys(spec);
  Rule rule;
  Read(spec, "path", rule.path);
  Read(spec, "prefix", rule.prefix);
  if (rule.path.empty() == rule.prefix.empty())
    throw std::runtime_error("a rule needs exactly one of \"path\" and \"prefix\"");
  Read(spec, "method", rule.method);
  Read(spec, "times", rule.times);
  Read(spec, "file", rule.file);
  Read(spec, "status", rule.status);
  Read(spec, "body", rule.body);
  Read(spec, "location", rule.location);
  Read(spec, "content_type", rule.contentType);
  Read(spec, "accept_ranges", rule.acceptRanges);
  Read(spec, "honour_ranges", rule.honourRanges);
  Read(spec, "chunked", rule.chunked);
  if (spec.contains("content_length")) {
    const json& value = spec.at("content_length");
    rule.contentLength = value.is_string() ? value.get<std::string>() : value.dump();
  }
  Read(spec, "header_case", rule.headerCase);
  if (!rule.headerCase.empty() && rule.headerCase != "lower" && rule.headerCase != "upper")
    throw std::runtime_error("header_case must be \"lower\" or \"upper\"");
  Read(spec, "header_blanks", rule.headerBlanks);
  if (spec.contains("headers")) {
    for (const auto& item : spec.at("headers").items())
      rule.headers.emplace_back(item.key(), item.value().get<std::string>());
  }
  Read(spec, "header_delay_ms", rule.headerDelayMs);
  Read(spec, "drop_after", rule.dropAfter);
  Read(spec, "stall_after", rule.stallAfter);
  Read(spec, "stall_ms", rule.stallMs);
  Read(spec, "chunk_bytes", rule.chunkBytes);
  if (rule.chunkBytes == 0) throw std::runtime_error("chunk_bytes must be above 0");
  Read(spec, "chunk_delay_ms", rule.chunkDelayMs);
  if (!rule.location.empty() && !rule.status) rule.status = 302;
  return rule;
}

std::vector<Rule> ParseRules(const json& document) {
  const json& list = document.is_object() ? document.at("rules") : document;
  if (!list.is_array()) throw std::runtime_error("\"rules\" must be an array");
  std::vector<Rule> rules;
  for (const json& spec : list) rules.push_back(ParseRule(spec));
  return rules;
}

void RuleTable::Replace(std::vector<Rule> rules) {
  std::lock_guard<std::mutex> guard(lock);
  entries.clear();
  for (Rule& rule : rules) entries.push_back({std::move(rule), 0});
}

void RuleTable::Append(std::vector<Rule> rules) {
  std::lock_guard<std::mutex> guard(lock);
  for (Rule& rule : rules) entries.push_back({std::move(rule), 0});
}

std::optional<Rule> RuleTable::Take(const std::string& method, const std::string& path) {
  std::lock_guard<std::mutex> guard(lock);
  for (Entry& entry : entries) {
    const Rule& rule = entry.rule;
    bool pathMatches = rule.path.empty() ? path.compare(0, rule.prefix.size(), rule.prefix) == 0
                                         : path == rule.path;
    if (!pathMatches) continue;
    if (!rule.method.empty() && rule.method != method) continue;
    if (rule.times >= 0 && entry.used >= rule.times) continue;
    ++entry.used;
    return rule;
  }
  return std::nullopt;
}
