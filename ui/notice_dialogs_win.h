// The two dialogs that stop the installer before anything is downloaded,
// both made from template 163: the product is already installed (Repair
// lets the flow go on with a repair download), or a security product is
// present with which the product cannot run (Close and a help link only).
#pragma once

#include <string>
#include <vector>

#include "ui/dialog_base_win.h"
#include "ui/dialog_pings.h"
#include "ui/gdi_owners_win.h"
#include "ui/language_resources.h"

// What the two have in common: the header banner, the fonts, the texts'
// controls, the loop.
class NoticeDialog : public DialogBase {
 public:
  // Shows the dialog until it is closed: 0, or -1 when it could not be made.
  int Run();

 protected:
  explicit NoticeDialog(HINSTANCE moduleInstance) : DialogBase(moduleInstance) {}

  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
  std::vector<RECT> PaintedAreas() const override { return {headerArea}; }
  void OnPaint(HDC dc, const RECT& update) override;
  // The texts of the dialog's kind.
  virtual void ApplyTexts(const LanguageResources& language) = 0;
  // The button 1023 was pressed.
  virtual void OnButton() { Close(); }
  // A link of control was clicked or chosen with Enter.
  virtual void OnLink(int control) = 0;

  std::wstring title;

 private:
  void OnInitDialog();
  INT_PTR OnCommand(int id, int code);

  RECT headerArea = {};
  UniqueFont boldFont, normalFont;
  Picture headerPicture;
};

class InstalledDialog : public NoticeDialog {
 public:
  explicit InstalledDialog(HINSTANCE moduleInstance) : NoticeDialog(moduleInstance) {}
  bool repairChosen = false;

 protected:
  void ApplyTexts(const LanguageResources& language) override;
  void OnButton() override;
  void OnLink(int control) override;
};

class ConflictDialog : public NoticeDialog {
 public:
  ConflictDialog(HINSTANCE moduleInstance, std::wstring product, std::wstring system, std::string helpAddress);

 protected:
  void ApplyTexts(const LanguageResources& language) override;
  void OnLink(int control) override;

 private:
  std::wstring productName;
  std::wstring systemName;
  std::wstring helpUrl;
};

// Runs the conflict dialog, then sends its page view (also when the dialog
// could not be made) and waits up to 10 s for the page views under way.
void ShowConflictDialog(HINSTANCE instance, const std::wstring& productName, const std::wstring& systemName,
                        const DialogPings& pings = DialogPings());
