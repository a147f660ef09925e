#include <windows.h>

#include "platform/unique_handle.h"

void CloseKernelHandle(void* handle) { CloseHandle(handle); }
