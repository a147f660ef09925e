// The download dialog's status texts in English, as the string table has them.
#pragma once

#include "ui/download_progress.h"

inline DownloadTexts EnglishTexts() {
  DownloadTexts t;
  t.initializing = L"Initializing download";
  t.failed = L"Download failed";
  t.retrying = L"Download failed. Retrying...";
  t.noTempName = L"Unable to obtain a temporary file name";
  t.noTempFile = L"Unable to create temporary file for download";
  t.starting = L"Starting download ...";
  t.resuming = L"Resuming download ...";
  t.diskError = L"Error writing to disk (Not enough space?)";
  t.prefix = L"Downloading the latest available components.";
  t.percentFormat = L"%s %d%% received";
  t.megabyteFormat = L"%s %.02f MB received";
  return t;
}
