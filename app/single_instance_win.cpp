#include "app/single_instance_win.h"

#include <sddl.h>

#include <string>

#include "app/single_instance.h"
#include "build_settings.h"
#include "platform/debug_trace.h"
#include "platform/local_memory.h"
#include "platform/process_token_win.h"
#include "platform/system_library_win.h"
#include "ui/dialog_base_win.h"
#include "ui/language_resources.h"
#include "ui/resource_ids.h"

namespace {

constexpr DWORD kLookMs = 100;
// Only Administrators may use the namespace; its boundary admits only
// processes whose token holds Administrators (an elevated one).
constexpr char kNamespaceSecurity[] = "D:(A;;GA;;;BA)";

// The XP-level headers hide these Vista functions.
using CreateBoundaryDescriptorFn = HANDLE(WINAPI*)(const wchar_t*, ULONG);
using AddSidToBoundaryFn = BOOL(WINAPI*)(HANDLE*, PSID);
using DeleteBoundaryDescriptorFn = VOID(WINAPI*)(HANDLE);
using CreatePrivateNamespaceFn = HANDLE(WINAPI*)(SECURITY_ATTRIBUTES*, void*, const wchar_t*);
using OpenPrivateNamespaceFn = HANDLE(WINAPI*)(void*, const wchar_t*);
using ClosePrivateNamespaceFn = BOOLEAN(WINAPI*)(HANDLE, ULONG);

void DeleteBoundary(HANDLE boundary) {
  if (auto remove = Kernel32Symbol<DeleteBoundaryDescriptorFn>("DeleteBoundaryDescriptor")) remove(boundary);
}
using UniqueBoundary = UniqueResource<HANDLE, &DeleteBoundary>;

std::wstring NamespaceAlias() { return std::wstring(L"MorvintaSetup-") + settings::kUpgradeCode; }

// A boundary that holds the Administrators group, or none.
UniqueBoundary AdministratorsBoundary(const std::wstring& alias) {
  auto create = Kernel32Symbol<CreateBoundaryDescriptorFn>("CreateBoundaryDescriptorW");
  auto addSid = Kernel32Symbol<AddSidToBoundaryFn>("AddSIDToBoundaryDescriptor");
  if (create == nullptr || addSid == nullptr) return UniqueBoundary();
  UniqueBoundary boundary(create(alias.c_str(), 0));
  BYTE sid[SECURITY_MAX_SID_SIZE];
  DWORD size = sizeof(sid);
  if (!boundary || !CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &size)) return UniqueBoundary();
  // The call may move the descriptor.
  HANDLE moved = boundary.release();
  const BOOL added = addSid(&moved, sid);
  boundary.reset(moved);
  return added ? std::move(boundary) : UniqueBoundary();
}

// The installer's namespace, made by the first elevated start and opened by
// the next ones; none where the system lacks or refuses it.
UniquePrivateNamespace OpenInstallerNamespace() {
  auto create = Kernel32Symbol<CreatePrivateNamespaceFn>("CreatePrivateNamespaceW");
  auto open = Kernel32Symbol<OpenPrivateNamespaceFn>("OpenPrivateNamespaceW");
  const std::wstring alias = NamespaceAlias();
  const UniqueBoundary boundary = AdministratorsBoundary(alias);
  UniqueLocalMemory descriptor;
  if (create == nullptr || open == nullptr || !boundary ||
      !ConvertStringSecurityDescriptorToSecurityDescriptorA(kNamespaceSecurity, SDDL_REVISION_1, descriptor.put(),
                                                            nullptr))
    return UniquePrivateNamespace();
  SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor.get(), FALSE};
  // Twice: the one that had made it may close it between the two calls.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (HANDLE made = create(&attributes, boundary.get(), alias.c_str())) return UniquePrivateNamespace(made);
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    if (HANDLE opened = open(boundary.get(), alias.c_str())) return UniquePrivateNamespace(opened);
  }
  return UniquePrivateNamespace();
}

struct WindowSearch {
  DWORD ownProcess = 0;
  std::wstring ownImage;
  HWND found = nullptr;
  DWORD refusedProcess = 0;  // the last process whose marked window was not trusted
};

bool TrustedOwner(DWORD process, const std::wstring& ownImage) {
  WindowOwnerFacts facts;
  facts.systemHasElevation = SystemHasElevation();
  facts.ownImage = ownImage;
  if (facts.systemHasElevation) {
    const UniqueHandle handle(OpenProcessForQuery(process));
    if (handle) {
      facts.elevated = IsProcessElevated(handle.get());
      facts.ownerImage = ProcessImagePath(handle.get());
    }
  }
  return TrustWindowOwner(facts);
}

