// The run's files, with one owner. The flow's steps hold the run's RunFiles:
// it makes the run's folder when the run starts (temp_files.h names the
// files in it), and its End, in the end's order that WinMain writes (after
// the package download has stopped and the pings have drained), releases the
// folder and removes it. Every file of the run goes through Remove (by its
// name, or through the handle that read it) or RemoveHeld, whoever made it
// (the downloads' unfinished files, the package, the installer, the
// installer's log, the problem report's log): nothing else in the program
// deletes one.
#pragma once

#include <cstdint>
#include <string>

#include "download/file_system.h"
#include "platform/result.h"
#include "platform/unique_handle.h"

class RunFiles {
 public:
  RunFiles() = default;
  ~RunFiles() { End(); }
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;

  // Makes the run's folder now rather than with its first file; traced when
  // it cannot be had (the first file then tries again).
  void Prepare();
  // Ends the hold on the run's folder and removes it if it is empty (through
  // the hold); files still in it stay, with the folder. A later file would
  // make a new folder; a second End does nothing more.
  void End();

  // Removes one file by the name itself (a link, never what it names); a
  // folder is left as it is (kOk). kFailed when the platform refuses, with
  // systemError its reason. The narrow path is a text whose bytes are code
  // points. Any thread.
  static Result Remove(const std::wstring& path, std::uint32_t& systemError) noexcept;
  static Result Remove(const std::wstring& path) noexcept;
  static Result Remove(const std::string& path) noexcept;
  // Deletes a file opened for reading through the handle that read it (its
  // delete disposition; file_system.h, InputFile) and closes it: what was
  // read is what goes. kFailed when the platform refused; closed in any case.
  static Result Remove(download_platform::InputFile& opened);
  // Windows: ends the hold (install/held_file.h) and deletes the file that
  // was held, and only that one (DeleteIfSame, platform/folder_chain_win.h):
  // the delete goes through a handle of its own, never by the name alone. A
  // file still open elsewhere without delete sharing (an engine that has not
  // let go yet), or an image that still runs, is tried again every pauseMs,
  // up to attempts times in all. 0 when the file is gone; kFailed with
  // systemError otherwise. The hold has ended in every case.
  static Result RemoveHeld(const std::wstring& path, UniqueHandle& handle, int attempts, std::uint32_t pauseMs,
                           std::uint32_t& systemError);
};
