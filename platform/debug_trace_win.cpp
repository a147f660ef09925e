#include "platform/debug_trace.h"

#include "platform/windows_win.h"

void DebugTrace(const std::string& line) { OutputDebugStringA(("MorvintaSetup: " + line + "\n").c_str()); }
