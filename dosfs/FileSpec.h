#pragma once
// Which files a DEL or MOVE argument such as "*.*", "A:*.ZIP" or "KV\MAIN.ZIP" takes.

#include <string>
#include <vector>

#include "dosfs/DriveSession.h"
#include "pc/Types.h"

namespace dosfs {

struct FileSelection {
  // The directory the files are in; its error is that of the directory part (or
  // pathNotFound when it is no directory, accessDenied when its entries cannot be
  // read or it cannot be searched).
  dosfs::ResolvedPath directory;
  std::vector<std::string> names;  // matching regular files, host names, sorted
  bool everything = false;         // the whole directory was asked for ("*.*")
};

// The last name of spec is the pattern; a spec naming a directory, or ending in a
// separator or a bare drive ("A:"), asks for every file in it. Only files are taken:
// regular files and links to them, no directories, no move temporaries.
FileSelection selectFiles(const dosfs::DriveSession& session, pc::BytesView spec);

}  // namespace dosfs
