// The one base of the installer's dialogs: a modeless dialog made from a
// template, without owner, run by a message loop of its own on the thread
// that created it.
//
// The dialog procedure finds its object through the window: `this` is
// stored at WM_INITDIALOG and cleared at WM_NCDESTROY, so no process-wide
// pointer is needed and several dialogs may follow one another. Each message
// goes to HandleMessage, which the derived class forwards to one OnXxx
// function per message. The loop ends when the window has gone (not on
// WM_QUIT, which a later dialog would otherwise inherit).
#pragma once

#include "platform/windows_win.h"

#include <string>

// A window property that every dialog of the installer carries while it is
// open, by which another start of the installer finds it.
extern const wchar_t kInstallerWindowMark[];

class DialogBase {
 public:
  DialogBase(const DialogBase&) = delete;
  DialogBase& operator=(const DialogBase&) = delete;

  HWND Window() const { return window; }
  bool IsOpen() const { return window != nullptr; }

 protected:
  explicit DialogBase(HINSTANCE instance) : instance(instance) {}
  // Destroys the window if it is still open, without calling the derived
  // class (which is gone): a derived class that must see its window's end
  // closes it in its own destructor.
  virtual ~DialogBase();

  // Creates dialog templateId without owner; false when it could not be
  // made. WM_INITDIALOG has run when it returns.
  bool Create(int templateId);
  // Handles the thread's messages until the window has gone. Keyboard
  // messages go through the dialog's keyboard handling first (Tab, Enter,
  // Esc). False when GetMessageW failed or a WM_QUIT arrived (posted
  // again, so that the caller's loop sees it too).
  bool RunUntilClosed();
  // Destroys the window (the loop then ends).
  void Close();

  // What the dialog procedure returns for message (FALSE: the default
  // handling runs).
  virtual INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // The dialog's keyboard handling of one message from the loop; derived
  // classes with a second window try that one too.
  virtual bool TranslateKeyboard(MSG& message);
  // Called at WM_NCDESTROY, after which the window is none.
  virtual void OnWindowGone() {}

  // Moves the window to the middle of the screen's work area, size unchanged.
  void CentreOnScreen();
  // The window's big and small icon (the module's shared icon: not owned).
  void SetIcon(HICON icon);
  // The message box of this dialog: owned by its window.
  int Ask(const std::wstring& text, const std::wstring& caption, UINT type);
  // Sets the result of a notification (WM_NOTIFY) handled by HandleMessage.
  void SetMessageResult(LRESULT value);
  // The dialog's own font with a character height of points (at the
  // screen's resolution) and weight.
  HFONT MakeFont(int points, int weight) const;
  // Asserts (debug builds) that the caller is on the dialog's thread.
  void AssertDialogThread() const;
  // The factor by which pictures drawn for 96 dpi are drawn at the screen's
  // resolution (ui/dialog_layout.h), so that they fill their areas.
  double PictureScale() const { return pictureScale; }

  HINSTANCE instance;

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  // Moves the controls and sizes the window to the proportional layout of
  // ui/dialog_layout.h, before the derived class sees WM_INITDIALOG.
  void FitLayoutToResolution();

  HWND window = nullptr;
  DWORD threadId = 0;
  double pictureScale = 1.0;
};
