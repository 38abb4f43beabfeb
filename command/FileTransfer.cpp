#include "command/FileTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "dosfs/MoveTemporary.h"
#include "hostio/Attributes.h"
#include "hostio/Fd.h"
#include "hostio/Path.h"
#include "hostio/ReadWrite.h"

namespace command {

namespace {

MoveOutcome writeOutcome(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return MoveOutcome::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
      return MoveOutcome::WriteRefused;
    default:
      return MoveOutcome::WriteFailed;
  }
}

void traced(const MoveOperations& operations, DurableStep step, const std::string& path) {
  if (operations.trace != nullptr) operations.trace(step, path);
}

// Gives the copy the source's permission bits and times. Result: 0 or the errno
// that fails the move; a refusal is no failure where attributes are optional.
int copyAttributes(int out, const struct stat& info, bool optional,
                   const MoveOperations& operations) {
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  const auto chmod = operations.chmod;
  const auto failed = [optional](int result) {
    return result != 0 && !(optional && hostio::attributesRefused(errno));
  };
  if (failed(chmod(out, info.st_mode & 0777)) || failed(::futimens(out, times))) return errno;
  return 0;
}

// Copies source's bytes, mode and times into the open file out and flushes it.
MoveResult copyInto(int in, int out, const struct stat& info, bool optionalAttributes,
                    const MoveOperations& operations) {
  char buffer[64 * 1024];
  for (;;) {
    int error = 0;
    const std::size_t got =
        hostio::readUpTo(in, buffer, sizeof buffer, error, operations.transfers);
    if (error != 0) return {MoveOutcome::ReadFailed, error};
    if (got == 0) break;
    if (const int failed = hostio::writeAll(out, buffer, got, operations.transfers); failed != 0) {
      return {writeOutcome(failed), failed};
    }
  }
  if (const int error = copyAttributes(out, info, optionalAttributes, operations); error != 0) {
    return {writeOutcome(error), error};
  }
  if (::fsync(out) != 0) return {writeOutcome(errno), errno};
  return {};
}

// Reads the flushed copy back from the medium, not from the page cache, and compares
// it with the source, byte for byte and in length.
MoveResult compareWithSource(int in, int out, const hostio::Transfers& calls) {
  // Clean pages are dropped: what is read next comes from the medium.
  ::posix_fadvise(out, 0, 0, POSIX_FADV_DONTNEED);
  constexpr std::size_t block = 64 * 1024;
  std::vector<char> original(block), copy(block);
  for (std::uint64_t offset = 0;; offset += block) {
    int error = 0;
    const std::size_t want = hostio::readAt(in, original.data(), block, offset, error, calls);
    if (error != 0) return {MoveOutcome::ReadFailed, error};
    const std::size_t got = hostio::readAt(out, copy.data(), block, offset, error, calls);
    if (error != 0) return {MoveOutcome::WriteFailed, error};
    if (got != want || std::memcmp(original.data(), copy.data(), got) != 0) {
      return {MoveOutcome::CopyDiffers, 0};
    }
    if (got < block) return {};
  }
}

// Reads the flushed copy back through a descriptor of its own, opened after the
// flush: some FAT drivers answer reads of a small file through the descriptor that
// wrote it with zeros or errors, while a fresh one reads what reached the disk. The
// name must still lead to the copy written.
MoveResult readBackAndCompare(int in, int out, const std::string& temporary,
                              const hostio::Transfers& calls) {
  const hostio::Fd back(::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (back.get() < 0) return {MoveOutcome::WriteFailed, errno};
  struct stat written {
  }, reopened{};
  if (::fstat(out, &written) != 0 || ::fstat(back.get(), &reopened) != 0) {
    return {MoveOutcome::WriteFailed, errno};
  }
  if (written.st_dev != reopened.st_dev || written.st_ino != reopened.st_ino) {
    return {MoveOutcome::CopyDiffers, 0};
  }
  return compareWithSource(in, back.get(), calls);
}

MoveResult copyAcross(const std::string& source, const struct stat& info, const std::string& target,
                      ReadBack readBack, bool optionalAttributes,
                      const MoveOperations& operations) {
  const hostio::Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return {MoveOutcome::ReadFailed, errno};
  const std::string directory = hostio::parentOf(target);
  std::string temporary;
  // The temporary stays locked until it is complete and closed, so that no other
  // move's sweep takes it for debris while it is written.
  hostio::Fd out(dosfs::createMoveTemporary(directory, temporary));
  if (out.get() < 0) return {writeOutcome(errno), errno};
  MoveResult result = copyInto(in.get(), out.get(), info, optionalAttributes, operations);
  if (result.outcome == MoveOutcome::Moved) traced(operations, DurableStep::CopyFlushed, target);
  if (result.outcome == MoveOutcome::Moved && readBack == ReadBack::Yes) {
    if (operations.tamper != nullptr) operations.tamper(out.get());
    result = readBackAndCompare(in.get(), out.get(), temporary, operations.transfers);
  }
  // The copy is closed before it takes the target's name: a close that reports a
  // failed write must not have replaced a file already there. Without its lock the
  // temporary could be swept by a concurrent move in the moment before the rename;
  // the rename then fails and the source stays.
  if (result.outcome == MoveOutcome::Moved) {
    if (const int error = out.close(operations.close); error != 0) {
      result = {writeOutcome(error), error};
    }
  }
  if (result.outcome == MoveOutcome::Moved && ::rename(temporary.c_str(), target.c_str()) != 0) {
    result = {writeOutcome(errno), errno};
  }
  if (result.outcome != MoveOutcome::Moved) {
    ::unlink(temporary.c_str());
    return result;
  }
  traced(operations, DurableStep::Renamed, target);
  return {};
}

}  // namespace

bool flushDirectory(const std::string& directory, const MoveOperations& operations) {
  if (const int error = hostio::syncDirectory(directory.c_str()); error != 0) {
    errno = error;
    return false;
  }
  traced(operations, DurableStep::DirectoryFlushed, directory);
  return true;
}

MoveResult placeFile(char sourceDrive, const std::string& source, dosfs::DriveSpace& targetSpace,
                     const std::string& target, ReadBack readBack, bool& copied,
                     const MoveOperations& operations) {
  copied = false;
  struct stat info {
  }, entry{};
  if (::stat(source.c_str(), &info) != 0 || ::lstat(source.c_str(), &entry) != 0) {
    return {MoveOutcome::ReadFailed, errno};
  }
  // A link is followed: its file's data moves, so it is copied even within a drive
  // (renamed, a relative link could name something else, or nothing).
  if (sourceDrive == targetSpace.drive() && !S_ISLNK(entry.st_mode)) {
    if (::rename(source.c_str(), target.c_str()) == 0) return {};
    if (errno != EXDEV) return {writeOutcome(errno), errno};
  }
  targetSpace.sweepOnce(hostio::parentOf(target));
  // A link at the target is replaced, not written through, and holds no bytes.
  struct stat existing {};
  const std::uint64_t replacing =
      (::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
          ? static_cast<std::uint64_t>(existing.st_size)
          : 0;
  const auto size = static_cast<std::uint64_t>(info.st_size);
  if (!targetSpace.fits(size, replacing)) return {MoveOutcome::DiskFull, 0};
  const bool floppy = targetSpace.drives().removable(targetSpace.drive());
  const MoveResult result = copyAcross(source, info, target, readBack, floppy, operations);
  if (result.outcome != MoveOutcome::Moved) return result;
  targetSpace.added(size, replacing);
  copied = true;
  return {};
}

MoveResult removeSource(const std::string& source, const MoveOperations& operations) {
  if (::unlink(source.c_str()) != 0) return {MoveOutcome::SourceKept, errno};
  traced(operations, DurableStep::SourceRemoved, source);
  return {};
}

MoveResult moveFile(char sourceDrive, const std::string& source, dosfs::DriveSpace& targetSpace,
                    const std::string& target, ReadBack readBack,
                    const MoveOperations& operations) {
  bool copied = false;
  const MoveResult placed =
      placeFile(sourceDrive, source, targetSpace, target, readBack, copied, operations);
  if (placed.outcome != MoveOutcome::Moved || !copied) return placed;
  // Until the copy's name is on disk the source must stay.
  if (!flushDirectory(hostio::parentOf(target), operations)) {
    return {MoveOutcome::SourceKept, errno};
  }
  const MoveResult removed = removeSource(source, operations);
  if (removed.outcome == MoveOutcome::Moved) flushDirectory(hostio::parentOf(source), operations);
  return removed;
}

}  // namespace command
