// The archiver stand-in: "pkzip NAME.ZIP" packs every regular file of the current
// directory into that archive, adding to it when it exists.

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "cli/InfoOptions.h"
#include "dosexec/Arguments.h"
#include "dosfs/DosPath.h"
#include "dosfs/DriveError.h"
#include "dosfs/DriveSession.h"
#include "dosfs/RegularFiles.h"
#include "pkzip/ZipPacker.h"

namespace {

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The regular files of directory, sorted, without the archive itself.
std::vector<std::string> filesToPack(const std::string& directory, const std::string& archivePath,
                                     const std::string& archiveName) {
  struct stat archive {};
  const bool archiveExists = ::stat(archivePath.c_str(), &archive) == 0;
  const bool archiveHere = archivePath == directory + "/" + archiveName ||
                           (directory == "/" && archivePath == "/" + archiveName);
  std::vector<std::string> names = dosfs::regularFiles(directory);
  std::erase_if(names, [&](const std::string& name) {
    struct stat info {};
    if (::lstat(dosfs::pathIn(directory, name).c_str(), &info) != 0) return true;
    return (archiveExists && sameFile(info, archive)) ||
           (archiveHere && dosfs::sameDosName(name, archiveName));
  });
  return names;
}

int percentSaved(const pkzip::PackedFile& file) {
  if (file.size == 0 || file.packedSize >= file.size) return 0;
  return static_cast<int>((100 * (file.size - file.packedSize) + file.size / 2) / file.size);
}

int pack(dosfs::DriveSession& session, const pc::Bytes& spec) {
  pc::Bytes name = spec;
  const auto lastName = name.find_last_of("\\/:");
  if (name.find('.', lastName == pc::Bytes::npos ? 0 : lastName + 1) == pc::Bytes::npos) {
    name += ".ZIP";
  }
  const dosfs::ResolvedPath archive = session.resolve(name);
  if (!archive.placeable() || archive.names.empty()) {
    std::fprintf(stderr, "Cannot make %s: no such directory or drive\n", name.c_str());
    return 1;
  }
  struct stat info {};
  if (archive.found() && (::stat(archive.hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))) {
    std::fprintf(stderr, "Cannot make %s: it is not a file\n", name.c_str());
    return 1;
  }
  const char drive = session.state().current;
  const std::string directory = session.currentHostDirectory();
  const pc::Bytes where = session.dosDirectory(drive);
  const std::vector<std::string> files =
      filesToPack(directory, archive.hostPath, archive.names.back());
  if (files.empty()) {
    std::fprintf(stderr, "Nothing to pack: %s holds no files\n", where.c_str());
    return 1;
  }
  const pc::Bytes archiveText = dosfs::dosPathText(archive.drive, archive.names);
  const pkzip::PackResult result =
      pkzip::packFiles(session.drives(), archive.drive, archive.hostPath, directory, files);
  if (!result.ok) {
    if (result.diskFull) {
      std::fprintf(stderr, "Disk full on %c: - %s not written\n", archive.drive,
                   archiveText.c_str());
    } else {
      std::fprintf(stderr, "%s not written: %s\n", archiveText.c_str(), result.problem.c_str());
    }
    return 1;
  }
  for (const pkzip::PackedFile& file : result.files) {
    std::printf("  %s %s: %llu -> %llu bytes (%d%% saved)\n",
                file.replaced ? "updating" : "packing ", file.name.c_str(),
                static_cast<unsigned long long>(file.size),
                static_cast<unsigned long long>(file.packedSize), percentSaved(file));
  }
  std::printf("%s: %zu files packed from %s, %llu entries in all\n", archiveText.c_str(),
              result.files.size(), where.c_str(), static_cast<unsigned long long>(result.entries));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = cli::answerInfoOption(
          argc, argv, "pkzip",
          "Usage: pkzip NAME.ZIP\n"
          "The archiver stand-in: packs every regular file of the current directory\n"
          "(not its subdirectories, not the archive itself) into NAME.ZIP, adding to\n"
          "the archive when it exists.\n")) {
    return *status;
  }
  pc::Bytes tail = dosexec::joinArguments(argc, argv);
  const std::vector<pc::Bytes> words = dosexec::splitWords(tail);
  if (words.size() != 1) {
    std::fputs("Usage: pkzip NAME.ZIP  (packs every file of the current directory)\n", stderr);
    return 1;
  }
  try {
    dosfs::DriveSession session;
    return pack(session, words[0]);
  } catch (const dosfs::DriveError& error) {
    std::fprintf(stderr, "pkzip: %s\n", error.what());
    return 1;
  }
}
