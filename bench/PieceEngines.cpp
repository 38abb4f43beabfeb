// How a large file's pieces are deflated, one thread, over 12 MiB of BBS message
// text and of text and random bytes in turns of 4 KiB: the archiver's pieces
// (libdeflate, joined into one stream), the zlib pieces each primed with the 32 KiB
// before them that it used before, and libdeflate and zlib (zip's level 6) on the
// whole file. CPU time a byte, and the deflated size against zlib's whole-file
// size (counter size_vs_zlib).
//
//   bench_piece_engines [--benchmark_repetitions=N]

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/DataSetContent.h"
#include "pkzip/FileDeflater.h"
#include "pkzip/PieceDeflater.h"

namespace {

namespace fs = std::filesystem;

// 12 MiB in pieces of 256 KiB makes exactly 48, so the last piece is full-sized too.
constexpr std::size_t fileSize = 12u << 20;
constexpr std::size_t pieceSize = 256u << 10;

// One input kept twice: the pkzip classes are given the path, the zlib runs the bytes in memory.
// zlibWhole is the size report divides by.
struct Sample {
  std::string path;
  std::string bytes;
  std::size_t zlibWhole = 0;
};

// Sums the raw deflate sizes (window bits -15, no header or checksum) of the pieces; each
// overwrites the previous one's output. A piece as long as the input makes one pass that goes
// straight to Z_FINISH, the unsplit case.
std::size_t zlibPieces(const std::string& bytes, std::size_t piece, bool primed) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // Each piece gets a single deflate call, so its whole output must fit here. The 16 extra bytes
  // leave room for the empty stored block a sync flush appends.
  std::vector<unsigned char> out(deflateBound(&z, piece) + 16);
  std::size_t total = 0;
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t offset = 0; offset < bytes.size(); offset += piece) {
    const std::size_t length = std::min(piece, bytes.size() - offset);
    const bool last = offset + length == bytes.size();
    deflateReset(&z);
    if (primed && offset > 0) {
      // The reset has dropped the earlier window, so the dictionary is set again for each piece.
      // 32768 bytes is as far back as deflate can refer; the second 256 KiB piece starts at 262144
      // and gets all of it.
      const std::size_t before = std::min<std::size_t>(offset, 32768);
      deflateSetDictionary(&z, in + offset - before, static_cast<uInt>(before));
    }
    z.next_in = const_cast<unsigned char*>(in + offset);
    z.avail_in = static_cast<uInt>(length);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // Only the last piece carries the final-block mark. A sync flush ends the others on a byte
    // boundary, so their sizes add up to that of one joined stream.
    deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    total += out.size() - z.avail_out;
  }
  deflateEnd(&z);
  return total;
}

// The first call builds both inputs, later ones reuse them. The benchmarks call this before their
// timed loop, so the building is not measured.
Sample& sample(int kind) {
  static std::vector<Sample> samples = [] {
    const fs::path folder =
        fs::temp_directory_path() / ("kv-bench-pieces-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::vector<Sample> made(2);
    for (int k = 0; k < 2; ++k) {
      bench::Random random(11, static_cast<std::uint64_t>(k));
      std::string& bytes = made[k].bytes;
      while (bytes.size() < fileSize) {
        bytes += bench::textFile(random, bench::TextKind::Message, 4096);
        if (k == 1) {
          // 512 words of 8 bytes are 4096 random bytes, as many as are asked of textFile for each
          // turn.
          for (int i = 0; i < 512; ++i) {
            const std::uint64_t word = random.next();
            bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
          }
        }
      }
      // The last turn can overshoot fileSize. The cut comes before the file is written and
      // zlibWhole measured, so all three describe the same data.
      bytes.resize(fileSize);
      made[k].path = (folder / ("F" + std::to_string(k) + ".DAT")).string();
      std::ofstream(made[k].path, std::ios::binary) << bytes;
      made[k].zlibWhole = zlibPieces(bytes, bytes.size(), false);
    }
    // atexit takes a plain function, so the lambda captures nothing and builds the folder's name
    // again; the two expressions must stay alike.
    std::atexit([] {
      fs::remove_all(fs::temp_directory_path() / ("kv-bench-pieces-" + std::to_string(::getpid())));
    });
    return made;
  }();
  return samples[static_cast<std::size_t>(kind)];
}

void report(benchmark::State& state, const Sample& data, std::size_t size) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.bytes.size()));
  // Below 1 is smaller than zlib's unsplit output; ZlibWhole repeats the reference call and so
  // gives 1.
  state.counters["size_vs_zlib"] = static_cast<double>(size) / static_cast<double>(data.zlibWhole);
  state.SetLabel(state.range(0) == 0 ? "text" : "text and random bytes");
}

void ArchiverPieces(benchmark::State& state) {
  const Sample& data = sample(static_cast<int>(state.range(0)));
  pkzip::FileDeflater whole(6);
  pkzip::PieceDeflater pieces(whole.compressor());
  std::size_t size = 0;
  for (auto _ : state) {
    size = 0;
    for (std::size_t offset = 0; offset < data.bytes.size(); offset += pieceSize) {
      // The last piece, at offset 12320768, reaches the end exactly and is passed with length 0
      // instead of a byte count.
      const bool last = offset + pieceSize >= data.bytes.size();
      size += pieces.pack(data.path, offset, last ? 0 : pieceSize, last).deflated.size();
    }
  }
  report(state, data, size);
}

void ZlibPiecesPrimed(benchmark::State& state) {
  const Sample& data = sample(static_cast<int>(state.range(0)));
  std::size_t size = 0;
  // Setting up and freeing the z_stream happens inside zlibPieces and is timed, once for the 48
  // pieces; ArchiverPieces builds its objects before the loop.
  for (auto _ : state) size = zlibPieces(data.bytes, pieceSize, true);
  report(state, data, size);
}

void LibdeflateWhole(benchmark::State& state) {
  const Sample& data = sample(static_cast<int>(state.range(0)));
  pkzip::FileDeflater whole(6);
  std::size_t size = 0;
  for (auto _ : state) size = whole.pack(data.path).bytes.size();
  report(state, data, size);
}

void ZlibWhole(benchmark::State& state) {
  const Sample& data = sample(static_cast<int>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) size = zlibPieces(data.bytes, data.bytes.size(), false);
  report(state, data, size);
}

// The argument picks the sample and its label: 0 is text, 1 text and random bytes in turns.
BENCHMARK(ArchiverPieces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibPiecesPrimed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(LibdeflateWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ZlibWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
