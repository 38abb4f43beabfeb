#pragma once
// The system-wide drive session a program takes part in: the drive map and the
// shared state (current drive, each drive's current directory).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dosfs/DosPath.h"
#include "dosfs/DosPathResolve.h"
#include "dosfs/DriveSessionState.h"
#include "dosfs/Drives.h"
#include "dosfs/MountCheck.h"
#include "pc/Types.h"

namespace dosfs {

// Joins the session whose state file KVDOS_STATE names, or, when there is none (the
// variable is unset or its file no longer exists), starts one: a fresh private
// directory (mkdtemp, mode 0700) holding the state file (mode 0600), with the state
// taken from the host's working directory, and KVDOS_STATE set in this process's
// environment so that children inherit it. The session that started the file
// removes it and its directory when it ends and puts KVDOS_STATE back as it was.
// A process that a signal may end, with no destructor run, removes stateFile() and
// its directory on that path itself when startedHere() (the host machine's signal
// guard does).
//
// Every change is written to the file at once; reload() reads back what a child
// left there. Invariant: state() is what the file held at the last read or write.
// Several sessions in one process end in reverse order of construction (each puts
// KVDOS_STATE back as it found it).
class DriveSession {
 public:
  // Throws DriveError for a malformed KVDOS_DRIVES, a state file that cannot be read
  // or parsed, a state naming an unmapped current drive, or a private directory
  // that cannot be made. mounts tells whether a mount-point drive holds its medium
  // (the host's mount table; a test's stand-in).
  explicit DriveSession(std::shared_ptr<const MountCheck> mounts = std::make_shared<MountCheck>());
  ~DriveSession();
  DriveSession(const DriveSession&) = delete;
  DriveSession& operator=(const DriveSession&) = delete;

  const Drives& drives() const { return drives_; }
  const DriveState& state() const { return state_; }
  const std::string& stateFile() const { return stateFile_; }
  bool startedHere() const { return owner_; }

  // Throws DriveError as the constructor does. Reads the file only when it is no
  // longer the one read last (another inode, size or time; the one read last is
  // held open, so that its inode cannot be reused by a newer state).
  void reload();
  // Pre: drives().has(drive). Throws DriveError when the file cannot be written.
  void setCurrentDrive(char drive);
  // Pre: drives().has(drive); names exist below its root, in host spelling.
  void setDirectory(char drive, std::vector<pc::Bytes> names);

  // A path on a drive that is not ready (ready()) is driveNotReady.
  ResolvedPath resolve(pc::BytesView dosPath) const {
    return resolveDosPath(drives_, state_, dosPath, *mounts_);
  }
  // Whether the drive can be used now: asked right before a write, a deletion or a
  // listing that follows its resolution, since a medium may go in between (while a
  // question waits, or a file is copied). Pre: drives().has(drive).
  bool ready(char drive) const { return mounts_->ready(drives_, drive); }
  // Host path of drive's current directory. Pre: drives().has(drive).
  std::string hostDirectory(char drive) const { return drives_.hostPath(drive, directory(drive)); }
  std::string currentHostDirectory() const { return hostDirectory(state_.current); }
  // "C:\KV\DATA". Pre: drives().has(drive).
  pc::Bytes dosDirectory(char drive) const { return dosPathText(drive, directory(drive)); }
  // Names of drive's current directory below its root (shared by the two floppy
  // letters when only one is mapped). Pre: drives().has(drive).
  const std::vector<pc::Bytes>& directory(char drive) const {
    return state_.directory(drives_.physical(drive));
  }

 private:
  void start();
  void check(const DriveState& state) const;
  void write(const DriveState& state);
  void readState();

  Drives drives_;
  std::shared_ptr<const MountCheck> mounts_;
  DriveState state_;
  std::string stateFile_;
  std::string stateDirectory_;  // set when this session made the file
  bool owner_ = false;
  std::optional<std::string> previousVariable_;  // KVDOS_STATE before start()
  KeptFile held_;                                // the state file as read last
};

}  // namespace dosfs
