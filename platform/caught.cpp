#include "platform/caught.h"

#include <cstdio>
#include <exception>

#include "platform/debug_trace.h"
#include "platform/result.h"

std::string DescribeCurrentException() noexcept {
  try {
    try {
      throw;
    } catch (Result code) {
      char text[24];
      std::snprintf(text, sizeof text, "code 0x%08lx", static_cast<unsigned long>(static_cast<std::uint32_t>(code)));
      return text;
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "unknown exception";
    }
  } catch (...) {
    return {};  // no memory for the text
  }
}

void TraceSwallowed(const char* where) noexcept {
  try {
    DebugTrace(std::string("swallowed in ") + where + ": " + DescribeCurrentException());
  } catch (...) {  // banned-call: the trace itself ran out of memory, nothing is left to tell
  }
}
