// The owner of a kernel handle: a process, a thread, an open file. It takes
// both answers of failure the system gives (null, and INVALID_HANDLE_VALUE
// from CreateFileW) as owning nothing, so one type serves every handle.
// Portable, so that portable records (the launched installer's) can hold one.
#pragma once

#include "platform/unique_resource.h"

// CloseHandle on Windows. The native build has no kernel handles, so nothing
// there ever owns one to close.
void CloseKernelHandle(void* handle);

using UniqueHandle = UniqueResource<void*, &CloseKernelHandle, &IsValidHandle>;
