// Collects this process's debugger output (OutputDebugString) while it
// exists, through the system's shared debug-output buffer, as a debug-output
// viewer does.
#pragma once

#include "platform/windows_win.h"

#include <cstring>
#include <string>
#include <thread>
#include <vector>

class DebugOutputCapture {
 public:
  DebugOutputCapture() {
    bufferReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY");
    dataReady = CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY");
    stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferBytes,
                                 L"DBWIN_BUFFER");
    view = mapping ? static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) : nullptr;
    if (ok()) reader = std::thread([this] { Read(); });
  }
  ~DebugOutputCapture() {
    Finish();
    if (view != nullptr) UnmapViewOfFile(view);
    for (HANDLE handle : {mapping, stop, dataReady, bufferReady})
      if (handle != nullptr) CloseHandle(handle);
  }
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  bool ok() const { return bufferReady && dataReady && stop && view; }

  // Stops reading and gives every piece written so far, in order.
  const std::vector<std::string>& Finish() {
    if (reader.joinable()) {
      SetEvent(stop);
      reader.join();
    }
    return pieces;
  }

 private:
  static constexpr DWORD kBufferBytes = 4096;

  // The data event comes first, so that a piece written before the stop is
  // still read.
  void Read() {
    const HANDLE events[] = {dataReady, stop};
    SetEvent(bufferReady);
    while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) {
      DWORD writer = 0;
      memcpy(&writer, view, sizeof(writer));
      if (writer == GetCurrentProcessId())
        pieces.emplace_back(view + sizeof(writer), strnlen(view + sizeof(writer), kBufferBytes - 4));
      SetEvent(bufferReady);
    }
  }

  HANDLE bufferReady = nullptr, dataReady = nullptr, stop = nullptr, mapping = nullptr;
  const char* view = nullptr;
  std::vector<std::string> pieces;
  std::thread reader;
};
