#include "platform/debug_trace.h"

void DebugTrace(const std::string&) {}
