#include "telemetry/report/report_form.h"

ReportForm::~ReportForm() {
  if (first != nullptr) curl_formfree(first);
}

bool ReportForm::AddField(const std::string& name, const std::string& value) {
  // The length is given so that an empty value makes an empty part.
  return curl_formadd(&first, &last, CURLFORM_COPYNAME, name.c_str(), CURLFORM_COPYCONTENTS, value.c_str(),
                      CURLFORM_CONTENTSLENGTH, static_cast<long>(value.size()), CURLFORM_END) == CURL_FORMADD_OK;
}

bool ReportForm::AddFile(const std::string& name, const std::string& path) {
  return curl_formadd(&first, &last, CURLFORM_COPYNAME, name.c_str(), CURLFORM_FILE, path.c_str(),
                      CURLFORM_CONTENTTYPE, "binary/octet-stream", CURLFORM_END) == CURL_FORMADD_OK;
}

bool ReportForm::AttachTo(CURL* curl) const {
  return curl_easy_setopt(curl, CURLOPT_HTTPPOST, first) == CURLE_OK;
}
