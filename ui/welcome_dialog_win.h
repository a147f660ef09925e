// The welcome dialog: header, greeting, language box, the notice that
// installing accepts the licence (its link opens the licence viewer), Cancel
// and the Accept picture button. Run on the main thread; every step is sent
// as a page view.
#pragma once

#include "ui/dialog_base_win.h"

#include <richedit.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/system_library_win.h"
#include "ui/dialog_pings.h"
#include "ui/gdi_owners_win.h"
#include "ui/language_resources.h"

class CBootwireEula;

// The licence viewer: one read-only rich-text control showing the licence
// of the chosen language. Opened by the welcome dialog, one at a time.
class LicenceViewer : public DialogBase {
 public:
  // viewerOpen is cleared when the viewer's window has gone.
  LicenceViewer(HINSTANCE moduleInstance, const DialogPings& dialogPings, bool* viewerOpen)
      : DialogBase(moduleInstance), pings(dialogPings), openFlag(viewerOpen) {}
  // Makes and shows the viewer; false when it could not be made.
  bool Open();
  using DialogBase::TranslateKeyboard;

 protected:
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  void OnWindowGone() override { *openFlag = false; }

 private:
  void OnInitDialog();
  INT_PTR OnNotify(const NMHDR& header);
  void OpenLink(const CHARRANGE& range);

  const DialogPings& pings;
  bool* openFlag;
  HWND text = nullptr;
};

class CBootwireEula : public DialogBase {
 public:
  explicit CBootwireEula(HINSTANCE moduleInstance, DialogPings pageViews = DialogPings());
  ~CBootwireEula() override;

  // Shows the dialog until Accept or a confirmed Cancel: 0 when the user
  // accepted, -1 when they cancelled or the dialog could not be made.
  int Run();

  bool browsingOption = false;
  bool searchOption = false;

 protected:
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  bool TranslateKeyboard(MSG& message) override;
  std::vector<RECT> PaintedAreas() const override { return {headerArea, headerLineArea, optionsLineArea}; }
  void OnPaint(HDC dc, const RECT& update) override;

 private:
  void OnInitDialog();
  void ApplyTexts();
  INT_PTR OnCommand(int id, int code, HWND control);
  INT_PTR OnNotify(const NMHDR& notification);
  void OnLanguageChange(HWND box);
  void OnForegroundTimer(UINT_PTR id);
  void OnCancel();
  void OnAccept();
  void DrawAcceptButton(const DRAWITEMSTRUCT& item);
  void OpenLicenceViewer();

  DialogPings pings;
  HWND header = nullptr, acceptButton = nullptr;
  RECT headerArea = {}, headerLineArea = {}, optionsLineArea = {};
  UniqueFont boldFont, normalFont;
  Picture headerPicture, acceptPicture, acceptPressedPicture;
  UniqueModule richText;
  std::unique_ptr<LicenceViewer> viewer;
  bool viewerOpen = false;  // asked for and not closed since
  bool cancelled = false;
  bool accepted = false;
  bool asking = false;  // the cancel question is open
  WindowTimer foregroundTimer;
  unsigned foregroundBudget = 10;
  std::wstring cancelQuestion;
  std::wstring title;
};
