#pragma once
// Locked temporaries: hidden files a run writes before they take another file's
// name (a move's copy, a new archive). The run writing one holds a lock (flock) on
// it for as long as it writes, so one that anyone else can lock was left by a run
// that died: it holds no one's data and the next run in that directory removes it.
// Each kind names its files by its own rule; this holds what they share.

#include <functional>
#include <string>
#include <string_view>

namespace dosfs {

// How one kind of temporary is named.
struct TemporaryNames {
  // Whether a host name is one of these temporaries.
  bool (*isOne)(std::string_view name);
  // A fresh name with random letters, tried until one is free.
  std::string (*fresh)();
};

// Random letters or digits as temporaries' names take them: count of them, from
// alphabet.
std::string randomLetters(std::size_t count, std::string_view alphabet);

// Called with a new temporary's path right after it is created and before it is
// locked, the moment in which another run's sweep may remove it (a test's).
using TemporaryCreated = std::function<void(const std::string& path)>;

// Creates a new temporary named by names in directory (mode 0600) and locks it.
// Result: its open descriptor with path set to it, or -1 with errno set. The lock
// lasts until the descriptor is closed. created: when given, told of each file made.
int createLockedTemporary(const std::string& directory, const TemporaryNames& names,
                          std::string& path, const TemporaryCreated& created = {});

enum class TemporaryState {
  notOne,  // path names no regular file (any more)
  stale,   // a regular file no live run holds
  live,    // a regular file a run holds locked
};

// The lock state of the file at path, whatever its name.
TemporaryState lockStateOf(const std::string& path);

// Removes the stale temporaries named by names in directory; one still being
// written is left alone. Quietly does nothing when the directory cannot be read.
void removeStaleTemporaries(const std::string& directory, const TemporaryNames& names);

}  // namespace dosfs
