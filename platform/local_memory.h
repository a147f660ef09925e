// Memory the system allocated with LocalAlloc (a security descriptor made
// from its text form, a SID's text), freed with LocalFree. Windows only
// (local_memory_win.cpp).
#pragma once

#include "platform/unique_resource.h"

void FreeLocalMemory(void* memory);
using UniqueLocalMemory = UniqueResource<void*, &FreeLocalMemory>;
