#pragma once
// A file of no name for the archiver's work that outgrows its memory: gone with
// its descriptor, whatever ends the run.

#include <functional>
#include <string>

#include "hostio/Fd.h"

namespace pkzip {

// Opens a file of no name in directory, as open with O_TMPFILE does: its descriptor,
// or -1 with errno set where the file system cannot (a test's stands for one).
using OpenUnnamed = std::function<int(const std::string& directory)>;

// A file of no name in directory, open to read and write: made so where the file
// system can, else made as an archive temporary and unlinked at once. Invalid,
// with error set to the errno, when it cannot be made. openUnnamed: when given,
// used instead of the host's open.
hostio::Fd unnamedFile(const std::string& directory, int& error,
                       const OpenUnnamed& openUnnamed = {});

}  // namespace pkzip
