/*
 * Splits a spec into directory and last name, then picks files in one of two ways. A last name
 * without wildcards is resolved whole first, as it may be a directory or a single file; otherwise
 * the directory is resolved and its files are filtered by the pattern. Callers find failure in the
 * directory's error, not in an empty name list.
 */
#include "dosfs/FileSpec.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "dosfs/MoveTemporary.h"
#include "dosfs/RegularFiles.h"
#include "dosfs/Wildcard.h"
#include "hostio/FileStatus.h"

namespace dosfs {

namespace {

// A regular file, or a link to one; never a move's temporary.
bool isDosFile(const std::string& path, const std::string& name) {
  struct stat info {};
  return !isMoveTemporary(name) && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::string> matching(const std::string& directory, pc::BytesView pattern) {
  std::vector<std::string> names = dosFiles(directory);
  std::erase_if(names, [&](const std::string& name) { return !matchesWildcard(pattern, name); });
  return names;
}

}  // namespace

FileSelection selectFiles(const dosfs::DriveSession& session, pc::BytesView spec) {
  FileSelection selection;
  std::size_t split = spec.find_last_of("\\/");
  if (split == pc::BytesView::npos) {
    split = (spec.size() >= 2 && spec[1] == ':') ? 2 : 0;
  } else {
    // The separator stays with the directory: "\X.ZIP" splits into "\" and "X.ZIP", so the root is
    // not lost.
    ++split;
  }
  const pc::BytesView directoryPart = spec.substr(0, split);
  pc::Bytes pattern(spec.substr(split));

  if (!pattern.empty() && !hasWildcard(pattern)) {
    const dosfs::ResolvedPath whole = session.resolve(spec);
    if (whole.found() && hostio::isDirectory(whole.hostPath)) {
      selection.directory = whole;
      pattern.clear();
    } else if (whole.found() || whole.error == pc::dosError::fileNotFound) {
      // A missing file is no error by itself: the result carries the directory's own error, if it
      // has one, and no names.
      selection.directory = session.resolve(directoryPart);
      if (whole.found() && isDosFile(whole.hostPath, whole.names.back())) {
        selection.names.push_back(whole.names.back());
      }
      return selection;
    } else {
      // Other failures, such as a drive that is not ready, are passed on as they are.
      selection.directory = whole;
      return selection;
    }
  } else {
    selection.directory = session.resolve(directoryPart);
  }
  if (selection.directory.found() && !hostio::isDirectory(selection.directory.hostPath)) {
    selection.directory.error = pc::dosError::pathNotFound;
  }
  if (!selection.directory.found()) return selection;
  // A directory whose entries cannot be read would look empty: say it is refused.
  if (const int error = hostio::directoryAccessError(selection.directory.hostPath, true);
      error == EACCES || error == EPERM) {
    selection.directory.error = pc::dosError::accessDenied;
    return selection;
  }
  selection.everything = pattern.empty() || matchesEverything(pattern);
  selection.names = matching(selection.directory.hostPath, pattern.empty() ? "*" : pattern);
  return selection;
}

}  // namespace dosfs
