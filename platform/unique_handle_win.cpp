#include "platform/windows_win.h"

#include "platform/unique_handle.h"

void CloseKernelHandle(void* handle) { CloseHandle(handle); }