BOOL CALLBACK VisitWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  if (!IsWindowVisible(window) || GetPropW(window, kInstallerWindowMark) == nullptr) return TRUE;
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == search->ownProcess) return TRUE;
  if (!TrustedOwner(process, search->ownImage)) {
    search->refusedProcess = process;
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

WindowSearch SearchInstallerWindows() {
  WindowSearch search;
  search.ownProcess = GetCurrentProcessId();
  search.ownImage = ProcessImagePath(GetCurrentProcess());
  EnumWindows(&VisitWindow, reinterpret_cast<LPARAM>(&search));
  return search;
}

void ShowUnclearBox() {
  const LanguageResources& language = LanguageResources::Get();
  MessageBoxW(nullptr, language.GetText(IDS_INSTANCE_UNCLEAR).c_str(), language.GetText(IDS_TITLE).c_str(),
              MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

}  // namespace

void ClosePrivateNamespaceHandle(HANDLE space) {
  if (auto close = Kernel32Symbol<ClosePrivateNamespaceFn>("ClosePrivateNamespace")) close(space, 0);
}

HWND FindTrustedInstallerWindow() { return SearchInstallerWindows().found; }

void BringInstallerWindowForward(HWND window) {
  if (IsIconic(window)) ShowWindowAsync(window, SW_RESTORE);
  SetForegroundWindow(window);
}

void SingleInstance::ChooseNames() {
  space = OpenInstallerNamespace();
  objectsTrusted = space || !SystemHasElevation();
  if (space)
    DebugTrace("single instance: objects in the namespace bounded by Administrators");
  else
    DebugTrace(std::string("single instance: no private namespace (system error ") +
               std::to_string(GetLastError()) + "), the session's names" +
               (objectsTrusted ? "" : ", not trusted"));
}

std::wstring SingleInstance::ObjectName(const wchar_t* leaf) const {
  if (space) return NamespaceAlias() + L"\\" + leaf;
  // The names every earlier installer used.
  const std::wstring session = L"Local\\" + NamespaceAlias();
  return std::wstring(leaf) == L"Installing" ? session + L"-installing" : session;
}

namespace {

bool InstallerRunningElsewhere(const std::wstring& name) {
  const UniqueHandle marker(OpenEventW(SYNCHRONIZE, FALSE, name.c_str()));
  return static_cast<bool>(marker);
}

}  // namespace

bool SingleInstance::Claim() {
  ChooseNames();
  mutex.reset(CreateMutexW(nullptr, FALSE, ObjectName(L"Claim").c_str()));
  if (!mutex) {
    DebugTrace("single instance: no mutex, system error " + std::to_string(GetLastError()));
    return true;
  }
  const DWORD start = GetTickCount();
  DWORD tracedRefusal = 0;
  for (;;) {
    const DWORD waited = WaitForSingleObject(mutex.get(), kLookMs);
    if (waited == WAIT_FAILED) {
      mutex.reset();
      return true;
    }
    SecondStartSeen seen;
    seen.objectsTrusted = objectsTrusted;
    seen.claimed = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
    WindowSearch search;
    if (!seen.claimed) {
      search = SearchInstallerWindows();
      seen.otherWindow = search.found != nullptr;
      seen.installerRunning = InstallerRunningElsewhere(ObjectName(L"Installing"));
      seen.waitedMs = GetTickCount() - start;
    }
    if (search.refusedProcess != 0 && search.refusedProcess != tracedRefusal) {
      tracedRefusal = search.refusedProcess;
      DebugTrace("single instance: a marked window of process " + std::to_string(tracedRefusal) +
                 " is not an elevated installer of ours: ignored");
    }
    const SecondStart decision = DecideSecondStart(seen);
    if (decision != SecondStart::kWait) return Follow(decision, seen.claimed, search.found);
  }
}

bool SingleInstance::Follow(SecondStart decision, bool claimed, HWND other) {
  if (decision == SecondStart::kRun) {
    owned = claimed;
    if (!owned) mutex.reset();
    return true;
  }
  mutex.reset();
  if (decision == SecondStart::kBringToFront) {
    DebugTrace("another installer runs: its window comes to the front");
    BringInstallerWindowForward(other);
  } else if (decision == SecondStart::kExit) {
    DebugTrace("another installer runs its product installer");
  } else {
    DebugTrace("single instance: the claim is held and its marker cannot be trusted: the user is told");
    ShowUnclearBox();
  }
  return false;
}

void SingleInstance::MarkInstallerRunning() {
  installing.reset(CreateEventW(nullptr, TRUE, FALSE, ObjectName(L"Installing").c_str()));
}

void SingleInstance::Release() {
  installing.reset();
  if (owned) ReleaseMutex(mutex.get());
  owned = false;
  mutex.reset();
  space.reset();
}
