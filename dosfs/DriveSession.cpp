#include "dosfs/DriveSession.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "contract/Expects.h"
#include "dosfs/DosPath.h"
#include "dosfs/DriveError.h"
#include "dosfs/DrivesFromEnvironment.h"
#include "hostio/Directory.h"
#include "hostio/Path.h"

namespace dosfs {

namespace {

constexpr const char* stateVariable = "KVDOS_STATE";

std::string temporaryBase() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

std::string workingDirectory() {
  std::error_code error;
  const auto path = std::filesystem::current_path(error);
  return error ? std::string("/") : path.string();
}

// Errors other than ENOENT count as existing, so the constructor tries to read such a file instead
// of starting a fresh session.
bool fileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// The state a fresh session starts with: the drive whose root holds hostDirectory
// (the longest match) is current, with the rest of the path as its directory;
// outside every drive, C: (or the first drive when there is no C:) at its root.
DriveState initialDriveState(const Drives& drives, const std::string& hostDirectory) {
  DriveState state;
  if (const auto location = drives.locate(hostDirectory)) {
    state.current = location->drive;
    if (!location->names.empty()) state.directories[location->drive] = location->names;
    return state;
  }
  state.current = drives.has('C') ? 'C' : drives.letters().front();
  return state;
}

}  // namespace

DriveSession::DriveSession(std::shared_ptr<const MountCheck> mounts)
    : drives_(drivesFromEnvironment()), mounts_(std::move(mounts)) {
  KV_EXPECTS(mounts_ != nullptr);
  const char* named = std::getenv(stateVariable);
  if (named != nullptr) previousVariable_ = named;
  if (named != nullptr && named[0] != '\0' && fileExists(named)) {
    stateFile_ = named;
    readState();
  } else {
    start();
  }
}

void DriveSession::start() {
  // mkdtemp replaces the X's in place, so directory holds the final name afterwards.
  std::string directory = temporaryBase() + "/kvdos-XXXXXX";
  if (::mkdtemp(directory.data()) == nullptr) {
    throw DriveError("drive session: cannot make a private directory in " + temporaryBase() + ": " +
                     std::strerror(errno));
  }
  stateDirectory_ = directory;
  stateFile_ = directory + "/state";
  owner_ = true;
  // No destructor runs for an object whose constructor throws, so failures from here on remove the
  // directory by hand.
  try {
    const DriveState state = initialDriveState(drives_, workingDirectory());
    write(state);
  } catch (...) {
    ::rmdir(stateDirectory_.c_str());
    throw;
  }
  if (::setenv(stateVariable, stateFile_.c_str(), 1) != 0) {
    // Saved first, as unlink and rmdir may overwrite errno.
    const int error = errno;
    ::unlink(stateFile_.c_str());
    ::rmdir(stateDirectory_.c_str());
    throw DriveError(std::string("drive session: cannot set KVDOS_STATE: ") + std::strerror(error));
  }
}

DriveSession::~DriveSession() {
  held_.fd.close();
  // A session that joined leaves the file and the variable to their owner.
  if (!owner_) return;
  // The directory is private to this session: whatever a writer left in it (a
  // temporary from an interrupted write) goes with it.
  {
    hostio::Directory dir(stateDirectory_);
    while (const char* entry = dir.next()) {
      const std::string name = entry;
      if (name != "." && name != "..") ::unlink(hostio::pathIn(stateDirectory_, name).c_str());
    }
  }
  ::rmdir(stateDirectory_.c_str());
  if (previousVariable_) {
    ::setenv(stateVariable, previousVariable_->c_str(), 1);
  } else {
    ::unsetenv(stateVariable);
  }
}

// A failed stat is not reported here: it leads to readState, as does a changed identity.
void DriveSession::reload() {
  struct stat info {};
  if (held_.fd.valid() && ::stat(stateFile_.c_str(), &info) == 0 &&
      identityOf(info) == held_.identity) {
    return;
  }
  readState();
}

// Both members are replaced only after reading and checking succeed, so a throw leaves the
// previous state in force.
void DriveSession::readState() {
  KeptFile kept;
  DriveState state = readDriveStateFile(stateFile_, &kept);
  check(state);  // a refused state closes kept as it goes
  held_ = std::move(kept);
  state_ = std::move(state);
}

void DriveSession::setCurrentDrive(char drive) {
  KV_EXPECTS(drives_.has(drive));
  DriveState state = state_;
  state.current = drive;
  write(state);
}

void DriveSession::setDirectory(char drive, std::vector<pc::Bytes> names) {
  KV_EXPECTS(drives_.has(drive));
  drive = drives_.physical(drive);
  DriveState state = state_;
  if (names.empty()) {
    state.directories.erase(drive);
  } else {
    state.directories[drive] = std::move(names);
  }
  write(state);
}

void DriveSession::check(const DriveState& state) const {
  if (!drives_.has(state.current)) {
    throw DriveError("drive session state " + stateFile_ + ": current drive " +
                     std::string(1, state.current) + ": is not in the drive map");
  }
}

// The file goes first: if writing it throws, state_ still holds the old state.
void DriveSession::write(const DriveState& state) {
  writeDriveStateFile(stateFile_, state);
  state_ = state;
}

}  // namespace dosfs
