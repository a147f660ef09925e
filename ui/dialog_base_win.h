// The one base of the installer's dialogs: a modeless dialog made from a
// template, without owner, run by a message loop of its own on the thread
// that created it.
//
// The dialog procedure finds its object through the window: `this` is
// stored at WM_INITDIALOG and cleared at WM_NCDESTROY, so no process-wide
// pointer is needed and several dialogs may follow one another. Each message
// goes to HandleMessage, which the derived class forwards to one OnXxx
// function per message, except painting: a dialog that paints areas of its
// own names them (PaintedAreas) and draws them (OnPaint), and the base
// erases the rest of the background around them. The loop ends when the window has gone (not on
// WM_QUIT, which a later dialog would otherwise inherit).
#pragma once

#include "platform/windows_win.h"

#include <string>
#include <vector>

#include "ui/dialog_layout.h"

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
  explicit DialogBase(HINSTANCE moduleInstance) : instance(moduleInstance) {}
  // Destroys the window if it is still open, without calling the derived
  // class (which is gone): a derived class that must see its window's end
  // closes it in its own destructor.
  virtual ~DialogBase();

  // Creates dialog templateId without owner; false when it could not be
  // made. WM_INITDIALOG has run when it returns. With a moduleIcon, the
  // window shows the module's icon of that id, big and small (a shared icon:
  // not owned).
  bool Create(int templateId, int moduleIcon = 0);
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
  // The areas the dialog paints itself, in client coordinates. The
  // background is erased around them (never under them, so that they do not
  // flicker) and OnPaint draws them. None: the default painting of a dialog.
  virtual std::vector<RECT> PaintedAreas() const { return {}; }
  // One paint pass of a dialog with painted areas: dc is the pass's, update
  // the part of the client area to be painted.
  virtual void OnPaint(HDC /*dc*/, const RECT& /*update*/) {}

  // Moves the window into the screen's work area, size unchanged: centred
  // across, and down by the fraction of the free height (ui/dialog_layout.h).
  void CentreOnScreen(LayoutFraction down = {1, 2});
  // Sets the font of the dialog's control (the caller keeps it alive).
  void SetFont(int control, HFONT font);
  // The message box of this dialog: owned by its window.
  int Ask(const std::wstring& text, const std::wstring& caption, UINT type);
  // Sets the result of a notification (WM_NOTIFY) handled by HandleMessage.
  void SetMessageResult(LRESULT value);
  // The dialog's own font with a character height of points (at the
  // screen's resolution) and weight.
  HFONT MakeFont(int points, int weight) const;
  // Stops the test build when the caller is not on the dialog's thread.
  void AssertDialogThread() const;
  // The factor by which pictures drawn for 96 dpi are drawn at the screen's
  // resolution (ui/dialog_layout.h), so that they fill their areas.
  double PictureScale() const { return pictureScale; }

  HINSTANCE instance;

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // Painting and erasing for a dialog with painted areas; every other
  // message to HandleMessage.
  INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR EraseBackground(HDC dc);
  INT_PTR Paint();

  // Moves the controls and sizes the window to the proportional layout of
  // ui/dialog_layout.h, before the derived class sees WM_INITDIALOG.
  void FitLayoutToResolution();
  void ShowIcon();

  HWND window = nullptr;
  DWORD threadId = 0;
  int iconId = 0;
  double pictureScale = 1.0;
};
