// Everything the flow shows: the common controls and the graphics library
// the dialogs draw with, the message boxes, and the dialogs themselves.
#pragma once

#include "platform/windows_win.h"

#include <memory>
#include <string>

#include "platform/result.h"
#include "ui/completion_host.h"

class CBootwireDlg;

// The graphics library's session: started by Start, shut down by Shutdown or
// at the end, once.
class GraphicsSession {
 public:
  GraphicsSession() = default;
  GraphicsSession(const GraphicsSession&) = delete;
  GraphicsSession& operator=(const GraphicsSession&) = delete;
  ~GraphicsSession() { Shutdown(); }

  bool Start();
  void Shutdown();

 private:
  ULONG_PTR token = 0;
};

class DialogSteps {
 public:
  explicit DialogSteps(HINSTANCE module);
  ~DialogSteps();

  void InitCommonControls();
  void ShowOutdatedBox();
  void StartGraphics();
  void ShutdownGraphics() { graphics.Shutdown(); }
  void ShowConflictDialog(const std::wstring& product, const std::wstring& system);
  void ApplyCommandLineLanguage(const std::string& number);
  Result RunInstalledDialog(bool& repairChosen);
  Result RunWelcomeDialog(bool& browsingOption, bool& searchOption);
  // The slides of edition; completion runs what follows the download, with
  // the flow's options and record bound in, and outlives the dialog.
  void RunDownloadDialog(const std::string& edition, ICompletionRunner& completion);
  void DestroyDownloadDialog();
  // The window that says the product is being installed, from now until
  // process has ended (ui/installing_window_win.h); returns then. At once
  // when the window cannot be made.
  void ShowInstallingWindow(HANDLE process);
  void ShowInstallFailedBox();

 private:
  HINSTANCE instance;
  GraphicsSession graphics;
  std::unique_ptr<CBootwireDlg> downloadDialog;  // from RunDownloadDialog to DestroyDownloadDialog
};
