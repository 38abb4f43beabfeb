#pragma once
// One program running in a pseudo-terminal, its screen read back through an
// emulated xterm. Every wait polls until its condition holds or the timeout passes
// and returns a testing::AssertionResult whose failure message shows the screen
// (binaryPath is in Paths.h, the keys in TerminalKeys.h, Sandbox in Sandbox.h):
//
//   e2e::PtySession s({.argv = {e2e::binaryPath("adview")}, .workingDirectory = box.root()});
//   ASSERT_TRUE(s.waitForScreenContains("Press ENTER"));
//   s.send(e2e::key::enter);
//   ASSERT_TRUE(s.exitsWith(e2e::ExitStatus::exited(0)));
//   EXPECT_TRUE(s.terminalRestored());
//
// Send keys only once the screen (or waitForRawMode) shows the program is reading
// them: bytes sent earlier meet the shell-like cooked terminal and may be echoed or
// discarded when the program changes the settings.
// Not thread-safe: drive a session from one thread.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "harness/CursorReportShaper.h"
#include "harness/ExitStatus.h"
#include "harness/Screen.h"
#include "harness/SessionOptions.h"
#include "harness/TerminalSettings.h"
#include "harness/VirtualTerminal.h"

namespace e2e {

class PtySession {
 public:
  using Duration = std::chrono::milliseconds;
  static constexpr Duration kDefaultTimeout{10'000};

  // Starts the program; throws std::system_error when it cannot be started.
  explicit PtySession(SessionOptions options);
  // Ends a program still running (SIGKILL to its process group) and reaps it.
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t pid() const { return pid_; }

  // --- reading
  Screen screen() const;
  // Every byte the program wrote to the terminal so far.
  std::string rawOutput() const;

  // --- waiting
  testing::AssertionResult waitFor(const std::function<bool(const Screen&)>& predicate,
                                   Duration timeout = kDefaultTimeout,
                                   std::string_view what = "the screen to match");
  // The row holds text (UTF-8) somewhere.
  testing::AssertionResult waitForText(int row, std::string_view text,
                                       Duration timeout = kDefaultTimeout);
  // The row holds text starting at col.
  testing::AssertionResult waitForTextAt(int row, int col, std::string_view text,
                                         Duration timeout = kDefaultTimeout);
  testing::AssertionResult waitForScreenContains(std::string_view text,
                                                 Duration timeout = kDefaultTimeout);
  testing::AssertionResult waitForCursor(int row, int col, Duration timeout = kDefaultTimeout);
  // Waits until the bytes the program wrote from offset from on hold text; returns
  // the offset just past it, or nothing when the timeout passes or the terminal is
  // closed first. Cheaper than a screen wait (no snapshot a chunk), for timing.
  std::optional<std::size_t> waitForOutput(std::string_view text, std::size_t from = 0,
                                           Duration timeout = kDefaultTimeout);
  // Polls the pty's current settings.
  testing::AssertionResult waitForSettings(
      const std::function<bool(const TerminalSettings&)>& predicate,
      Duration timeout = kDefaultTimeout, std::string_view what = "the terminal settings");
  // The program has switched canonical input off (it reads keys one by one).
  testing::AssertionResult waitForRawMode(Duration timeout = kDefaultTimeout);

  // --- sending
  // Writes bytes to the terminal as typed keys (see TerminalKeys.h). False when the
  // terminal is gone.
  bool send(std::string_view bytes);
  // Sends sig to the program (not to its children). False once it has been reaped.
  bool signal(int sig);
  // Resizes the emulator and the pty, as a window is resized: the program is sent
  // SIGWINCH. The emulator keeps what fits.
  void resize(int rows, int cols);
  // Blanks the emulator's screen and homes its cursor without telling the program, as
  // a terminal may do on a resize.
  void clearEmulatorScreen();

  // --- acting at an exact moment
  // Once the screen, right after a piece of output has reached it, first satisfies
  // when, the reader thread sends the program sig (signalWhen) or types keys
  // (sendWhen) before it reads any more output: for acting while a command runs that
  // shows a line and pauses, say. Each fires once, and only while the program runs.
  // when runs on the reader thread and must not call the session.
  void signalWhen(std::function<bool(const Screen&)> when, int sig);
  void sendWhen(std::function<bool(const Screen&)> when, std::string keys);
  // Whether every signalWhen and sendWhen has fired.
  bool allFired() const;
  // How many cursor position reports the emulator has given (whatever was sent for
  // them, see SessionOptions::cursorReports).
  int cursorReportsGiven() const;

  // --- ending
  // Waits for the program to end and for its output to reach the screen; returns
  // ExitStatus::Kind::Running on timeout. Processes it started that still hold the
  // terminal are not waited for.
  ExitStatus waitExit(Duration timeout = kDefaultTimeout);
  testing::AssertionResult exitsWith(ExitStatus expected, Duration timeout = kDefaultTimeout);
  // The exit status if the program has ended, without waiting.
  ExitStatus status();

  // The pty's settings before the program started (TerminalSettings::shellDefault as
  // the kernel reports it), when it was reaped, and now.
  const TerminalSettings& settingsAtStart() const { return settingsAtStart_; }
  const std::optional<TerminalSettings>& settingsAtExit() const { return settingsAtExit_; }
  TerminalSettings settingsNow() const;
  // Success when the program has ended and left the settings exactly as it found them.
  testing::AssertionResult terminalRestored() const;

 private:
  // The reader thread: feeds the program's output to the terminal until told to quit,
  // and answers drain requests once everything readable has been read.
  void readLoop();
  // Reads and feeds one chunk (over a link: schedules it); false once the slave side
  // is closed.
  bool readChunk();
  // Gives bytes to the emulator and sends its replies back, shaped as
  // SessionOptions::cursorReports says (some held back for later).
  void feedTerminal(std::string_view bytes);
  // Fires the triggers whose condition the screen now meets. Pre: mutex_ is not held.
  void fireTriggers(const Screen& screen);
  // Sends sig unless the program has been reaped.
  bool signalUnlessReaped(int sig);
  // Sends bytes to the program, over the link when there is one.
  bool toProgram(std::string_view bytes);

  // One direction of a slow or distant link: bytes go out one after the other at the
  // link's rate and arrive its delay later.
  struct LinkWay {
    struct Piece {
      std::chrono::steady_clock::time_point due;
      std::string bytes;
    };
    std::deque<Piece> pieces;
    std::chrono::steady_clock::time_point freeAt{};  // when the last byte is through
  };
  bool linked() const { return linkDelay_.count() > 0 || linkRate_ > 0; }
  void schedule(LinkWay& way, std::string_view bytes);
  // Delivers the pieces that are due (over the link, and replies held back); the time
  // until the next one (-1: none waits), in milliseconds for poll().
  int releaseDue();
  // releaseDue's part for the link; when its next piece is due.
  std::optional<std::chrono::steady_clock::time_point> releaseLinked(
      std::chrono::steady_clock::time_point now);
  bool outputPending() const;
  bool writeToTerminal(std::string_view bytes);
  void wake(char reason);
  bool drainOutput(std::chrono::steady_clock::time_point deadline);
  testing::AssertionResult failure(std::string_view what, std::string_view why,
                                   const Screen& screen);

  pid_t pid_ = -1;
  int master_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  TerminalSettings settingsAtStart_;
  std::optional<TerminalSettings> settingsAtExit_;
  ExitStatus status_;

  mutable std::mutex mutex_;  // guards everything below, shared with the reader
  std::condition_variable changed_;
  VirtualTerminal terminal_;
  std::string raw_;
  std::uint64_t generation_ = 0;  // counts chunks fed to the terminal
  struct Trigger {
    std::function<bool(const Screen&)> when;
    int signal = 0;
    std::string keys;
  };
  std::vector<Trigger> triggers_;  // those that have not fired yet
  CursorReportShaper shaper_;
  std::uint64_t drainsRequested_ = 0;
  std::uint64_t drainsDone_ = 0;
  bool slaveClosed_ = false;  // every holder of the pty's slave side has closed it
  bool closed_ = false;       // that, and every byte written before has reached the screen

  std::mutex writeMutex_;  // keeps keys and terminal replies from interleaving
  std::chrono::milliseconds linkDelay_;
  int linkRate_;
  LinkWay output_;        // the program's output; the reader thread's alone
  std::mutex linkMutex_;  // guards input_, shared by send() and the reader
  LinkWay input_;         // keys and replies on their way to the program
  // Replies held back by SessionOptions::cursorReports, in order; the reader's alone.
  std::deque<LinkWay::Piece> heldReplies_;
  std::chrono::milliseconds replyDelay_;
  std::mutex reapMutex_;  // keeps a signal from meeting the program's reaping
  bool reaped_ = false;
  std::thread reader_;
};

}  // namespace e2e
