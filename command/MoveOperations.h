#pragma once
// The calls a move makes where a medium can fail it, and the tell of the steps that
// decide what a crash leaves: the system's own calls and no tell, unless a test
// replaces them. The command context holds them for MOVE.

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "hostio/ReadWrite.h"

namespace command {

enum class DurableStep { CopyFlushed, Renamed, DirectoryFlushed, SourceRemoved };

struct MoveOperations {
  // The reads and writes of the copy and of its read back; a test's may fail with
  // EINTR, as a signal arriving there would.
  hostio::Transfers transfers;
  // Closes the copy; a test's may fail as a medium that writes late can. Result and
  // errno as close(2).
  int (*close)(int copy) = ::close;
  // Sets the copy's permission bits; a test's may refuse them as a file system can.
  // Result and errno as fchmod(2).
  int (*chmod)(int copy, mode_t mode) = ::fchmod;
  // When set, called with the copy's open descriptor after the copy is flushed and
  // before it is read back, so a test can damage what reached the medium.
  void (*tamper)(int copy) = nullptr;
  // When set, told of each step that decides what a crash leaves, right after it
  // succeeded: a copy flushed (with its target's path), a copy renamed to its
  // target, a directory flushed, a source removed. A test can check their order, or
  // end the process at any one of them.
  void (*trace)(DurableStep step, const std::string& path) = nullptr;
};

}  // namespace command
