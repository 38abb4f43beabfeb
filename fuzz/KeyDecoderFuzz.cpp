// The terminal key decoder: any bytes, cut into feeds anywhere, decode to the same
// keys and cursor reports as the same bytes in one feed.
// Input: a count of cuts, that many cut positions, a flag byte, then the bytes.

#include <algorithm>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "host/TerminalKeyDecoder.h"

namespace {

using pc::host::TerminalInput;

std::vector<TerminalInput> decode(pc::BytesView bytes, const std::vector<std::size_t>& cuts,
                                  bool awaitReport) {
  pc::host::TerminalKeyDecoder decoder;
  decoder.awaitCursorReport(awaitReport);
  std::vector<TerminalInput> inputs;
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    const auto some = decoder.feed(bytes.substr(from, cut - from));
    inputs.insert(inputs.end(), some.begin(), some.end());
    from = cut;
  }
  const auto last = decoder.feed(bytes.substr(from));
  inputs.insert(inputs.end(), last.begin(), last.end());
  const auto flushed = decoder.flushPending();
  inputs.insert(inputs.end(), flushed.begin(), flushed.end());
  kvfuzz::check(!decoder.pending(), "nothing is pending after a flush");
  return inputs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvfuzz::Input input(data, size);
  const std::size_t cutCount = input.byte() % 16;
  std::vector<std::uint8_t> positions;
  for (std::size_t i = 0; i < cutCount; ++i) positions.push_back(input.byte());
  const bool awaitReport = (input.byte() & 1) != 0;
  const pc::BytesView bytes = input.rest();
  std::vector<std::size_t> cuts;
  for (const std::uint8_t position : positions) {
    cuts.push_back(bytes.empty() ? 0 : position % (bytes.size() + 1));
  }
  std::sort(cuts.begin(), cuts.end());

  const auto whole = decode(bytes, {}, awaitReport);
  const auto split = decode(bytes, cuts, awaitReport);
  kvfuzz::check(whole == split, "cutting the bytes into feeds changes nothing");
  for (const TerminalInput& decoded : whole) {
    if (const auto* key = std::get_if<pc::KeyEvent>(&decoded)) {
      kvfuzz::check(key->scan < 0x80, "scan codes are make codes");
    }
  }
  return 0;
}
