#include "dosfs/DosPathResolve.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

#include "dosfs/DosPath.h"
#include "hostio/Directory.h"
#include "hostio/FileStatus.h"
#include "hostio/Path.h"

namespace dosfs {

namespace {

// errno from a look-up as the outcome of a resolution step: 0 for "absent".
std::uint16_t lookupError(int error) {
  // ENOTDIR, ENAMETOOLONG and ELOOP mean that no such entry can be reached, so they count as
  // absent like ENOENT, and the caller chooses between file and path not found.
  switch (error) {
    case 0:
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 0;
    case EACCES:
    case EPERM:
      return pc::dosError::accessDenied;
    default:
      return pc::dosError::readFault;
  }
}

struct Lookup {
  std::uint16_t error = 0;
  int hostError = 0;
  std::optional<pc::Bytes> name;  // the host spelling, when found
};

Lookup findName(const std::string& directory, const pc::Bytes& name) {
  struct stat info {};
  // Trying the name as written first spares a directory scan and lets an exact match win; lstat
  // also finds a link whose target is missing.
  if (::lstat(hostio::pathIn(directory, name).c_str(), &info) == 0) return {0, 0, name};
  const int exactError = errno;
  if (const auto error = lookupError(exactError); error != 0) return {error, exactError, {}};
  hostio::Directory dir(directory);
  if (!dir.isOpen()) return {lookupError(dir.openError()), dir.openError(), {}};
  Lookup result;
  while (const char* entry = dir.next()) {
    const pc::Bytes candidate = entry;
    if (candidate == "." || candidate == "..") continue;
    // With "DATA" and "Data" on disk, "data" finds "DATA", the smaller in byte order, whatever
    // order the directory lists them in.
    if (sameDosName(candidate, name) && (!result.name || candidate < *result.name)) {
      result.name = candidate;
    }
  }
  // A scan cut short may have missed the match, or a smaller one, so its partial result is
  // dropped.
  if (dir.readError() != 0) result = {pc::dosError::readFault, dir.readError(), {}};
  return result;
}

}  // namespace

ResolvedPath resolveDosPath(const Drives& drives, const DriveState& state, pc::BytesView text) {
  return resolveDosPath(drives, state, text, MountCheck());
}

ResolvedPath resolveDosPath(const Drives& drives, const DriveState& state, pc::BytesView text,
                            const MountCheck& mounts) {
  ResolvedPath result;
  const auto path = parseDosPath(text);
  if (!path) {
    result.error = pc::dosError::pathNotFound;
    return result;
  }
  result.drive = path->drive != 0 ? path->drive : state.current;
  if (!drives.has(result.drive)) {
    result.error = pc::dosError::invalidDrive;
    return result;
  }
  auto fail = [&result](std::uint16_t error, int hostError) {
    result.error = error;
    result.hostError = hostError;
    return result;
  };
  // A mount point without its medium is a bare folder on the disk beneath.
  if (!mounts.ready(drives, result.drive)) return fail(pc::dosError::driveNotReady, 0);
  int hostError = 0;
  const std::string& root = drives.root(result.drive);
  if (!hostio::isDirectory(root, hostError)) {
    return fail(lookupError(hostError) == pc::dosError::readFault && hostError != 0
                    ? pc::dosError::readFault
                    : pc::dosError::driveNotReady,
                hostError);
  }
  if (!path->absolute) result.names = state.directory(drives.physical(result.drive));
  std::string here = drives.hostPath(result.drive, result.names);
  if (!result.names.empty() && !hostio::isDirectory(here, hostError)) {
    const auto error = lookupError(hostError);
    return fail(error != 0 ? error : pc::dosError::pathNotFound, hostError);
  }
  for (std::size_t i = 0; i < path->names.size(); ++i) {
    const pc::Bytes& name = path->names[i];
    if (name == ".") continue;
    if (name == "..") {
      if (result.names.empty()) return fail(pc::dosError::pathNotFound, 0);
      result.names.pop_back();
      here = drives.hostPath(result.drive, result.names);
      continue;
    }
    const Lookup found = findName(here, name);
    if (found.error != 0) return fail(found.error, found.hostError);
    // A missing last name is "file not found", anything missing before it "path not
    // found" (also a name followed by "." or "..", which must be a directory).
    if (!found.name) {
      if (i + 1 != path->names.size()) return fail(pc::dosError::pathNotFound, 0);
      result.names.push_back(name);
      result.hostPath = drives.hostPath(result.drive, result.names);
      return fail(pc::dosError::fileNotFound, 0);
    }
    result.names.push_back(*found.name);
    here = drives.hostPath(result.drive, result.names);
    if (i + 1 < path->names.size() && !hostio::isDirectory(here, hostError)) {
      const auto error = lookupError(hostError);
      return fail(error != 0 ? error : pc::dosError::pathNotFound, hostError);
    }
  }
  result.hostPath = here;
  return result;
}

}  // namespace dosfs
