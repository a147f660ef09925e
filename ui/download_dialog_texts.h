// The download dialog's own texts, loaded from one table of ids: the status
// line's (DownloadTexts) and those below. The amount line's are
// TimeLeftTexts (ui/time_left.h).
#pragma once

#include <string>

#include "ui/download_progress.h"

struct DownloadDialogTexts : DownloadTexts {
  std::wstring title;  // the window's caption and its boxes'
  std::wstring cancelQuestion;
  std::wstring startFailed;  // the box of a download given up; "%s": the status line
  std::wstring notVerified;  // the box of a download whose completion could not begin
};

class LanguageResources;
// Every text of the table in the language's string table.
DownloadDialogTexts LoadDownloadDialogTexts(const LanguageResources& language);
