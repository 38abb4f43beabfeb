/*
 * Runs a command line in a child interpreter while the wizard shrinks its memory block and lets go
 * of the screen, the keyboard hook and break checking. runCommand prepares the argument tail and
 * the path, gives these up, calls exec and takes them back before it judges the result.
 * reserveSegment_ and givenBack_ carry the memory state across the call, so giveMemoryBack and
 * takeMemoryBack must stay paired.
 */
#include "backup/CommandRunner.h"

#include "backup/Console.h"
#include "backup/FailureCode.h"
#include "backup/FatalReport.h"
#include "backup/SystemTakeover.h"
#include "contract/Expects.h"

namespace backup {
namespace {

constexpr std::size_t maxCommandLine = 124;
constexpr std::uint16_t reserveParagraphs = 16;  // 256 bytes
// What the wizard keeps of its own block while a command runs: its code and data.
constexpr std::uint16_t workingParagraphs = 0x1000;
constexpr std::string_view comspecPrefix = "COMSPEC=";

}  // namespace

CommandRunner::CommandRunner(pc::Machine& machine, Console& console, FatalReport& fatal,
                             SystemTakeover& takeover)
    : machine_(machine), console_(console), fatal_(fatal), takeover_(takeover) {}

pc::Bytes CommandRunner::commandTail(pc::BytesView line) {
  KV_EXPECTS(line.size() <= maxCommandLine);
  if (line.empty()) return pc::Bytes{'\0', '\r'};
  // The length byte counts "/C " and the line but not the closing CR: DIR gives 6, and the longest
  // line, 124 characters, gives 127.
  pc::Bytes tail(1, static_cast<char>(line.size() + 3));
  tail += "/C ";
  tail += line;
  tail += '\r';
  return tail;
}

pc::Bytes CommandRunner::interpreterPath(const std::vector<pc::Bytes>& environment) {
  for (const pc::Bytes& entry : environment) {
    if (entry.compare(0, comspecPrefix.size(), comspecPrefix) == 0) {
      return entry.substr(comspecPrefix.size());
    }
  }
  return "\\COMMAND.COM";
}

void CommandRunner::checkMemory(std::uint16_t error, const Site& site) {
  if (error == 0) return;
  if (error == pc::dosError::arenaTrashed) fatal_.raiseFailure(failure::memoryArenaError, site);
  if (error == pc::dosError::notEnoughMemory) fatal_.raiseFailure(failure::outOfMemory, site);
  fatal_.raiseFailure(failure::farHeapCorrupt, site);
}

void CommandRunner::takeReserve(Site site) {
  pc::Dos& dos = machine_.dos;
  std::uint16_t program = dos.programSegment();
  std::uint16_t size = dos.blockSize(program);
  // The block shrinks first so that the 16 paragraphs it gives up can serve the allocation that
  // follows.
  checkMemory(dos.resizeBlock(program, static_cast<std::uint16_t>(size - reserveParagraphs)).error,
              site);
  pc::MemoryResult reserve = dos.allocate(reserveParagraphs);
  checkMemory(reserve.error, site);
  reserveSegment_ = reserve.segment;
}

void CommandRunner::giveMemoryBack(const Site& site) {
  pc::Dos& dos = machine_.dos;
  std::uint16_t program = dos.programSegment();
  if (reserveSegment_ != 0) {
    checkMemory(dos.freeBlock(reserveSegment_), site);
    reserveSegment_ = 0;
  }
  std::uint16_t size = dos.blockSize(program);
  // A block of 0x3000 paragraphs keeps 0x1000 and notes 0x2000 as given back; one of 0x0800 keeps
  // its whole size and notes 0.
  std::uint16_t keep = size < workingParagraphs ? size : workingParagraphs;
  checkMemory(dos.resizeBlock(program, keep).error, site);
  givenBack_ = static_cast<std::uint16_t>(size - keep);
}

void CommandRunner::takeMemoryBack(const Site& site) {
  pc::Dos& dos = machine_.dos;
  std::uint16_t program = dos.programSegment();
  std::uint16_t size = dos.blockSize(program);
  pc::MemoryResult back = dos.resizeBlock(program, static_cast<std::uint16_t>(size + givenBack_));
  // A block smaller than before is accepted here; the run ends for lack of memory only when this
  // second request is refused too.
  if (back.error == pc::dosError::notEnoughMemory) {
    // Take the largest amount the system can give.
    back = dos.resizeBlock(program, back.largest);
    if (back.error == pc::dosError::notEnoughMemory) {
      fatal_.raiseFailure(failure::outOfMemory, site);
    }
  }
  checkMemory(back.error, site);
  givenBack_ = 0;
  pc::MemoryResult reserve = dos.allocate(reserveParagraphs);
  checkMemory(reserve.error, site);
  reserveSegment_ = reserve.segment;
}

void CommandRunner::runCommand(pc::BytesView line, Site site) {
  KV_EXPECTS(line.size() <= 255);
  fatal_.enterStep(site);
  if (line.size() > maxCommandLine) fatal_.raiseFailure(failure::illegalFunctionCall, site);
  pc::Bytes tail = commandTail(line);
  pc::Bytes path = interpreterPath(machine_.dos.environment());

  giveMemoryBack(site);
  takeover_.lendBreakChecking();
  console_.removeKeyHook();
  console_.releaseScreen();

  // The error is held until the screen, the hook and the memory are back, because a failure raised
  // here would be reported without them.
  std::uint16_t error = machine_.dos.exec(path, tail);

  console_.installKeyHook();
  console_.reclaimScreen();
  takeover_.retakeBreakChecking();
  takeMemoryBack(site);

  if (error == pc::dosError::notEnoughMemory) fatal_.raiseFailure(failure::outOfMemory, site);
  if (error != 0) fatal_.raiseFailure(failure::illegalFunctionCall, site);
  // Reached only when the interpreter was started; a failure of the command itself is noted and
  // the wizard goes on.
  const pc::ChildReturn returned = machine_.dos.childReturn();
  lastFailed_ = returned.failed();
  failed_.note(line, returned);
}

}  // namespace backup
