/*
 * Turns the drive state into its text form and back, and moves that text to and from disk. Reading
 * runs from an opened descriptor through checks on the file itself to a bounded read and a strict
 * parser; writing formats the state, fills a temporary file and renames it over the old one.
 * Failures surface as DriveError: the parser reports a line number, and the file reader puts the
 * path in front. The formatter does not check names, so a state to be written must hold names and
 * drive letters that the parser accepts, or the file cannot be read back.
 */
#include "dosfs/DriveSessionState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "dosfs/DriveError.h"
#include "hostio/Fd.h"
#include "hostio/ReadWrite.h"

namespace dosfs {

namespace {

constexpr pc::BytesView header = "kvdos-drive-session 1";

// A backslash would split a name in two and a line feed would end its line, while "..", "." or a
// slash would change which host directory the joined path leads to.
bool validName(pc::BytesView name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

bool validDrive(pc::BytesView text) {
  return text.size() == 1 && text[0] >= 'A' && text[0] <= 'Z';
}

[[noreturn]] void fault(std::size_t line, const std::string& what) {
  throw DriveError("line " + std::to_string(line) + ": " + what);
}

std::string systemError(int error) {
  return std::strerror(error);
}

}  // namespace

// The shared empty vector gives drives without an entry something to refer to. A reference into
// the map stays good only while that drive's entry exists.
const std::vector<pc::Bytes>& DriveState::directory(char drive) const {
  static const std::vector<pc::Bytes> root;
  const auto it = directories.find(drive);
  return it == directories.end() ? root : it->second;
}

// Names KV and DATA on C give "dir C \KV\DATA". The map keeps the letters sorted, so equal states
// give equal text.
pc::Bytes formatDriveState(const DriveState& state) {
  pc::Bytes text = pc::Bytes(header) + "\ncurrent " + state.current + "\n";
  for (const auto& [drive, names] : state.directories) {
    text += "dir ";
    text += drive;
    text += ' ';
    // The loop below writes a backslash before each name and so nothing for a root, which still
    // needs its one backslash to be parsed.
    if (names.empty()) text += '\\';
    for (const pc::Bytes& name : names) text += '\\' + name;
    text += '\n';
  }
  return text;
}

DriveState parseDriveState(pc::BytesView text) {
  DriveState state;
  bool haveCurrent = false;
  std::set<char> seen;
  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const auto end = text.find('\n');
    if (end == pc::BytesView::npos) fault(lineNumber, "unterminated line");
    const pc::BytesView line = text.substr(0, end);
    // line stays valid after this: both are views of the caller's bytes, and only the start of
    // text moves.
    text.remove_prefix(end + 1);
    if (lineNumber == 1) {
      if (line != header) fault(1, "not a drive session state (bad header)");
      continue;
    }
    if (line.starts_with("current ")) {
      const pc::BytesView drive = line.substr(8);
      if (haveCurrent) fault(lineNumber, "current drive given twice");
      if (!validDrive(drive)) fault(lineNumber, "bad current drive");
      state.current = drive[0];
      haveCurrent = true;
    } else if (line.starts_with("dir ")) {
      // The length test comes first because it guards the indexes after it; 7 is the length of the
      // shortest entry, "dir A \".
      if (line.size() < 7 || !validDrive(line.substr(4, 1)) || line[5] != ' ' || line[6] != '\\') {
        fault(lineNumber, "bad directory line");
      }
      const char drive = line[4];
      if (!seen.insert(drive).second) fault(lineNumber, "directory of one drive given twice");
      std::vector<pc::Bytes> names;
      pc::BytesView rest = line.substr(7);
      while (!rest.empty()) {
        const auto slash = rest.find('\\');
        const pc::BytesView name = rest.substr(0, slash);
        if (!validName(name)) fault(lineNumber, "bad directory name");
        names.emplace_back(name);
        // After the last name there is no further backslash and rest becomes empty, which ends the
        // loop. A trailing one, as in "\KV\", also leaves rest empty, so the next line refuses it
        // by looking at slash; a doubled one yields an empty name, which validName refuses.
        rest = slash == pc::BytesView::npos ? pc::BytesView{} : rest.substr(slash + 1);
        if (slash != pc::BytesView::npos && rest.empty()) fault(lineNumber, "bad directory name");
      }
      state.directories[drive] = std::move(names);
    } else {
      fault(lineNumber, "unknown entry");
    }
  }
  if (lineNumber == 0) fault(1, "empty file");
  if (!haveCurrent) fault(lineNumber, "no current drive");
  return state;
}

DriveState readDriveStateFile(const std::string& path, KeptFile* kept) {
  auto refuse = [&path](const std::string& why) -> DriveError {
    return DriveError("drive session state " + path + ": " + why);
  };
  // O_NONBLOCK: a FIFO named here must not hang the open; it is refused below.
  hostio::Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) throw refuse(systemError(errno));
  struct stat info {};
  const char* problem = nullptr;
  // The checks use the open descriptor, not the path, so they hold for the very file that is read
  // below even if the path is replaced meanwhile. info means nothing unless fstat succeeded, hence
  // the chain.
  if (::fstat(fd.get(), &info) != 0) {
    problem = "cannot be examined";
  } else if (!S_ISREG(info.st_mode)) {
    problem = "is not a regular file";
  } else if (info.st_uid != ::geteuid()) {
    problem = "belongs to another user";
  } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    problem = "can be written by other users";
  }
  if (problem != nullptr) throw refuse(problem);
  // One byte more than the bound tells a file that is too long from one that fits.
  pc::Bytes text(maxDriveStateBytes + 1, '\0');
  int error = 0;
  text.resize(hostio::readUpTo(fd.get(), text.data(), text.size(), error));
  if (error != 0) throw refuse(systemError(error));
  if (text.size() > maxDriveStateBytes) {
    throw refuse("is longer than " + std::to_string(maxDriveStateBytes / 1024) +
                 " KiB, so it is no drive session state");
  }
  try {
    DriveState state = parseDriveState(text);
    // Done only after the parse succeeded, so a refused file leaves the caller's earlier
    // descriptor and identity in place. The identity was taken before the read, so it never
    // describes a later version than the bytes parsed.
    if (kept != nullptr) *kept = KeptFile{std::move(fd), identityOf(info)};
    return state;
  } catch (const DriveError& parseError) {
    throw refuse(parseError.what());
  }
}

void writeDriveStateFile(const std::string& path, const DriveState& state) {
  const auto slash = path.rfind('/');
  // The temporary must share path's directory, because a rename cannot cross file systems:
  // "/run/x/state" gives "/run/x/state.XXXXXX". A path without a slash puts it in the working
  // directory.
  std::string temporary =
      (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "state.XXXXXX";
  // mkstemp creates the file with mode 0600; the rename keeps it.
  hostio::Fd fd(::mkostemp(temporary.data(), O_CLOEXEC));
  if (!fd.valid()) throw DriveError("drive session state " + path + ": " + systemError(errno));
  const pc::Bytes text = formatDriveState(state);
  int error = hostio::writeAll(fd.get(), text.data(), text.size());
  // No fsync: the file lives only as long as the session that made it, which a crash
  // ends anyway; the rename alone keeps readers from ever seeing half a state.
  if (const int closeError = fd.close(); error == 0) error = closeError;
  // Renaming only after a clean write and close keeps a truncated text from replacing a good
  // state.
  if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    // Reports the saved code, since the unlink may have changed errno.
    throw DriveError("drive session state " + path + ": " + systemError(error));
  }
}

}  // namespace dosfs
