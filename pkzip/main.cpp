// The archiver stand-in: "pkzip NAME.ZIP" packs every file of the current directory
// into that archive, adding to it when it exists. Exit status 0 when every file was
// packed; 1 when a file could not be read (the rest is packed), nothing was packed,
// or the archive could not be written.

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "cli/InfoOptions.h"
#include "dosexec/Arguments.h"
#include "dosfs/DiskFault.h"
#include "dosfs/DosPath.h"
#include "dosfs/DriveError.h"
#include "dosfs/DriveSession.h"
#include "hostio/FileStatus.h"
#include "hostio/QuietTerminal.h"
#include "pkzip/PackList.h"
#include "pkzip/Report.h"
#include "pkzip/ZipPacker.h"

namespace {

constexpr const char* usage = "Usage: pkzip NAME.ZIP  (packs every file of the current directory)";

void error(const std::string& text) {
  std::fflush(stdout);
  pkzip::writeLines(stderr, text);
}

void reportUnread(const std::vector<pkzip::UnreadFile>& unread) {
  for (const pkzip::UnreadFile& file : unread) {
    error("  cannot read " + file.name + ": " + file.problem + " - not packed");
  }
}

void reportDuplicates(pkzip::RecordSorter& duplicates) {
  pkzip::RecordSorter::Merged byName = duplicates.sorted();
  std::string record;
  while (byName.next(record)) {
    const pkzip::Duplicate name = pkzip::decodeDuplicate(record);
    error("  " + name.name + " was in the archive " + std::to_string(name.count) +
          " times: " + (name.replaced ? "every copy replaced" : "the newest copy kept"));
  }
}

// The archive a name on the command line gives (".ZIP" added when it has no
// extension): nothing, with the reason written, when it cannot be made there.
std::optional<dosfs::ResolvedPath> archiveNamed(dosfs::DriveSession& session,
                                                const pc::Bytes& spec) {
  pc::Bytes name = spec;
  const auto lastName = name.find_last_of("\\/:");
  if (name.find('.', lastName == pc::Bytes::npos ? 0 : lastName + 1) == pc::Bytes::npos) {
    name += ".ZIP";
  }
  dosfs::ResolvedPath archive = session.resolve(name);
  if (archive.error == pc::dosError::accessDenied) {
    error("Cannot make " + name + ": Access denied");
    return std::nullopt;
  }
  if (archive.error == pc::dosError::driveNotReady) {
    error(dosfs::notReadyMessage(archive.drive, dosfs::DiskAccess::Writing) + " - " + name +
          " not written");
    return std::nullopt;
  }
  if (!archive.placeable() || archive.names.empty()) {
    error("Cannot make " + name + ": no such directory or drive");
    return std::nullopt;
  }
  struct stat info {};
  if (archive.found() && (::stat(archive.hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))) {
    error("Cannot make " + name + ": it is not a file");
    return std::nullopt;
  }
  return archive;
}

// The lines that follow the files' own of a packing that wrote the archive, or had
// nothing to write; its exit status.
int reportPacked(pkzip::PackResult& result, const pkzip::PackList& list, const pc::Bytes& where,
                 const pc::Bytes& archiveText) {
  result.unread.insert(result.unread.end(), list.unread.begin(), list.unread.end());
  std::sort(result.unread.begin(), result.unread.end(),
            [](const pkzip::UnreadFile& a, const pkzip::UnreadFile& b) { return a.name < b.name; });
  reportDuplicates(result.duplicates);
  reportUnread(result.unread);
  if (result.packed.count() == 0) {
    error("Nothing packed: no file of " + where + " could be read - " + archiveText +
          " not written");
    return 1;
  }
  std::string summary = archiveText + ": " +
                        pkzip::counted(result.packed.count(), "file", "files") + " packed from " +
                        where;
  if (!result.unread.empty()) {
    summary += ", " + pkzip::counted(result.unread.size(), "file", "files") + " not read";
  }
  summary += ", " + pkzip::counted(result.entries, "entry", "entries") + " in all";
  pkzip::writeLines(stdout, summary);
  return result.unread.empty() ? 0 : 1;
}

int pack(dosfs::DriveSession& session, const pc::Bytes& spec) {
  const std::optional<dosfs::ResolvedPath> archive = archiveNamed(session, spec);
  if (!archive) return 1;
  const char drive = session.state().current;
  if (!session.ready(drive)) {
    error(dosfs::notReadyMessage(drive, dosfs::DiskAccess::Reading) + " - nothing packed");
    return 1;
  }
  const std::string directory = session.currentHostDirectory();
  const pc::Bytes where = session.dosDirectory(drive);
  const pc::Bytes archiveText = dosfs::dosPathText(archive->drive, archive->names);
  // A directory that cannot be listed would look empty.
  if (const int denied = hostio::directoryAccessError(directory, true); denied != 0) {
    error((denied == EACCES || denied == EPERM ? std::string("Access denied")
                                               : std::string(std::strerror(denied))) +
          ": cannot read " + where + " - " + archiveText + " not written");
    return 1;
  }
  pkzip::PackList list = pkzip::packList(directory, archive->hostPath, archive->names.back());
  if (list.files.count() == 0 && list.unread.empty()) {
    error("Nothing to pack: " + where + " holds no files");
    return 1;
  }
  if (!session.ready(archive->drive)) {
    error(dosfs::notReadyMessage(archive->drive, dosfs::DiskAccess::Writing) + " - " + archiveText +
          " not written");
    return 1;
  }
  // Each file's line is written as soon as the file is in the archive.
  pkzip::ProgressLines progress(stdout);
  pkzip::PackResult result = pkzip::packFiles(session.drives(), archive->drive, archive->hostPath,
                                              directory, list.files, &progress);
  if (!result.ok) {
    if (result.diskFull) {
      error(std::string("Disk full on ") + archive->drive + ": - " + archiveText + " not written");
    } else {
      error(archiveText + " not written: " + result.problem);
    }
    return 1;
  }
  return reportPacked(result, list, where, archiveText);
}

}  // namespace

