#pragma once
// A FAT disk image mounted through FUSE (fusefat) at a fixed mount point, the way a
// floppy is put into a drive: mount() puts a disk in, taking out the one in before.
// The file system's server is this process's child, told to end (and so to unmount)
// when this process dies, and mounted with auto_unmount so that even a killed server
// leaves no mount behind; the destructor unmounts whatever happened.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace backup::e2e {

// Why FUSE cannot mount here (no /dev/fuse, a tool missing), or empty when it may.
std::string fuseFloppyUnavailable();

class FuseFloppy {
 public:
  explicit FuseFloppy(std::filesystem::path mountPoint);
  ~FuseFloppy();
  FuseFloppy(const FuseFloppy&) = delete;
  FuseFloppy& operator=(const FuseFloppy&) = delete;

  // Unmounts the image in (if any) and mounts image; returns once the mount is there.
  testing::AssertionResult mount(const std::filesystem::path& image);
  // Unmounts and waits until the server has ended, so the image is complete.
  testing::AssertionResult unmount();

 private:
  bool mountListed() const;
  // Waits up to timeoutMs for the server to end; true once it has been reaped.
  bool reapServer(int timeoutMs, int& status);

  std::filesystem::path mountPoint_;
  std::filesystem::path log_;
  pid_t server_ = -1;
};

}  // namespace backup::e2e
