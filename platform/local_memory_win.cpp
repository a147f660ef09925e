#include "platform/windows_win.h"

#include "platform/local_memory.h"

void FreeLocalMemory(void* memory) { LocalFree(memory); }
