// A libcurl transfer that a stop request from another thread ends at once,
// also while it waits on the network (an answer that stalls, a connect that
// gets no reply). curl_easy_perform can only be ended from one of its
// callbacks, and libcurl calls those about once a second when no data flows;
// here the transfer runs on a multi handle of its own and waits in
// curl_multi_poll, which curl_multi_wakeup interrupts from any thread.
#pragma once

#include <atomic>
#include <mutex>

#include "download/transport/curl_api.h"

// The stop of the transfers that are given it. Wake is final: a transfer
// that begins afterwards ends before it connects. Typically a member of a
// Thread subclass, woken from its OnStopRequested.
class TransferWaker {
 public:
  TransferWaker() = default;
  TransferWaker(const TransferWaker&) = delete;
  TransferWaker& operator=(const TransferWaker&) = delete;

  // Any thread; does not wait for the transfer.
  void Wake();
  bool Woken() const { return woken.load(); }

 private:
  friend class WakerRegistration;
  // The transfer under way registers its multi handle; false (and nothing
  // registered) when the waker has already been woken.
  bool Attach(CURLM* handle);
  void Detach();

  std::atomic<bool> woken{false};
  std::mutex lock;  // the registered handle is not cleaned up while it is woken
  CURLM* multi = nullptr;
};

// Runs the easy handle to the end of its transfer, with the result
// curl_easy_perform would give. A waker (optional) that is woken before or
// during the transfer ends it with CURLE_ABORTED_BY_CALLBACK.
CURLcode PerformWakeable(CURL* easy, TransferWaker* waker);
