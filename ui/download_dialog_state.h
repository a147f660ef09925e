// What the download dialog's window and its workers share: the status line,
// the bar, the download's figures, the close request, the launch, the closing
// mark and the worker's message box.
//
// One progress. The bar, the percent on the status line and the amount line
// show the installer and the package together, once the package's size is
// known (before, the installer alone), and the bar and the percent only ever
// move forward: a package seen late, or a download begun again from nothing,
// holds them where they were until the figures pass it.
//
// Lock protocol. Every call takes the one lock itself, holds it for that call
// only and waits for nothing else, so any thread may make any call at any
// time, and no caller ever holds the lock. The window's thread reads through
// Read and Figures; the download thread writes through the rest.
// The calls that copy no text throw nothing: the one mutex fails only on a
// fault of the program, which then ends.
//
// Closing. Once MarkStopping (or a confirmed cancel) has been called, the
// download's callbacks change nothing and no worker box begins; a box
// already up is handed to the closer, once, to be closed. RequestClose and
// LaunchFailed still count: the window is going either way.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "ui/download_progress.h"

class DownloadDialogState {
 public:
  // What a timer tick reads, taken at one moment.
  struct Snapshot {
    std::wstring statusText;
    std::int32_t progressPosition = 0;
    bool closeRequested = false;
    bool launching = false;
    // The figures of the amount line: the installer's and the package's
    // together (see One progress).
    std::uint64_t detailReceived = 0;
    std::uint64_t detailTotal = 0;
    // The last attempt failed and no byte has come since.
    bool retrying = false;
  };

  // The installer's own figures, which the pings carry.
  struct Counts {
    std::uint32_t received = 0;
    std::uint32_t total = 0;  // 0 when no size was announced
  };

  enum class AfterFailure {
    kNothing,  // the window is closing: nothing changed, nothing is shown
    kRetry,    // the status line says so; the download tries again
    kGiveUp,   // the status line says so; the box and the close follow
  };
  struct Failure {
    AfterFailure next = AfterFailure::kNothing;
    Counts counts;            // kGiveUp: the figures at the failure
    std::wstring statusText;  // kGiveUp: the status line, which the box quotes
  };

  // On the window's thread before any worker starts: the texts the status
  // line is made of; the status becomes the first of them (initializing)
  // and the bar 0.
  void Start(DownloadTexts statusTexts);

  Snapshot Read() const;
  Counts Figures() const noexcept;

  // The download's callbacks; nothing once stopping.
  void ApplyStatus(int status);  // DownloadStatus: StatusTextAfter with the current figures
  void SetProgress(std::uint32_t received, std::uint32_t total);
  Failure DownloadFailed(bool canRetry);

  // The package's figures as the window's timer finds them; finished: its
  // download has ended. They join the bar and the amount line, not Figures.
  void NotePackage(std::uint32_t received, std::uint32_t total, bool finished);

  // The completion's calls. SetStatus and ShowPackageProgress change nothing
  // once stopping; the package's figures join the installer's on the status
  // line, the bar and the amount line, not in Figures.
  void SetStatus(const std::wstring& text);
  void ShowPackageProgress(std::uint32_t received, std::uint32_t total);
  void RequestClose() noexcept;
  // False when stopping; else true, and from now on a cancel no longer
  // counts, until LaunchFailed.
  bool BeginLaunch() noexcept;
  void LaunchFailed() noexcept;

  // Whether the cancel question may be asked: no launch under way, no close
  // requested.
  bool CancelCounts() const;
  // The answer Yes: true, and the state is stopping, when the cancel still
  // counts; false (nothing changes) when a launch or a close came first.
  bool ConfirmCancel();

  // A worker's box: BeginBox records the calling thread's id (not 0) and is
  // true, or is false when stopping (then no box is shown); EndBox once the
  // box has gone.
  bool BeginBox(std::uint32_t threadId);
  void EndBox();

  // The window is closing: callbacks change nothing from now on. Returns the
  // thread whose box is up, to be closed, or 0; a thread is returned once.
  std::uint32_t MarkStopping();
  // Whether the window is closing (or a cancel was confirmed).
  bool Stopping() const;

 private:
  struct Amount {
    std::uint64_t received = 0;
    std::uint64_t total = 0;  // 0: unknown
  };
  // Under the lock.
  Amount Together() const;
  void MoveForward();
  std::wstring ReceivingText() const;

  mutable std::mutex lock;
  DownloadTexts texts;  // set by Start, before any worker; read-only afterwards
  std::wstring statusText;
  std::int32_t progressPos = 0;
  std::uint32_t received = 0;
  std::uint32_t total = 0;
  std::uint32_t packageReceived = 0;
  std::uint32_t packageTotal = 0;
  bool packageFinished = false;
  bool installerSeen = false;      // SetProgress has been called
  std::int32_t bestPosition = -1;  // the bar's furthest, once a total was known
  int bestPercent = -1;            // the status line's likewise
  bool retrying = false;
  bool closeRequested = false;
  bool launching = false;       // the installer is being launched: a cancel no longer counts
  bool stopping = false;        // the window is closing (or a cancel was confirmed)
  std::uint32_t boxThread = 0;  // the worker whose box is up, if any
};
