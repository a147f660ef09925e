#include "tests/download/support/recording_ui.h"

void RecordingUI::Record(Event event) {
  event.at = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(event);
    if (event.kind == Event::kStatus &&
        (event.status == DownloadStatus::Starting || event.status == DownloadStatus::Resuming))
      ++attempts;
  }
  changed.notify_all();
  if (hook) hook(event);
}

void RecordingUI::OnStatus(int status) {
  Event event(Event::kStatus);
  event.status = status;
  Record(event);
}

void RecordingUI::OnProgress(std::uint32_t received, std::uint32_t total) {
  Event event(Event::kProgress);
  event.received = received;
  event.total = total;
  Record(event);
}

void RecordingUI::OnDownloadComplete(const std::wstring& path) {
  Event event(Event::kComplete);
  event.path = path;
  Record(event);
  std::lock_guard<std::mutex> guard(lock);
  ended = true;
  changed.notify_all();
}

bool RecordingUI::OnDownloadFailed(bool canRetry) {
  Event event(Event::kFailed);
  event.canRetry = canRetry;
  Record(event);
  std::lock_guard<std::mutex> guard(lock);
  bool again = canRetry && retriesAllowed > 0;
  if (again) --retriesAllowed;
  if (!again) {
    ended = true;
    changed.notify_all();
  }
  return again;
}

bool RecordingUI::WaitForEnd(std::chrono::seconds limit) {
  std::unique_lock<std::mutex> guard(lock);
  return changed.wait_for(guard, limit, [this] { return ended; });
}

bool RecordingUI::WaitForAttempts(int count, std::chrono::seconds limit) {
  std::unique_lock<std::mutex> guard(lock);
  return changed.wait_for(guard, limit, [&] { return attempts >= count || ended; }) && attempts >= count;
}

std::vector<RecordingUI::Event> RecordingUI::Events() {
  std::lock_guard<std::mutex> guard(lock);
  return events;
}

std::string RecordingUI::Trace() {
  std::vector<Event> all = Events();
  std::string out;
  auto add = [&](const std::string& word) {
    if (word == "recv" && out.size() >= 4 && out.compare(out.size() - 4, 4, "recv") == 0) return;
    if (!out.empty()) out += ' ';
    out += word;
  };
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Event& e = all[i];
    switch (e.kind) {
      case Event::kProgress:
        if (i + 1 < all.size() && all[i + 1].kind == Event::kStatus && all[i + 1].status == DownloadStatus::Receiving) {
          add("recv");
          ++i;
        } else {
          add("progress");
        }
        break;
      case Event::kStatus:
        if (e.status == DownloadStatus::Starting) add("start");
        else if (e.status == DownloadStatus::Resuming) add("resume");
        else if (e.status == DownloadStatus::Receiving) add("receiving");
        else add("status" + std::to_string(e.status));
        break;
      case Event::kComplete:
        add("done");
        break;
      case Event::kFailed:
        add(e.canRetry ? "fail+" : "fail-");
        break;
    }
  }
  return out;
}

int RecordingUI::Attempts() {
  std::lock_guard<std::mutex> guard(lock);
  return attempts;
}

std::wstring RecordingUI::CompletedPath() {
  for (const Event& e : Events())
    if (e.kind == Event::kComplete) return e.path;
  return L"";
}

std::uint32_t RecordingUI::LastReceived() {
  std::uint32_t value = 0;
  for (const Event& e : Events())
    if (e.kind == Event::kProgress) value = e.received;
  return value;
}

std::uint32_t RecordingUI::LastTotal() {
  std::uint32_t value = 0;
  for (const Event& e : Events())
    if (e.kind == Event::kProgress) value = e.total;
  return value;
}
