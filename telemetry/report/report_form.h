// The multipart form of a problem report. Every call of libcurl's form API is
// in this file, so that moving to its newer MIME API touches one place.
#pragma once

#include <string>

#include "download/curl_api.h"

// Owns the form's parts, freed when it goes, on every way out. Destroy it
// before the easy handle it was given to is used again.
class ReportForm {
 public:
  ReportForm() = default;
  ~ReportForm();
  ReportForm(const ReportForm&) = delete;
  ReportForm& operator=(const ReportForm&) = delete;

  // A text part; false when libcurl refuses it.
  bool AddField(const std::string& name, const std::string& value);
  // A file part read from path when the form is sent. The path is UTF-8:
  // libcurl, built with Unicode file names on Windows, turns it into UTF-16
  // and opens it with _wfopen (a byte that is not UTF-8 fails the whole
  // transfer there); the native build's file names are UTF-8 bytes. The part
  // has the part header "Content-Type: binary/octet-stream". The type is
  // given as the part's type: libcurl gives every file part a type of its own (from the file
  // name, "application/octet-stream" by default) and then leaves out any
  // Content-Type line of a part header list.
  bool AddFile(const std::string& name, const std::string& path);
  // CURLOPT_HTTPPOST of curl: the form goes with its next transfer.
  bool AttachTo(CURL* curl) const;

 private:
  curl_httppost* first = nullptr;
  curl_httppost* last = nullptr;
};
