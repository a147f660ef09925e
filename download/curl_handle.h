// Scoped owner of a libcurl easy handle and of a header list that must live
// exactly as long as the handle. Every libcurl user keeps its easy handle in
// one, so the handle is gone when the scope ends, whatever the way out.
#pragma once

#include "download/curl_api.h"

class CurlHandle {
 public:
  CurlHandle() = default;
  explicit CurlHandle(CURL* handle) : handle(handle) {}
  ~CurlHandle() { Cleanup(); }
  CurlHandle(const CurlHandle&) = delete;
  CurlHandle& operator=(const CurlHandle&) = delete;

  // Frees the list first, then the handle; a second call does nothing.
  void Cleanup();

  CURL* Get() const { return handle; }
  explicit operator bool() const { return handle != nullptr; }
  curl_slist* List() const { return list; }
  // Takes the list, freeing any list held before.
  void SetList(curl_slist* newList);

 private:
  CURL* handle = nullptr;
  curl_slist* list = nullptr;
};
