/*
 * Lists the entries of an existing archive and adds new ones, each writer opening an entry,
 * passing its data through writeAll and closing it. Packed and copied data goes in raw, so its
 * size and checksum must be supplied at the close; streamed data is deflated and measured by
 * minizip. OldEntry carries what readEntries found over to copyEntry, including the position to
 * return to. A writer that returns false may leave its entry unfinished in the archive.
 */
#include "pkzip/ArchiveEntries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <memory>

#include "pkzip/ReadOnlyFile.h"

namespace pkzip {

namespace {

constexpr uLong madeOnUnix = (3u << 8) | 63;  // host 3 (Unix), version 6.3
constexpr uLong utf8Name = 1u << 11;
constexpr uLong dataDescriptor = 1u << 3;
// A 32-bit size field holding this very value means that the size is in the ZIP64 block, so a size
// equal to it needs ZIP64 too.
constexpr ZPOS64_T zip64Limit = 0xFFFFFFFFu;
constexpr short zip64Extra = 0x0001;

// The name is flagged as UTF-8 when it is not plain ASCII but valid UTF-8;
// otherwise it stands as code page 437, as DOS names do.
uLong nameFlag(const std::string& name) {
  bool ascii = true;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    // The lead byte gives the length of the sequence. C3 A9 is a valid pair and earns the flag; a
    // lone 82, é in code page 437, fits no pattern and ends the test with 0.
    const std::size_t length = c < 0x80         ? 1
                               : (c >> 5) == 6  ? 2
                               : (c >> 4) == 14 ? 3
                               : (c >> 3) == 30 ? 4
                                                : 0;
    if (length == 0 || i + length > name.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(name[i + k]) & 0xC0) != 0x80) return 0;
    }
    ascii = ascii && length == 1;
    i += length;
  }
  return ascii ? 0 : utf8Name;
}

// The file's time as DOS keeps it (local time, two-second steps, 1980 to 2107).
uLong dosTime(std::time_t when) {
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
    return (1u << 21) | (1u << 16);  // 1 January 1980
  }
  // The year has seven bits, so 127, that is 2107, is the highest it can hold.
  const int year = std::min(local.tm_year - 80, 127);
  // 15 March 2024, 14:30:45 packs as year 44, month 3, day 15, hour 14, minute 30 and 22
  // two-second steps: 0x586F73D6, which reads back as 14:30:44.
  return (static_cast<uLong>(year) << 25) | (static_cast<uLong>(local.tm_mon + 1) << 21) |
         (static_cast<uLong>(local.tm_mday) << 16) | (static_cast<uLong>(local.tm_hour) << 11) |
         (static_cast<uLong>(local.tm_min) << 5) | (static_cast<uLong>(local.tm_sec) >> 1);
}

zip_fileinfo fileInfo(std::time_t modified, mode_t mode) {
  zip_fileinfo info{};
  info.dosDate = dosTime(modified);
  // The upper half holds the Unix mode, which readers look for there when the entry names Unix as
  // its host. The lower half, the DOS attributes, stays 0.
  info.external_fa = static_cast<uLong>(mode & 0xFFFF) << 16;
  return info;
}

bool open(zipFile archive, const std::string& name, const zip_fileinfo& info, int method, int level,
          bool raw, bool zip64, uLong madeBy, uLong flags, const std::vector<char>& localExtra = {},
          const std::vector<char>& centralExtra = {}, const std::string& comment = {}) {
  // Negative window bits select deflate data without a zlib header, as ZIP needs. With raw set,
  // minizip takes the bytes as they come and level has no effect.
  return zipOpenNewFileInZip4_64(
             archive, name.c_str(), &info, localExtra.empty() ? nullptr : localExtra.data(),
             static_cast<uInt>(localExtra.size()),
             centralExtra.empty() ? nullptr : centralExtra.data(),
             static_cast<uInt>(centralExtra.size()), comment.empty() ? nullptr : comment.c_str(),
             method, level, raw ? 1 : 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
             madeBy, flags, zip64 ? 1 : 0) == ZIP_OK;
}

// Writes bytes in pieces that fit minizip's unsigned length.
bool writeAll(zipFile archive, const void* bytes, std::size_t size) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  while (size > 0) {
    // A size of 3 GiB goes out as three pieces of 1 GiB, each well within 32 bits.
    const auto n = static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30));
    if (zipWriteInFileInZip(archive, at, n) != ZIP_OK) return false;
    at += n;
    size -= n;
  }
  return true;
}

// An extra field without its ZIP64 block, which minizip writes itself as needed.
std::vector<char> withoutZip64(std::vector<char> extra) {
  int size = static_cast<int>(extra.size());
  // The block is cut out in place and size is lowered to match; if that fails, the field is kept
  // whole.
  if (size > 0 && zipRemoveExtraInfoBlock(extra.data(), &size, zip64Extra) == ZIP_OK) {
    extra.resize(static_cast<std::size_t>(size));
  }
  return extra;
}

}  // namespace

