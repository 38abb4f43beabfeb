/*
 * Reads the text through a one-byte look-ahead: peek() refills the block once it is used up,
 * skip() consumes the byte peek() showed, and both the end-of-text test and the line reader are
 * built on that pair. The caller opens, alternates atEndOfText() with readLine() until the test is
 * true, then closes. A DOS error goes to fail(), which does not return, so the code after each
 * check runs on success alone.
 */
#include "adview/AdFile.h"

#include <algorithm>

#include "adview/AdLine.h"
#include "adview/CriticalErrorNote.h"
#include "adview/Ending.h"

namespace adview {
namespace {

constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;
constexpr std::uint8_t ctrlZ = 0x1A;
const pc::Bytes fileName = "BBS_AD.TXT";

}  // namespace

void AdFile::fail(std::uint16_t dosError, FileStep step) {
  // A critical error noted during the call outranks the DOS result: a noted code of 2 is reported
  // as 152, whatever dosError holds.
  ending_.fail(critical_.errorNumber(dosError), step);
}

void AdFile::open() {
  critical_.forget();
  const pc::FileResult result = dos_.openFile(fileName);
  if (result.error != 0) fail(result.error, FileStep::Open);
  handle_ = result.value;
}

std::optional<std::uint8_t> AdFile::peek(FileStep step) {
  if (position_ == filled_ && !endOfFile_) {
    critical_.forget();
    const pc::FileResult result = dos_.readFile(handle_, block_.data(), blockSize);
    if (result.error != 0) fail(result.error, step);
    readSoFar_ += result.value;
    if (readSoFar_ > maxFileBytes) fail(pc::dosError::badFormat, step);
    position_ = 0;
    filled_ = std::min<std::size_t>(result.value, blockSize);
    // Only a read of zero bytes marks the end. A short block of, say, 40 bytes is used up first
    // and then followed by one more read.
    endOfFile_ = filled_ == 0;
  }
  if (position_ == filled_) return std::nullopt;
  return block_[position_];
}

bool AdFile::atEndOfText() {
  const std::optional<std::uint8_t> next = peek(FileStep::EndOfText);
  return !next || *next == ctrlZ;
}

void AdFile::readLine(AdLine& line) {
  line.clear();
  std::optional<std::uint8_t> next = peek(FileStep::ReadLine);
  while (next && *next != cr && *next != ctrlZ && !line.full()) {
    line.append(*next);
    skip();
    next = peek(FileStep::ReadLine);
  }
  // The rest of the line: up to and including its CR (and an LF right after it),
  // but never past a Ctrl-Z, which stays for the end-of-text test.
  while (next && *next != ctrlZ) {
    skip();
    // next holds a copy, so it still has the byte just skipped.
    if (*next == cr) {
      next = peek(FileStep::ReadLine);
      // The peek may have loaded a new block, so a CR in the last byte of one block still finds
      // its LF in the next.
      if (next && *next == lf) skip();
      return;
    }
    next = peek(FileStep::ReadLine);
  }
}

void AdFile::close() {
  critical_.forget();
  const std::uint16_t error = dos_.closeFile(handle_);
  if (error != 0) fail(error, FileStep::Close);
}

}  // namespace adview
