#include "ui/download_dialog_texts.h"

#include "ui/language_resources.h"
#include "ui/resource_ids.h"

namespace {

struct TextId {
  std::wstring DownloadDialogTexts::*text;
  int id;
};

constexpr TextId kTextIds[] = {
    {&DownloadDialogTexts::title, IDS_TITLE},
    {&DownloadDialogTexts::cancelQuestion, IDS_CANCEL_DOWNLOAD_QUESTION},
    {&DownloadDialogTexts::startFailed, IDS_DOWNLOAD_START_FAILED},
    {&DownloadDialogTexts::notVerified, IDS_SIGNATURE_FAILED},
    {&DownloadDialogTexts::initializing, IDS_INITIALIZING},
    {&DownloadDialogTexts::failed, IDS_DOWNLOAD_FAILED},
    {&DownloadDialogTexts::retrying, IDS_DOWNLOAD_RETRYING},
    {&DownloadDialogTexts::noTempName, IDS_NO_TEMP_NAME},
    {&DownloadDialogTexts::noTempFile, IDS_NO_TEMP_FILE},
    {&DownloadDialogTexts::starting, IDS_STARTING},
    {&DownloadDialogTexts::resuming, IDS_RESUMING},
    {&DownloadDialogTexts::diskError, IDS_DISK_ERROR},
    {&DownloadDialogTexts::prefix, IDS_DOWNLOADING},
    {&DownloadDialogTexts::percentFormat, IDS_PERCENT_FORMAT},
    {&DownloadDialogTexts::megabyteFormat, IDS_MEGABYTE_FORMAT},
};

}  // namespace

DownloadDialogTexts LoadDownloadDialogTexts(const LanguageResources& language) {
  DownloadDialogTexts texts;
  for (const TextId& t : kTextIds) texts.*t.text = language.GetText(t.id);
  return texts;
}
