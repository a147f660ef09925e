// What a catch block that must not rethrow does with what it caught: it
// says so in the trace, so that a swallowed failure is still seen.
#pragma once

#include <string>

// Describes the exception being handled: "code 0x80000001" for a thrown
// result code, the text of a std::exception, or "unknown exception". Call
// only inside a catch block.
std::string DescribeCurrentException() noexcept;

// Traces "swallowed in <where>: <description>". Call only inside a catch block.
void TraceSwallowed(const char* where) noexcept;

// Runs body; anything it throws is traced under `where` and swallowed.
// Returns true when body returned normally.
template <class Body>
bool CallSwallowing(const char* where, Body&& body) noexcept {
  try {
    body();
    return true;
  } catch (...) {
    TraceSwallowed(where);
    return false;
  }
}
