// Writes the benchmark data sets, the same bytes for the same seed:
//   bench_datasets bbs DIR         a BBS installation of about 18 MB: DIR is the main
//                                  directory, with DATA, LOGS, MENU, MISC and MSGS;
//                                  2,000 text files of 0.5-8 KB and record files of
//                                  1, 3 and 5 MB
//   bench_datasets floppies DIR    a smaller installation in the same style whose six
//                                  archives fill the three 1.44 MB disks to --fill
//                                  percent (default 90): MAIN on disk 1; DATA, LOGS,
//                                  MENU and MISC on disk 2; MSGS on disk 3
//   bench_datasets base64 DIR      26 MB of base64 text in 13 files
//   bench_datasets compressed DIR  about 20 MB of already-compressed files
//   bench_datasets mixed DIR       --size MB (default 1024) in about 27,000 files a GB:
//                                  a third text, a third half text and half random
//                                  bytes, a third random bytes, 2-56 KB each, and one
//                                  file in 2,000 of 8-24 MB
//   bench_datasets many DIR        --count N (default 100,000) text files of 100-2,000
//                                  bytes
// Options: --seed N (default 1), --fill PERCENT, --size MB, --count N. DIR must be
// absent or empty.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/DataSetContent.h"

namespace {

namespace fs = std::filesystem;
using bench::Random;
using bench::TextKind;

constexpr std::uint64_t floppyCapacity = 1457664;

struct Options {
  std::string set;
  fs::path directory;
  std::uint64_t seed = 1;
  double fill = 0.90;
  std::uint64_t sizeMb = 1024;
  std::uint64_t count = 100000;
};

// Writes files and keeps the totals, and the estimated archive size: each entry's
// deflated data plus its local and central headers, plus the archive's end record.
class Writer {
 public:
  Writer(fs::path root, std::uint64_t seed) : root_(std::move(root)), seed_(seed) {}

  Random randomFor(const std::string& name) {
    std::uint64_t stream = 0;
    for (const char c : name) stream = stream * 131 + static_cast<unsigned char>(c);
    return Random(seed_, stream);
  }
  void write(const std::string& subdirectory, const std::string& name, const std::string& bytes,
             bool estimate) {
    const fs::path directory = subdirectory.empty() ? root_ : root_ / subdirectory;
    fs::create_directories(directory);
    std::ofstream out(directory / name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + (directory / name).string());
    ++files_;
    bytes_ += bytes.size();
    if (estimate) archive_ += entryCost(name, bytes);
  }
  static std::uint64_t entryCost(const std::string& name, const std::string& bytes) {
    return bench::deflatedSize(bytes) + 30 + 46 + 2 * name.size();
  }
  // Starts the estimate of a new archive.
  void newArchive() { archive_ = 22; }
  std::uint64_t archive() const { return archive_; }
  std::uint64_t files() const { return files_; }
  std::uint64_t bytes() const { return bytes_; }

 private:
  fs::path root_;
  std::uint64_t seed_;
  std::uint64_t files_ = 0;
  std::uint64_t bytes_ = 0;
  std::uint64_t archive_ = 0;
};

struct Area {
  std::string directory;  // "" for the main directory
  const char* archive;
  const char* prefix;  // of the text files' names
  const char* extension;
  TextKind kind;
  int textFiles;           // in the full installation
  const char* recordName;  // or nullptr
  std::size_t recordSize;  // in the full installation
  double diskShare;        // of its disk, in the floppy installation
};

// 2,000 text files in all, and the three record files.
const std::vector<Area> areas = {
    {"", "MAIN", "DOC", ".TXT", TextKind::Config, 150, nullptr, 0, 1.0},
    {"DATA", "DATA", "LST", ".DAT", TextKind::Config, 250, "USERS.DAT", 1 << 20, 0.4},
    {"LOGS", "LOGS", "LOG", ".LOG", TextKind::Log, 300, nullptr, 0, 0.2},
    {"MENU", "MENU", "MNU", ".ANS", TextKind::Menu, 300, nullptr, 0, 0.2},
    {"MISC", "MISC", "TXT", ".TXT", TextKind::Message, 200, "FILES.DAT", 3 << 20, 0.2},
    {"MSGS", "MSGS", "MSG", ".TXT", TextKind::Message, 800, "MSGHDR.DAT", 5 << 20, 1.0},
};

std::string textName(const Area& area, int number) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%05d%s", area.prefix, number, area.extension);
  return name;
}

std::string text(Writer& writer, const Area& area, int number) {
  const std::string name = textName(area, number);
  Random random = writer.randomFor(area.directory + "/" + name);
  return bench::textFile(random, area.kind, random.between(512, 8192));
}

std::string records(Writer& writer, const Area& area, std::size_t size) {
  Random random = writer.randomFor(area.directory + "/" + area.recordName);
  return bench::recordFile(random, size);
}

void fullInstallation(Writer& writer) {
  for (const Area& area : areas) {
    for (int number = 1; number <= area.textFiles; ++number) {
      writer.write(area.directory, textName(area, number), text(writer, area, number), false);
    }
    if (area.recordName != nullptr) {
      writer.write(area.directory, area.recordName, records(writer, area, area.recordSize), false);
    }
  }
}

