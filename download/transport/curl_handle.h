// Scoped owners of libcurl handles. Every libcurl user keeps its easy handle
// in a CurlHandle (with a header list and an error buffer that must live
// exactly as long as the handle) and a multi handle in a CurlMulti, so each
// is gone when the scope ends, whatever the way out.
#pragma once

#include "download/transport/curl_api.h"

class CurlHandle {
 public:
  CurlHandle() = default;
  // The handle's error buffer is set here, so that every handle has libcurl's
  // message of its last failure.
  explicit CurlHandle(CURL* easyHandle);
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
  // libcurl's message of the last failed transfer; empty when none.
  const char* ErrorText() const { return errorText; }

 private:
  CURL* handle = nullptr;
  curl_slist* list = nullptr;
  char errorText[CURL_ERROR_SIZE] = {};
};

class CurlMulti {
 public:
  CurlMulti() : handle(curl_multi_init()) {}
  ~CurlMulti() {
    if (handle != nullptr) curl_multi_cleanup(handle);
  }
  CurlMulti(const CurlMulti&) = delete;
  CurlMulti& operator=(const CurlMulti&) = delete;

  CURLM* Get() const { return handle; }
  explicit operator bool() const { return handle != nullptr; }

 private:
  CURLM* const handle;
};
