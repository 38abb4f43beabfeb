#pragma once
// ZIP archives written byte by byte for the archiver's tests: stored entries whose
// records a test can damage on purpose, and the readers the tests check archives
// with (libzip in process, unzip as a process).

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ProcessRun.h"

namespace kvtest {

struct FixtureEntry {
  FixtureEntry(std::string entryName, std::string entryData,
               std::uint16_t date = (40u << 9) | (1u << 5) | 1u)  // 1 January 2020
      : name(std::move(entryName)), data(std::move(entryData)), dosDate(date) {}
  std::string name;
  std::string data;
  std::uint16_t dosDate;
  std::uint16_t dosTime = 0;
  std::string centralExtra;          // the central record's extra field, as it is
  std::string localExtra;            // the local header's extra field, as it is
  bool sizesMaxed = false;           // 0xFFFFFFFF sizes (ZIP64 claimed) in the record
  std::uint32_t offsetBias = 0;      // added to the local header's offset
  std::uint32_t compressedBias = 0;  // added to the compressed size
  std::string descriptor;            // a data descriptor after the data, flagged as there
};

inline void putLe(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The archive of the entries, stored, in order, with ZIP64 end records from 65,535
// entries on; a stated entry count of statedCount when it is not negative.
inline std::string storedZip(const std::vector<FixtureEntry>& entries,
                             const std::string& comment = "", long statedCount = -1) {
  std::string archive;
  std::string directory;
  for (const FixtureEntry& entry : entries) {
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const unsigned char*>(entry.data.data()), entry.data.size()));
    const std::uint64_t offset = archive.size();
    putLe(archive, 0x04034b50, 4);
    const std::uint16_t flags = entry.descriptor.empty() ? 0 : 8;
    putLe(archive, 10, 2);
    putLe(archive, flags, 2);
    putLe(archive, 0, 2);
    putLe(archive, entry.dosTime, 2);
    putLe(archive, entry.dosDate, 2);
    putLe(archive, crc, 4);
    putLe(archive, entry.data.size(), 4);
    putLe(archive, entry.data.size(), 4);
    putLe(archive, entry.name.size(), 2);
    putLe(archive, entry.localExtra.size(), 2);
    archive += entry.name + entry.localExtra + entry.data + entry.descriptor;

    putLe(directory, 0x02014b50, 4);
    putLe(directory, (3u << 8) | 30, 2);
    putLe(directory, 10, 2);
    putLe(directory, flags, 2);
    putLe(directory, 0, 2);
    putLe(directory, entry.dosTime, 2);
    putLe(directory, entry.dosDate, 2);
    putLe(directory, crc, 4);
    const std::uint64_t size = entry.sizesMaxed ? 0xFFFFFFFFu : entry.data.size();
    putLe(directory, size + entry.compressedBias, 4);
    putLe(directory, size, 4);
    putLe(directory, entry.name.size(), 2);
    putLe(directory, entry.centralExtra.size(), 2);
    putLe(directory, 0, 2);
    putLe(directory, 0, 2);
    putLe(directory, 0, 2);
    putLe(directory, 0100644u << 16, 4);
    putLe(directory, offset + entry.offsetBias, 4);
    directory += entry.name + entry.centralExtra;
  }
  const std::uint64_t directoryOffset = archive.size();
  archive += directory;
  std::uint64_t count = statedCount >= 0 ? static_cast<std::uint64_t>(statedCount) : entries.size();
  if (count >= 0xFFFF) {  // the ZIP64 end record and its locator hold the count
    const std::uint64_t record = archive.size();
    putLe(archive, 0x06064b50, 4);
    putLe(archive, 44, 8);
    putLe(archive, 45, 2);
    putLe(archive, 45, 2);
    putLe(archive, 0, 4);
    putLe(archive, 0, 4);
    putLe(archive, count, 8);
    putLe(archive, count, 8);
    putLe(archive, directory.size(), 8);
    putLe(archive, directoryOffset, 8);
    putLe(archive, 0x07064b50, 4);
    putLe(archive, 0, 4);
    putLe(archive, record, 8);
    putLe(archive, 1, 4);
    count = 0xFFFF;
  }
  putLe(archive, 0x06054b50, 4);
  putLe(archive, 0, 2);
  putLe(archive, 0, 2);
  putLe(archive, count, 2);
  putLe(archive, count, 2);
  putLe(archive, directory.size(), 4);
  putLe(archive, directoryOffset, 4);
  putLe(archive, comment.size(), 2);
  return archive + comment;
}

// Every entry of an archive in its order, read with libzip: name, compression
// method and contents. A fault is a test failure.
struct ReadEntry {
  std::string name;
  int method = 0;
  std::string bytes;
};

inline std::vector<ReadEntry> readEntries(const std::string& path) {
  std::vector<ReadEntry> entries;
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (archive == nullptr) {
    ADD_FAILURE() << path << " does not open: " << code;
    return entries;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t info;
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &info);
    std::string bytes(info.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (file == nullptr) {
      ADD_FAILURE() << info.name << " does not open";
      continue;
    }
    EXPECT_EQ(zip_fread(file, bytes.data(), bytes.size()), static_cast<zip_int64_t>(info.size));
    zip_fclose(file);
    entries.push_back({info.name, info.comp_method, std::move(bytes)});
  }
  zip_discard(archive);
  return entries;
}

// An archive's entries in their order: name and contents.
inline std::vector<std::pair<std::string, std::string>> entryList(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (ReadEntry& entry : readEntries(path))
    entries.emplace_back(entry.name, std::move(entry.bytes));
  return entries;
}

// An archive's entries: name to (compression method, contents).
inline std::map<std::string, std::pair<int, std::string>> entriesOf(const std::string& path) {
  std::map<std::string, std::pair<int, std::string>> entries;
  for (ReadEntry& entry : readEntries(path)) {
    entries[entry.name] = {entry.method, std::move(entry.bytes)};
  }
  return entries;
}

// Passes unzip's own test of every entry (with the password, when given).
inline void expectUnzipTestPasses(const std::string& path, const std::string& password = "") {
  std::vector<std::string> args{"-t"};
  if (!password.empty()) args.insert(args.end(), {"-P", password});
  args.push_back(path);
  const auto run = runProcess("/usr/bin/unzip", args);
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("No errors detected"), std::string::npos) << run.out;
}

}  // namespace kvtest