// Each area's archive is filled to its share of its disk: its record file (made
// smaller so that it takes at most a third of the share), then text files while
// the next one still fits.
void floppyInstallation(Writer& writer, double fill) {
  for (const Area& area : areas) {
    const auto target = static_cast<std::uint64_t>(floppyCapacity * fill * area.diskShare);
    writer.newArchive();
    if (area.recordName != nullptr) {
      std::size_t size = area.recordSize;
      std::uint64_t cost = Writer::entryCost(area.recordName, records(writer, area, size));
      if (cost > target / 3) {
        size = static_cast<std::size_t>(static_cast<double>(size) * (target / 3) / cost);
      }
      writer.write(area.directory, area.recordName, records(writer, area, size), true);
    }
    for (int number = 1;; ++number) {
      const std::string name = textName(area, number);
      const std::string bytes = text(writer, area, number);
      if (writer.archive() + Writer::entryCost(name, bytes) > target) break;
      writer.write(area.directory, name, bytes, true);
    }
    std::printf("%s.ZIP: about %llu bytes (%.1f%% of its disk share)\n", area.archive,
                static_cast<unsigned long long>(writer.archive()),
                100.0 * static_cast<double>(writer.archive()) /
                    (static_cast<double>(floppyCapacity) * area.diskShare));
  }
}

void base64Set(Writer& writer) {
  constexpr std::uint64_t total = 26ull << 20;
  constexpr int count = 13;
  std::uint64_t written = 0;
  for (int number = 1; number <= count; ++number) {
    char name[16];
    std::snprintf(name, sizeof name, "ATTACH%02d.B64", number);
    Random random = writer.randomFor(name);
    // Sizes between 1.5 and 2.5 MB, the last one making up the total.
    const std::uint64_t size =
        number == count ? total - written : random.between(3u << 19, 5u << 19);
    writer.write("", name, bench::base64File(random, size), false);
    written += size;
  }
}

void compressedSet(Writer& writer) {
  for (int number = 1; number <= 20; ++number) {
    const bool gzipped = number % 2 == 1;
    char name[16];
    std::snprintf(name, sizeof name, "FILE%04d.%s", number, gzipped ? "GZ" : "BIN");
    Random random = writer.randomFor(name);
    const std::size_t size = random.between(200u << 10, 1800u << 10);
    writer.write("", name, bench::compressedFile(random, size, gzipped), false);
  }
}

std::string randomBytes(Random& random, std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t word = random.next();
    for (std::size_t k = 0; k < 8 && i + k < size; ++k) {
      bytes[i + k] = static_cast<char>(word >> (8 * k));
    }
  }
  return bytes;
}

// Text and random bytes in turns of 4 KB.
std::string halfCompressible(Random& random, std::size_t size) {
  constexpr std::size_t turn = 4096;
  std::string bytes;
  bytes.reserve(size + turn);
  for (bool text = true; bytes.size() < size; text = !text) {
    bytes += text ? bench::textFile(random, TextKind::Message, turn) : randomBytes(random, turn);
  }
  bytes.resize(size);
  return bytes;
}

void mixedSet(Writer& writer, std::uint64_t total) {
  for (int number = 1; writer.bytes() < total; ++number) {
    char name[20];
    std::snprintf(name, sizeof name, "F%06d.DAT", number);
    Random random = writer.randomFor(name);
    const std::size_t size = number % 2000 == 0 ? random.between(8u << 20, 24u << 20)
                                                : random.between(2u << 10, 56u << 10);
    const int kind = number % 3;
    writer.write("", name,
                 kind == 0   ? bench::textFile(random, TextKind::Message, size)
                 : kind == 1 ? halfCompressible(random, size)
                             : randomBytes(random, size),
                 false);
  }
}

void manySet(Writer& writer, std::uint64_t count) {
  for (std::uint64_t number = 1; number <= count; ++number) {
    char name[20];
    std::snprintf(name, sizeof name, "M%07llu.TXT", static_cast<unsigned long long>(number));
    Random random = writer.randomFor(name);
    writer.write("", name, bench::textFile(random, TextKind::Message, random.between(100, 2000)),
                 false);
  }
}

int usage() {
  std::fputs(
      "Usage: bench_datasets bbs|floppies|base64|compressed|mixed|many DIR [--seed N]\n"
      "       [--fill PERCENT] [--size MB] [--count N]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--seed" || arg == "--fill" || arg == "--size" || arg == "--count") &&
        i + 1 < argc) {
      char* end = nullptr;
      const char* value = argv[++i];
      if (arg == "--seed") {
        options.seed = std::strtoull(value, &end, 10);
      } else if (arg == "--size") {
        options.sizeMb = std::strtoull(value, &end, 10);
      } else if (arg == "--count") {
        options.count = std::strtoull(value, &end, 10);
      } else {
        options.fill = std::strtod(value, &end) / 100.0;
      }
      if (end == value || *end != '\0') return usage();
    } else if (arg == "--help") {
      usage();
      return 0;
    } else if (!arg.empty() && arg[0] == '-') {
      return usage();
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2 || options.fill <= 0 || options.fill > 1) return usage();
  options.set = positional[0];
  options.directory = positional[1];
  const std::map<std::string, std::function<void(Writer&)>> sets = {
      {"bbs", fullInstallation},
      {"floppies", [&](Writer& writer) { floppyInstallation(writer, options.fill); }},
      {"base64", base64Set},
      {"compressed", compressedSet},
      {"mixed", [&](Writer& writer) { mixedSet(writer, options.sizeMb << 20); }},
      {"many", [&](Writer& writer) { manySet(writer, options.count); }},
  };
  const auto set = sets.find(options.set);
  if (set == sets.end()) return usage();
  std::error_code error;
  if (fs::exists(options.directory) && !fs::is_empty(options.directory, error)) {
    std::fprintf(stderr, "bench_datasets: %s is not empty\n", options.directory.c_str());
    return 1;
  }
  try {
    Writer writer(options.directory, options.seed);
    set->second(writer);
    std::printf("%s: %llu files, %llu bytes\n", options.directory.c_str(),
                static_cast<unsigned long long>(writer.files()),
                static_cast<unsigned long long>(writer.bytes()));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "bench_datasets: %s\n", failure.what());
    return 1;
  }
  return 0;
}
