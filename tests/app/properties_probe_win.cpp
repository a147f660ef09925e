// properties-probe [FILE]
// With FILE: prints the properties Windows shows for it, from its version
// resource (GetFileVersionInfoW), one "NAME=VALUE" a line for CompanyName,
// FileDescription, FileVersion, LegalCopyright, OriginalFilename,
// ProductName and ProductVersion, then its manifest (resource 1 of type 24)
// after a line "manifest:", and the frames of icon group 128, one
// "icon WIDTH HEIGHT BITS" a line, then "icon-loaded WIDTH HEIGHT" for the
// 256-pixel icon as LoadImageW makes it.
// Without FILE: what this process, which carries the installer's manifest,
// is told of the system: "facts MAJOR MINOR BUILD", "live DESCRIPTION" (the
// problem report's system description) and "agent USER-AGENT" (the pings').
#include "platform/windows_win.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/text.h"
#include "telemetry/ping/ping_agent.h"
#include "telemetry/report/system_description.h"

namespace {

int PrintSystem() {
  WindowsFacts f;
  if (!ReadWindowsFacts(f)) return 1;
  std::string agent;
  const Result agentResult = PingUserAgent(agent);
  std::printf("facts %u %u %u\nlive %s\nagent %s\n", f.major, f.minor, f.build, DescribeWindowsNarrow().c_str(),
              agentResult == result::kOk ? agent.c_str() : "(none)");
  return 0;
}

void PrintVersionValues(const std::vector<char>& block) {
  const wchar_t* names[] = {L"CompanyName",      L"FileDescription", L"FileVersion",   L"LegalCopyright",
                            L"OriginalFilename", L"ProductName",     L"ProductVersion"};
  for (const wchar_t* name : names) {
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    std::string text;
    if (VerQueryValueW(block.data(), path.c_str(), &value, &length) && length > 0)
      ToNarrow(static_cast<const wchar_t*>(value), text);
    std::string shownName;
    ToNarrow(name, shownName);
    std::printf("%s=%s\n", shownName.c_str(), text.c_str());
  }
}

int PrintManifest(const wchar_t* file) {
  HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!module) return 1;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const char* text = loaded ? static_cast<const char*>(LockResource(loaded)) : nullptr;
  if (text) std::printf("manifest:\n%.*s\n", static_cast<int>(SizeofResource(module, found)), text);
  FreeLibrary(module);
  return text ? 0 : 1;
}

#pragma pack(push, 1)
struct IconGroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)

void PrintIcons(const wchar_t* file) {
  HMODULE module = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  if (!module) return;
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(128), MAKEINTRESOURCEW(14));  // RT_GROUP_ICON
  HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
  const BYTE* group = loaded ? static_cast<const BYTE*>(LockResource(loaded)) : nullptr;
  const WORD count = group ? *reinterpret_cast<const WORD*>(group + 4) : 0;
  for (WORD i = 0; i < count; ++i) {
    const auto* entry = reinterpret_cast<const IconGroupEntry*>(group + 6 + i * sizeof(IconGroupEntry));
    std::printf("icon %u %u %u\n", entry->width ? entry->width : 256u, entry->height ? entry->height : 256u,
                entry->bits);
  }
  HICON icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(128), IMAGE_ICON, 256, 256, 0));
  ICONINFO info = {};
  BITMAP bitmap = {};
  if (icon && GetIconInfo(icon, &info) &&
      GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap))
    std::printf("icon-loaded %ld %ld\n", static_cast<long>(bitmap.bmWidth), static_cast<long>(bitmap.bmHeight));
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (icon) DestroyIcon(icon);
  FreeLibrary(module);
}

int PrintProperties(const wchar_t* file) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
  std::vector<char> block(size);
  if (size == 0 || !GetFileVersionInfoW(file, 0, size, block.data())) return 1;
  PrintVersionValues(block);
  const int status = PrintManifest(file);
  PrintIcons(file);
  return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) { return argc > 1 ? PrintProperties(argv[1]) : PrintSystem(); }
