#pragma once
// A file of no name for the archiver's work that outgrows its memory: gone with
// its descriptor, whatever ends the run.

#include <string>

#include "hostio/Fd.h"

namespace pkzip {

// A file of no name in directory, open to read and write: made so where the file
// system can, else made as an archive temporary and unlinked at once. Invalid,
// with error set to the errno, when it cannot be made.
hostio::Fd unnamedFile(const std::string& directory, int& error);

}  // namespace pkzip
