#pragma once
// Deflates the files to pack on the machine's cores while the archive is written,
// handing their data over in the order they are written, with a bounded window of
// work in memory, on a thread for each core as far as the memory budget allows. A
// small file is deflated whole (libdeflate) and handed over whole; a large one is
// deflated in pieces on many cores at once (PieceDeflater, with the same
// compressor) and handed over piece by piece, so that no file is ever held whole.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pkzip/FileDeflater.h"
#include "pkzip/PieceDeflater.h"

namespace pkzip {

class DeflatePipeline {
 public:
  // The files in the order they are written, taken as the work reaches them: each
  // one's host path and listed size; false when there is none (or the list cannot
  // be read: the files it still owes are then handed over unread).
  using FileSource = std::function<bool(std::string& path, std::uint64_t& size)>;
  // Whether the source's next call answers at once, for a source that may have to
  // wait for its next file: the work then takes ahead only the files the source has
  // ready, and a thread that finds none waits for them, without holding up the
  // writer, until sourceChanged().
  using SourceReady = std::function<bool()>;
  // files: how many the source gives; bytes: their listed sizes together; or, with
  // a ready, at most so many: the source may end sooner (an update keeping some as
  // they were), and a large file then goes in pieces whatever the others' sizes.
  // level: libdeflate's. heldElsewhere: the bytes the run holds besides the
  // pipeline's work, which the window gives way to. reading: how large files' pieces
  // are read.
  DeflatePipeline(FileSource source, std::uint64_t files, std::uint64_t bytes, int level,
                  std::uint64_t heldElsewhere, const PieceReading& reading = {},
                  SourceReady ready = {});
  ~DeflatePipeline();
  DeflatePipeline(const DeflatePipeline&) = delete;
  DeflatePipeline& operator=(const DeflatePipeline&) = delete;

  // The next file: all of it in data, or streamed: then its pieces follow (and the
  // writer stores it from the file itself when deflating did not make it smaller).
  struct Next {
    bool streamed = false;
    PackedData data;
  };
  Next nextFile();
  // The next piece of a streamed file; its last one has last set.
  PackedPiece nextPiece();
  // Tells the threads waiting for a source that was not ready to ask it again.
  void sourceChanged();
  // hook: called on the writer's side whenever the next file or piece is not ready
  // yet and the writer is about to wait for it.
  void whenWaiting(std::function<void()> hook);

 private:
  struct Unit {
    std::vector<std::string> paths;  // whole files; else the one file of the piece
    std::size_t count = 1;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    std::uint64_t pieces = 0;  // of its file; 0 when it is the whole file
    bool last = false;
  };
  struct Slot {
    Unit unit;
    bool done = false;
    std::uint64_t reserved = 0;
    std::vector<PackedData> batch;
    PackedPiece piece;
  };

  struct Deflaters;
  void work();
  // Takes the next unit and its slot (sequence), once the window has room for it;
  // nothing when there is no more work.
  std::optional<Unit> claimUnit(std::uint64_t& sequence);
  // Deflates the slot's unit into it, its reserved bytes set to what it holds.
  void deflateUnit(Deflaters& deflaters, Slot& slot);
  void settleUnit(std::uint64_t sequence, Slot done);
  bool moreUnits();
  bool piecesOf(std::uint64_t size) const;  // else deflated whole
  // The next unit's extent (no paths yet): from the files taken ahead.
  Unit peekUnit();
  void takeAhead();
  static std::uint64_t costOf(const Unit& unit);
  Slot takeSlot();

  struct Listed {
    std::string path;  // empty: the list could not be read
    std::uint64_t size = 0;
  };
  FileSource source_;
  std::uint64_t files_;
  std::uint64_t listed_ = 0;  // the files taken from the source
  std::deque<Listed> ahead_;  // taken, their units not all handed out
  int level_;
  PieceReading reading_;
  std::uint64_t window_;  // the most the units handed out may hold
  std::uint64_t total_ = 0;
  SourceReady sourceReady_;
  unsigned threads_ = 1;

  std::mutex mutex_;
  std::condition_variable room_;   // workers wait for budget
  std::condition_variable ready_;  // the writer waits for the next slot
  bool stopping_ = false;
  std::uint64_t nextFile_ = 0;   // the file whose units are handed out next: ahead_'s first
  std::uint64_t nextPiece_ = 0;  // and its next piece
  std::deque<Slot> slots_;
  std::uint64_t firstSlot_ = 0;  // the sequence number of slots_.front()
  std::uint64_t reserved_ = 0;
  unsigned waitingForRoom_ = 0;    // workers waiting for budget
  std::vector<PackedData> batch_;  // the writer's side: files taken but not handed over
  std::size_t batchAt_ = 0;
  std::optional<PackedPiece> pending_;  // a streamed file's first piece, taken early
  std::function<void()> waiting_;
  std::vector<std::jthread> workers_;  // last: joined before the rest goes
};

}  // namespace pkzip
