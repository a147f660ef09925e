#include "platform/unique_handle.h"

// No native code makes a kernel handle; an owner there is always empty.
void CloseKernelHandle(void*) {}
