// The multipart form of a problem report. Every call of libcurl's MIME API is
// in this file.
#pragma once

#include <string>

#include "download/file_system.h"
#include "download/transport/transport.h"

// Owns the form's parts, freed when it goes, on every way out. Destroy it
// before the easy handle it was made for is used again.
class ReportForm {
 public:
  // The form of curl's transfers; parts can be added when Valid.
  explicit ReportForm(CURL* curl);
  ~ReportForm();
  ReportForm(const ReportForm&) = delete;
  ReportForm& operator=(const ReportForm&) = delete;

  bool Valid() const { return mime != nullptr; }
  // A text part; false when libcurl refuses it.
  bool AddField(const std::string& name, const std::string& value);
  // A file part read from path when the form is sent. The path is UTF-8:
  // libcurl, built with Unicode file names on Windows, turns it into UTF-16
  // (a byte that is not UTF-8 fails the whole transfer there); the native
  // build's file names are UTF-8 bytes. The part has the part header
  // "Content-Type: binary/octet-stream" and the path's last name as its
  // file name.
  bool AddFile(const std::string& name, const std::string& path);
  // The same for a file already open: its bytes are read through file (from
  // its start, again when a redirect sends the form once more), never by a
  // name, and fileName is only what the part calls it. file must stay open
  // until the transfer has ended.
  bool AddOpenFile(const std::string& name, const std::string& fileName, download_platform::InputFile& file);
  // CURLOPT_MIMEPOST of curl: the form goes with its next transfer.
  bool AttachTo(CURL* curl) const;

 private:
  curl_mime* mime = nullptr;
};