int main(int argc, char** argv) {
  // The archiver reads no key: keys typed while it packs stay unread and unseen for
  // whoever reads next. The terminal's settings go back on every way out.
  const hostio::QuietTerminal terminal{STDIN_FILENO};
  if (const auto status = cli::answerInfoOption(
          argc, argv, "pkzip",
          "Usage: pkzip NAME.ZIP\n"
          "The archiver stand-in: packs every file of the current directory (a link\n"
          "to a file with that file's data; not its subdirectories, not the archive\n"
          "itself) into NAME.ZIP, adding to the archive when it exists. Exit status 1\n"
          "when a file could not be read (the rest is packed), nothing was packed, or\n"
          "the archive could not be written.\n")) {
    return *status;
  }
  // Buffers of a megabyte or more come from and go back to the system at once, so
  // that the memory of a large file's data is not kept for the rest of the run. The
  // smaller ones (a small file, a piece of a large one and what they deflate to) are
  // kept, up to 8 MiB at the top of a thread's heap, instead of going back after
  // each file only to be faulted in again for the next: measured, 4 % of the CPU
  // that packing a gigabyte of files takes, for no more memory at its peak.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 8 << 20);
  pc::Bytes tail = dosexec::joinArguments(argc, argv);
  const std::vector<pc::Bytes> words = dosexec::splitWords(tail);
  if (!words.empty() && words[0].starts_with('-')) {
    error("pkzip: unknown option " + words[0]);
    error(usage);
    return 1;
  }
  if (words.size() != 1) {
    error(usage);
    return 1;
  }
  try {
    dosfs::DriveSession session;
    return pack(session, words[0]);
  } catch (const dosfs::DriveError& failure) {
    error(std::string("pkzip: ") + failure.what());
    return 1;
  }
}