bool readEntries(unzFile archive, std::vector<OldEntry>& entries) {
  for (int at = unzGoToFirstFile(archive); at != UNZ_END_OF_LIST_OF_FILE;
       at = unzGoToNextFile(archive)) {
    if (at != UNZ_OK) return false;
    OldEntry entry;
    // The first call fetches only the lengths, so that the strings can be sized for the second,
    // which fills them.
    if (unzGetCurrentFileInfo64(archive, &entry.info, nullptr, 0, nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
      return false;
    }
    entry.name.resize(entry.info.size_filename);
    entry.extra.resize(entry.info.size_file_extra);
    entry.comment.resize(entry.info.size_file_comment);
    if (unzGetCurrentFileInfo64(archive, &entry.info, entry.name.data(),
                                static_cast<uLong>(entry.name.size()), entry.extra.data(),
                                static_cast<uLong>(entry.extra.size()), entry.comment.data(),
                                static_cast<uLong>(entry.comment.size())) != UNZ_OK ||
        unzGetFilePos64(archive, &entry.position) != UNZ_OK) {
      return false;
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

bool writePacked(zipFile archive, const std::string& name, const PackedData& data) {
  // The size given here is the unpacked one, since minizip sees only packed bytes and cannot work
  // it out. The chain stops at the first step that fails.
  return open(archive, name, fileInfo(data.modified, data.mode), data.stored ? 0 : Z_DEFLATED, 0,
              true, data.size >= zip64Limit, madeOnUnix, nameFlag(name)) &&
         writeAll(archive, data.bytes.data(), data.bytes.size()) &&
         zipCloseFileInZipRaw64(archive, data.size, data.crc) == ZIP_OK;
}

bool copyEntry(unzFile from, const OldEntry& entry, zipFile archive) {
  int method = 0;
  int level = 0;
  // A copy, because unzGoToFilePos64 wants a pointer it could write through and entry is const.
  unz64_file_pos position = entry.position;
  // The final 1 opens the entry raw, so the reads below return its packed bytes.
  if (unzGoToFilePos64(from, &position) != UNZ_OK ||
      unzOpenCurrentFile2(from, &method, &level, 1) != UNZ_OK) {
    return false;
  }
  // Without a buffer the call returns the length of the field; a negative error counts as no
  // field. The local field is read separately because it may differ from the central one.
  std::vector<char> localExtra(
      static_cast<std::size_t>(std::max(0, unzGetLocalExtrafield(from, nullptr, 0))));
  if (!localExtra.empty()) {
    unzGetLocalExtrafield(from, localExtra.data(), static_cast<unsigned>(localExtra.size()));
  }
  zip_fileinfo info{};
  info.dosDate = entry.info.dosDate;
  info.internal_fa = entry.info.internal_fa;
  info.external_fa = entry.info.external_fa;
  const bool zip64 =
      entry.info.uncompressed_size >= zip64Limit || entry.info.compressed_size >= zip64Limit;
  // The descriptor flag is dropped because sizes and checksum go into the header and no descriptor
  // follows the data. Keeping the old version field keeps the host by which external_fa is read.
  bool done = open(archive, entry.name, info, static_cast<int>(entry.info.compression_method), 0,
                   true, zip64, entry.info.version, entry.info.flag & ~dataDescriptor,
                   withoutZip64(localExtra), withoutZip64(entry.extra), entry.comment);
  std::vector<char> buffer(1 << 16);
  for (int got = 0;
       done && (got = unzReadCurrentFile(from, buffer.data(),
                                         static_cast<unsigned>(buffer.size()))) != 0;) {
    // A negative count is a read error and ends the loop with done false; 0 is the normal end.
    done = got > 0 && writeAll(archive, buffer.data(), static_cast<std::size_t>(got));
  }
  unzCloseCurrentFile(from);
  return done &&
         zipCloseFileInZipRaw64(archive, entry.info.uncompressed_size, entry.info.crc) == ZIP_OK;
}

bool writeStreamed(zipFile archive, const std::string& name, const std::string& hostPath,
                   int level) {
  const ReadOnlyFile file(hostPath);
  struct stat info {};
  // The open descriptor is examined, not the path, so the answer is about the very file that is
  // read. Directories and pipes are turned away before an entry is begun.
  if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  // ZIP64 headers only where the size needs them (a file that grows past 4 GiB
  // while it is read fails to pack).
  const bool zip64 = static_cast<std::uint64_t>(info.st_size) >= zip64Limit;
  if (!open(archive, name, fileInfo(info.st_mtime, info.st_mode), Z_DEFLATED, level, false, zip64,
            madeOnUnix, nameFlag(name))) {
    return false;
  }
  std::vector<char> buffer(1 << 20);
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer.data(), buffer.size());
    // A signal may interrupt the read before any data came, and then it is simply tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!writeAll(archive, buffer.data(), static_cast<std::size_t>(got))) return false;
  }
  return zipCloseFileInZip(archive) == ZIP_OK;
}

}  // namespace pkzip
