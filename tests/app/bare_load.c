/* Loads a library by its bare name, the way a program's own imports are
   resolved: the control case of the planted-library scenario. */
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  return LoadLibraryW(argv[1]) != NULL ? 0 : 1;
}
