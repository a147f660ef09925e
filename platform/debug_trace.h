// The program's trace for a debugger: one line "MorvintaSetup: " + line per
// call. On Windows it goes to the debugger output (OutputDebugString), which
// the tests read; the native build drops it.
#pragma once

#include <string>

void DebugTrace(const std::string& line);
