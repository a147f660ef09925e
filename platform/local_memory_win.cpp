#include <windows.h>

#include "platform/local_memory.h"

void FreeLocalMemory(void* memory) { LocalFree(memory); }
