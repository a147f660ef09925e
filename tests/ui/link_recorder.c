/* Stands in for the user's browser in tests/wine/links.sh: appends one line
   to the file named first, "parent=<image name of the process that started
   it> address=<the address it was given>". */
#include <windows.h>
#include <tlhelp32.h>
#include <stdio.h>

static DWORD ParentOf(HANDLE snapshot, DWORD id) {
  PROCESSENTRY32W entry;
  BOOL more;
  entry.dwSize = sizeof(entry);
  for (more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID == id) return entry.th32ParentProcessID;
  return 0;
}

static void NameOf(HANDLE snapshot, DWORD id, wchar_t* name, size_t size) {
  PROCESSENTRY32W entry;
  BOOL more;
  entry.dwSize = sizeof(entry);
  lstrcpynW(name, L"?", (int)size);
  for (more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID == id) lstrcpynW(name, entry.szExeFile, (int)size);
}

int wmain(int argc, wchar_t** argv) {
  wchar_t parent[MAX_PATH];
  HANDLE snapshot;
  FILE* record;
  if (argc != 3) return 2;
  snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 1;
  NameOf(snapshot, ParentOf(snapshot, GetCurrentProcessId()), parent, MAX_PATH);
  CloseHandle(snapshot);
  record = _wfopen(argv[1], L"a");
  if (record == NULL) return 1;
  fwprintf(record, L"parent=%ls address=%ls\n", parent, argv[2]);
  fclose(record);
  return 0;
}
