#include "dosfs/DriveLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "dosfs/DriveError.h"
#include "hostio/ReadWrite.h"

namespace dosfs {

namespace {

constexpr const char* namePrefix = "kvback10-drive";
// Longer spelled names give way to a hash of the path (NAME_MAX is 255).
constexpr std::size_t longestSpelling = 200;

bool writableDirectory(const char* directory) {
  struct stat info {};
  return directory != nullptr && directory[0] == '/' && ::stat(directory, &info) == 0 &&
         S_ISDIR(info.st_mode) && ::access(directory, W_OK | X_OK) == 0;
}

// FNV-1a, 64 bits: a name for a path too long to spell out.
std::string hashed(const std::string& text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  return std::string("#") + digits;
}

// The pid a holder wrote into the file; 0 when it has not written it (yet).
long writtenPid(int fd) {
  char text[32] = {};
  int error = 0;
  if (::lseek(fd, 0, SEEK_SET) != 0) return 0;
  hostio::readUpTo(fd, text, sizeof text - 1, error);
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);
  return end != text && *end == '\n' && pid > 0 ? pid : 0;
}

std::string commandOf(long pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string words((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  while (!words.empty() && words.back() == '\0') words.pop_back();
  for (char& c : words) {
    if (c == '\0') c = ' ';
  }
  return words;
}

// Who holds the lock on fd: the holder writes its pid right after taking the lock,
// so a run that has only just taken it is waited for a moment.
LockHolder holderOf(int fd) {
  LockHolder holder;
  for (int attempt = 0; attempt < 50 && holder.pid == 0; ++attempt) {
    holder.pid = writtenPid(fd);
    if (holder.pid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (holder.pid != 0) holder.command = commandOf(holder.pid);
  return holder;
}

[[noreturn]] void fail(const std::string& path, const std::string& what, int error) {
  throw DriveError("lock file " + path + ": cannot " + what + " (" + std::strerror(error) + ")");
}

}  // namespace

std::string DriveLock::fileName(const std::string& root) {
  // '/' becomes '-'; every byte but a letter, a digit, '.' and '_' is written %XX.
  std::string spelled;
  for (unsigned char c : root) {
    if (c == '/') {
      spelled += '-';
    } else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_') {
      spelled += static_cast<char>(c);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      spelled += escape;
    }
  }
  if (spelled.size() > longestSpelling) spelled = hashed(root);
  return std::string(namePrefix) + spelled + ".lock";
}

std::string DriveLock::defaultDirectory() {
  if (writableDirectory("/run/lock")) return "/run/lock";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (writableDirectory(runtime)) return runtime;
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
}

std::optional<DriveLock> DriveLock::take(const std::string& root, const std::string& lockDirectory,
                                         LockHolder& holder) {
  std::string path = lockDirectory;
  if (path.empty() || path.back() != '/') path += '/';
  path += fileName(root);
  for (;;) {
    // Close-on-exec: a program the run starts does not keep the lock after the run.
    hostio::Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0644));
    if (!fd.valid()) fail(path, "be opened", errno);
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) fail(path, "be examined", errno);
    if (!S_ISREG(opened.st_mode)) fail(path, "be used", EINVAL);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) fail(path, "be locked", errno);
      holder = holderOf(fd.get());
      return std::nullopt;
    }
    // A holder removes the file as it lets go: a lock taken on the file it removed
    // is no lock, and the file is opened again.
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
      continue;
    }
    // The file a killed run left says who held it: it now says who holds it.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.get(), 0) != 0) fail(path, "be written", errno);
    if (const int error = hostio::writeAll(fd.get(), pid.data(), pid.size()); error != 0) {
      fail(path, "be written", error);
    }
    return DriveLock(std::move(fd), std::move(path));
  }
}

DriveLock::~DriveLock() {
  // Removed while still locked, so that no one locks the name meanwhile.
  if (fd_.valid()) ::unlink(path_.c_str());
}

DriveLock& DriveLock::operator=(DriveLock&& other) noexcept {
  if (this != &other) {
    if (fd_.valid()) ::unlink(path_.c_str());
    fd_ = std::move(other.fd_);
    path_ = std::move(other.path_);
  }
  return *this;
}

std::string describe(const LockHolder& holder) {
  if (holder.pid == 0) return "another process";
  std::string text = "process " + std::to_string(holder.pid);
  if (!holder.command.empty()) text += " (" + holder.command + ")";
  return text;
}

}  // namespace dosfs
