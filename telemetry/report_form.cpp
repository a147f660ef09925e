#include "telemetry/report_form.h"

ReportForm::~ReportForm() {
  if (first != nullptr) curl_formfree(first);
  if (fileHeaders != nullptr) curl_slist_free_all(fileHeaders);
}

bool ReportForm::AddField(const std::string& name, const std::string& value) {
  // The length is given so that an empty value makes an empty part.
  return curl_formadd(&first, &last, CURLFORM_COPYNAME, name.c_str(), CURLFORM_COPYCONTENTS, value.c_str(),
                      CURLFORM_CONTENTSLENGTH, static_cast<long>(value.size()), CURLFORM_END) == CURL_FORMADD_OK;
}

bool ReportForm::AddFile(const std::string& name, const std::string& path) {
  if (fileHeaders == nullptr) {
    fileHeaders = curl_slist_append(nullptr, "Content-Type: binary/octet-stream");
    if (fileHeaders == nullptr) return false;
  }
  return curl_formadd(&first, &last, CURLFORM_COPYNAME, name.c_str(), CURLFORM_FILE, path.c_str(),
                      CURLFORM_CONTENTHEADER, fileHeaders, CURLFORM_END) == CURL_FORMADD_OK;
}

bool ReportForm::AttachTo(CURL* curl) const {
  return curl_easy_setopt(curl, CURLOPT_HTTPPOST, first) == CURLE_OK;
}
