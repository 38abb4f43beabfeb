#pragma once
// A built program run as a separate process on a pseudo-terminal of its own (80x25),
// as a shell starts one in the foreground: the child is a session leader with the
// pty as its controlling terminal and standard handles, the ending signals at their
// defaults, none blocked. The test keeps the slave side open too, so that it can see
// the terminal's settings and read what the program left unread.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kvtest {

// A shell's terminal as a fresh pty has it, with output processing off so that the
// output read back is the bytes the program wrote.
inline termios shellSettings() {
  termios settings{};
  settings.c_iflag = ICRNL | IXON;
  settings.c_oflag = 0;
  settings.c_cflag = CS8 | CREAD;
  cfsetspeed(&settings, B38400);
  settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
  const cc_t chars[][2] = {{VINTR, 3},     {VQUIT, 0x1c},  {VERASE, 0x7f}, {VKILL, 0x15},
                           {VEOF, 4},      {VSTART, 0x11}, {VSTOP, 0x13},  {VSUSP, 0x1a},
                           {VREPRINT, 18}, {VWERASE, 23},  {VLNEXT, 22},   {VMIN, 1}};
  for (const auto& [index, value] : chars) settings.c_cc[index] = value;
  return settings;
}

inline bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

class PtyProcess {
 public:
  // outputStopped: the terminal's output is suspended before the program starts, so
  // that its first write waits for resumeOutput() (a typed XON does not end it).
  PtyProcess(const std::string& program, const std::vector<std::string>& args,
             const std::string& directory, const termios& settings = shellSettings(),
             bool outputStopped = false)
      : found_(settings) {
    winsize size{25, 80, 0, 0};
    if (::openpty(&master_, &slave_, nullptr, &found_, &size) != 0) return;
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
    tcgetattr(slave_, &found_);
    if (outputStopped && ::tcflow(slave_, TCOOFF) != 0) return;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      for (const int sig : {SIGINT, SIGQUIT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::setsid();
      if (::ioctl(slave_, TIOCSCTTY, 0) != 0 || ::chdir(directory.c_str()) != 0) ::_exit(126);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(slave_, 2);
      ::close(slave_);
      ::close(master_);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~PtyProcess() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  const termios& found() const { return found_; }
  termios settingsNow() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now;
  }
  bool echoing() const { return (settingsNow().c_lflag & ECHO) != 0; }

  // Waits until the program has turned the terminal's echo off (or 10 s have passed).
  bool waitUntilQuiet() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (echoing()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // Reads the output until it holds text (or 10 s have passed).
  bool waitForOutput(std::string_view text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      readOutput(50);
    }
    return true;
  }

  // Ends the suspension of outputStopped.
  void resumeOutput() { ::tcflow(slave_, TCOON); }

  // Keys typed on the terminal.
  void type(std::string_view keys) {
    while (!keys.empty()) {
      const ssize_t n = ::write(master_, keys.data(), keys.size());
      if (n <= 0) return;
      keys.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  // Waits for the end: the exit status, or 128 + the signal that ended it. Then
  // collects the rest of the output.
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0) {
    }
    ended_ = true;
    while (readOutput(0)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& output() const { return output_; }

  // What is still in the terminal's input queue, read without waiting. Pre: the
  // program has ended; the slave's settings are changed to read it.
  std::string unreadInput() {
    termios now = settingsNow();
    now.c_lflag &= static_cast<tcflag_t>(~ICANON);
    now.c_cc[VMIN] = 0;
    now.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &now);
    std::string keys;
    char buffer[256];
    ssize_t n = 0;
    while ((n = ::read(slave_, buffer, sizeof buffer)) > 0) {
      keys.append(buffer, static_cast<std::size_t>(n));
    }
    return keys;
  }

 private:
  // Reads what the master holds within timeoutMs; false when nothing came.
  bool readOutput(int timeoutMs) {
    pollfd p{master_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  termios found_{};
  std::string output_;
};

}  // namespace kvtest
