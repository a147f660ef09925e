#include "telemetry/report/report_form.h"

#include <cstdio>

namespace {

const char kFileType[] = "binary/octet-stream";

std::size_t ReadOpenFile(char* buffer, std::size_t size, std::size_t count, void* argument) {
  auto* file = static_cast<download_platform::InputFile*>(argument);
  const long long done = file->Read(buffer, size * count);
  return done < 0 ? CURL_READFUNC_ABORT : static_cast<std::size_t>(done);
}

// Only back to the start: all libcurl asks for to send the form again.
int SeekOpenFile(void* argument, curl_off_t offset, int origin) {
  auto* file = static_cast<download_platform::InputFile*>(argument);
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  return file->Rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

}  // namespace

ReportForm::ReportForm(CURL* curl) : mime(curl != nullptr ? curl_mime_init(curl) : nullptr) {}

ReportForm::~ReportForm() {
  if (mime != nullptr) curl_mime_free(mime);
}

bool ReportForm::AddField(const std::string& name, const std::string& value) {
  curl_mimepart* part = mime != nullptr ? curl_mime_addpart(mime) : nullptr;
  // The length is given so that an empty value makes an empty part.
  return part != nullptr && curl_mime_name(part, name.c_str()) == CURLE_OK &&
         curl_mime_data(part, value.data(), value.size()) == CURLE_OK;
}

bool ReportForm::AddFile(const std::string& name, const std::string& path) {
  curl_mimepart* part = mime != nullptr ? curl_mime_addpart(mime) : nullptr;
  return part != nullptr && curl_mime_name(part, name.c_str()) == CURLE_OK &&
         curl_mime_filedata(part, path.c_str()) == CURLE_OK && curl_mime_type(part, kFileType) == CURLE_OK;
}

bool ReportForm::AddOpenFile(const std::string& name, const std::string& fileName,
                             download_platform::InputFile& file) {
  curl_mimepart* part = mime != nullptr ? curl_mime_addpart(mime) : nullptr;
  return part != nullptr && file.Rewind() && curl_mime_name(part, name.c_str()) == CURLE_OK &&
         curl_mime_data_cb(part, static_cast<curl_off_t>(file.Size()), &ReadOpenFile, &SeekOpenFile, nullptr,
                           &file) == CURLE_OK &&
         curl_mime_filename(part, fileName.c_str()) == CURLE_OK && curl_mime_type(part, kFileType) == CURLE_OK;
}

bool ReportForm::AttachTo(CURL* curl) const {
  return mime != nullptr && curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime) == CURLE_OK;
}
