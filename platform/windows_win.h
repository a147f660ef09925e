// The Windows headers, in the one order that builds without a warning.
// windows.h without WIN32_LEAN_AND_MEAN brings in the old winsock.h, and
// winsock2.h (which libcurl's header and the socket code include) coming after
// it warns "Please include winsock2.h before windows.h". With winsock2.h first,
// windows.h leaves winsock.h out. Include this header in place of windows.h.
#pragma once

#include <winsock2.h>
#include <windows.h>
