#pragma once
// The contents of the benchmark data sets: BBS-style text, fixed-length record
// files, base64 text and already-compressed files, all from a seeded generator
// of our own (the standard distributions differ between libraries), so a seed
// gives the same bytes on every machine.

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

// splitmix64: small, fast and fully specified.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  // A generator of its own for one file, so each file's bytes depend only on the
  // seed and the file's number.
  Random(std::uint64_t seed, std::uint64_t stream)
      : state_(seed ^ (stream * 0xD1B54A32D192ED03ull)) {
    next();
  }
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [low, high].
  std::uint64_t between(std::uint64_t low, std::uint64_t high) {
    return low + next() % (high - low + 1);
  }
  // In [0, count), small values much more often than large ones, as words are.
  std::size_t skewed(std::size_t count) {
    const std::uint64_t a = next() % count;
    const std::uint64_t b = next() % count;
    return static_cast<std::size_t>(a * b / count);
  }

 private:
  std::uint64_t state_;
};

enum class TextKind { Message, Log, Menu, Config };

// A DOS text file (CR LF line ends) of the kind, size bytes long.
std::string textFile(Random& random, TextKind kind, std::size_t size);

// A file of fixed-length records (user, file-area or message-header records):
// names, dates, counters as little-endian binary and space-padded fields.
std::string recordFile(Random& random, std::size_t size);

// Random bytes as base64 text in lines of 76 characters, size bytes long.
std::string base64File(Random& random, std::size_t size);

// An already-compressed file of about size bytes: either a gzip file of generated
// text or bytes with no redundancy at all (as an encrypted or media file has).
std::string compressedFile(Random& random, std::size_t size, bool gzipped);

// The size deflate at level 6 makes of bytes (libdeflate), for sizing a data set
// by the archive it gives.
std::size_t deflatedSize(const std::string& bytes);

}  // namespace bench
