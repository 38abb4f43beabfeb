/*
 * Starts child processes on the slave of one pseudo-terminal that stays open between calls, and
 * either just waits for them or also reads what they write from the master. Both public calls go
 * through spawn; spawnAndDrain adds a poll loop that calls drain until the child is reaped.
 * Callers learn whether the child started or how many bytes came, not its exit status.
 */
#include "PeerPty.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "hostio/Fd.h"

extern char** environ;

namespace bench {

PeerPty::PeerPty() : pty_(pc::host::Geometry{80, 25}) {
  pty_.prepare(pty_.settings());
}

// A new session whose controlling terminal is the slave, opened without O_NOCTTY,
// on handles 0 to 2.
pid_t PeerPty::spawn(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  constexpr int opened = 3;
  // Actions run in the child in the order added, after the new session exists: the slave opens as
  // 3, is copied to 0-2, then 3 is closed.
  posix_spawn_file_actions_addopen(&actions, opened, pty_.slavePath().c_str(), O_RDWR, 0);
  for (int fd = 0; fd < 3; ++fd) posix_spawn_file_actions_adddup2(&actions, opened, fd);
  posix_spawn_file_actions_addclose(&actions, opened);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

bool PeerPty::spawnAndWait(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv);
  if (pid < 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

long PeerPty::drain() {
  char buffer[16384];
  long total = 0;
  for (;;) {
    // Relies on a non-blocking master: with the slave still open, a blocking read would hang once
    // the master is empty.
    const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
    if (n > 0) {
      total += n;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return total;
  }
}

long PeerPty::spawnAndDrain(const std::vector<std::string>& argv) {
  const pid_t pid = spawn(argv);
  if (pid < 0) return -1;
  const hostio::Fd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  long total = 0;
  for (;;) {
    pollfd fds[2] = {{pty_.master(), POLLIN, 0}, {ended.get(), POLLIN, 0}};
    // A pidfd turns readable when the child ends, so poll may wait without limit; without one, the
    // 20 ms timeout keeps the waitpid below running.
    if (::poll(fds, 2, ended.valid() ? -1 : 20) < 0 && errno != EINTR) break;
    if ((fds[0].revents & POLLIN) != 0) total += drain();
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) break;
  }
  // The slave stays open, so what the child wrote last is still to be read.
  return total + drain();
}

}  // namespace bench
