#include "platform/debug_trace.h"

#include <windows.h>

void DebugTrace(const std::string& line) { OutputDebugStringA(("MorvintaSetup: " + line + "\n").c_str()); }
