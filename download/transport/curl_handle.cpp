#include "download/transport/curl_handle.h"

namespace {

// libcurl's process state: started during static initialisation, before the
// entry point and before any thread, and ended at process exit. This file is
// linked into every program that makes a handle, so the state comes with it.
struct CurlProcessState {
  CurlProcessState() { curl_global_init(CURL_GLOBAL_ALL); }
  ~CurlProcessState() { curl_global_cleanup(); }
  CurlProcessState(const CurlProcessState&) = delete;
  CurlProcessState& operator=(const CurlProcessState&) = delete;
};

const CurlProcessState curlProcessState;

}  // namespace

CurlHandle::CurlHandle(CURL* easyHandle) : handle(easyHandle) {
  // Without the buffer the failure still fails; only its message is lost.
  if (handle != nullptr) curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errorText);
}

void CurlHandle::Cleanup() {
  if (list != nullptr) {
    curl_slist_free_all(list);
    list = nullptr;
  }
  if (handle != nullptr) {
    curl_easy_cleanup(handle);
    handle = nullptr;
  }
}

void CurlHandle::SetList(curl_slist* newList) {
  if (list != nullptr && list != newList) curl_slist_free_all(list);
  list = newList;
}
