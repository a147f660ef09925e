#include "download/transport/curl_transfer.h"

#include "download/transport/curl_handle.h"

namespace {

// libcurl's own wait in curl_easy_perform; libcurl shortens it whenever one
// of its timers (connect timeout, speed checks) is due earlier.
constexpr int kPollLimitMs = 1000;

// The easy handle belongs to the multi handle for the scope.
class MultiMembership {
 public:
  MultiMembership(CURLM* multiHandle, CURL* easyHandle)
      : multi(multiHandle), easy(easyHandle), added(curl_multi_add_handle(multiHandle, easyHandle) == CURLM_OK) {}
  ~MultiMembership() {
    if (added) curl_multi_remove_handle(multi, easy);
  }
  MultiMembership(const MultiMembership&) = delete;
  MultiMembership& operator=(const MultiMembership&) = delete;
  bool Added() const { return added; }

 private:
  CURLM* const multi;
  CURL* const easy;
  const bool added;
};

bool Woken(const TransferWaker* waker) { return waker != nullptr && waker->Woken(); }

// As curl_easy_perform maps a failure of the multi interface.
CURLcode FromMultiCode(CURLMcode code) {
  return code == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_BAD_FUNCTION_ARGUMENT;
}

CURLcode DoneCode(CURLM* multi, CURL* easy) {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == easy) return message->data.result;
  }
  return CURLE_FAILED_INIT;
}

CURLcode RunToEnd(CURLM* multi, CURL* easy, const TransferWaker* waker) {
  for (;;) {
    int running = 0;
    CURLMcode code = curl_multi_perform(multi, &running);
    if (code != CURLM_OK) return FromMultiCode(code);
    if (running == 0) return DoneCode(multi, easy);
    if (Woken(waker)) return CURLE_ABORTED_BY_CALLBACK;
    code = curl_multi_poll(multi, nullptr, 0, kPollLimitMs, nullptr);
    if (code != CURLM_OK) return FromMultiCode(code);
    if (Woken(waker)) return CURLE_ABORTED_BY_CALLBACK;
  }
}

}  // namespace

// Declared a friend of TransferWaker: the waker knows the multi handle exactly
// while the transfer runs on it.
class WakerRegistration {
 public:
  WakerRegistration(TransferWaker* transferWaker, CURLM* multi)
      : waker(transferWaker), attached(transferWaker == nullptr || transferWaker->Attach(multi)) {}
  ~WakerRegistration() {
    if (waker != nullptr && attached) waker->Detach();
  }
  WakerRegistration(const WakerRegistration&) = delete;
  WakerRegistration& operator=(const WakerRegistration&) = delete;
  bool AlreadyWoken() const { return !attached; }

 private:
  TransferWaker* const waker;
  const bool attached;
};

void TransferWaker::Wake() {
  std::lock_guard<std::mutex> guard(lock);
  woken.store(true);
  if (multi != nullptr) curl_multi_wakeup(multi);
}

bool TransferWaker::Attach(CURLM* handle) {
  std::lock_guard<std::mutex> guard(lock);
  if (woken.load()) return false;
  multi = handle;
  return true;
}

void TransferWaker::Detach() {
  std::lock_guard<std::mutex> guard(lock);
  multi = nullptr;
}

CURLcode PerformWakeable(CURL* easy, TransferWaker* waker) {
  CurlMulti multi;
  if (!multi) return CURLE_OUT_OF_MEMORY;
  MultiMembership membership(multi.Get(), easy);
  if (!membership.Added()) return CURLE_FAILED_INIT;
  WakerRegistration registration(waker, multi.Get());
  if (registration.AlreadyWoken()) return CURLE_ABORTED_BY_CALLBACK;
  return RunToEnd(multi.Get(), easy, waker);
}
