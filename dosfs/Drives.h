#pragma once
// The drive map: which host directory stands for which DOS drive, and how much the
// floppy drives hold.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pc/Types.h"

namespace dosfs {

// What a 1.44 MB floppy holds: the bytes of all its files together.
constexpr std::uint64_t floppyCapacity = 1457664;

// Where a host path lies in the DOS view.
struct DriveLocation {
  char drive = 0;
  std::vector<pc::Bytes> names;  // below the drive's root, host spelling
};

class Drives {
 public:
  // The map as KVDOS_DRIVES gives it (checked as a program starts on it:
  // drivesFromEnvironment). Throws DriveError naming the faulty entry. A map with exactly one of A:
  // and B: has the other as the same drive, as a PC with one floppy drive has. An entry "L@=DIR"
  // maps a drive that is the medium mounted at DIR (mountPoint).
  static Drives parse(const std::string& map);
  // The map entry of one drive: "A=/srv/floppy", or "A@=/media/floppy" for the
  // mount point of a medium.
  static std::string entry(char drive, const std::string& root, bool mountPoint);

  bool has(char drive) const { return roots_.count(drive) != 0; }
  // The drive whose current directory drive shares: the mapped floppy for the other
  // floppy letter, else drive itself.
  char physical(char drive) const { return drive == sharedFloppy_ ? mappedFloppy_ : drive; }
  // Throws DriveError naming the first mapped directory that is not a directory.
  void requireDirectories() const;
  // Pre: has(drive). An absolute, normalised host path without trailing slash
  // (except "/" itself); symbolic links resolved where the directory exists.
  const std::string& root(char drive) const { return roots_.at(drive); }
  std::vector<char> letters() const;

  // Host path of names below drive's root. Pre: has(drive).
  std::string hostPath(char drive, const std::vector<pc::Bytes>& names) const;

  // The drive whose root holds hostPath (the longest root wins) and the rest of the
  // path; nullopt when no root holds it or a name there cannot be written in DOS
  // (it holds a backslash or a control character). Pre: hostPath absolute, normal.
  std::optional<DriveLocation> locate(const std::string& hostPath) const;

  // The most the drive's files may hold together: A: and B: are floppies; nullopt
  // for a drive without limit.
  std::optional<std::uint64_t> capacity(char drive) const;
  // Whether the drive stands for removable media (the floppies), whose writes are
  // read back to be sure of them.
  bool removable(char drive) const { return drive == 'A' || drive == 'B'; }
  // Whether the drive is the medium mounted at its root, so that it is ready only
  // while a file system is mounted there (MountCheck::ready).
  bool mountPoint(char drive) const { return mountPoints_.count(physical(drive)) != 0; }
  // Bytes of all regular files below the drive's root (links hold none), leaving out
  // the temporaries of moves that died; nullopt when the tree cannot be read to the
  // end. Pre: has(drive).
  std::optional<std::uint64_t> usedBytes(char drive) const;

 private:
  std::map<char, std::string> roots_;
  std::set<char> mountPoints_;
  char sharedFloppy_ = 0;  // the floppy letter that is not mapped itself, or 0
  char mappedFloppy_ = 0;  // the floppy letter it stands for
};

}  // namespace dosfs
