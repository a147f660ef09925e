// A log file that is renamed aside when it reaches its size limit: index 0 is
// the file itself, index k > 0 the file's name with "." and k, and the oldest
// of fileCount names is dropped when the files move up by one. Each use opens
// it, writes and closes it; its size is measured afresh from the file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/unique_handle.h"

// The name of the file of index index: path itself for 0, else path + "." +
// the index written with suffixDigits digits.
std::string RotatedLogName(const std::string& path, unsigned index, unsigned suffixDigits);

// Windows only (rotating_log_file_win.cpp). Its path is meant to be in a held
// folder chain (platform/folder_chain.h).
class RotatingLogFile {
 public:
  RotatingLogFile(const std::string& name, const std::string& filePath);

  // Creates the file when missing, for appending, shared for reading and
  // deleting; false when it cannot be opened or is refused (OpenChainFile,
  // platform/folder_chain_win.h).
  bool Open();
  // Writes text with one write and rotates when the limit is reached; false
  // when the write failed.
  bool Write(const std::string& text);
  // Flushes and closes.
  void Close();

  const std::string& LoggerName() const { return loggerName; }
  // Why the last Open or Write failed.
  const std::string& Why() const { return why; }

 private:
  void Rotate();

  UniqueHandle handle;
  bool flushPeriodically = false;
  std::uint32_t lastFlushTick = 0;
  std::string loggerName;
  std::string path;
  std::uint32_t maxSize = 1048576;
  std::uint32_t currentSize = 0;
  std::uint32_t fileCount = 2;
  std::uint32_t suffixDigits = 1;
  std::string why;
};
