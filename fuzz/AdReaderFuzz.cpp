// The ad viewer's reading of BBS_AD.TXT on the simulated PC: any file, with or
// without a read fault somewhere, loads exactly the lines a plain reading of the
// format gives (at most 101 of at most 255 bytes), or ends with the fault's error
// number; the lines of a short file are then shown without fault.
// Input: a flag byte, two bytes of fault offset, then the file.

#include <string>
#include <vector>

#include "adview/AdViewer.h"
#include "fuzz/FuzzCheck.h"
#include "pc/sim/SimMachine.h"

namespace {

// The format as the file describes it: CR ends a line (with an LF right after it),
// the first Ctrl-Z ends the text, a line keeps its first 255 bytes; 101 lines kept.
std::vector<std::string> reference(std::string_view file) {
  std::vector<std::string> lines;
  const auto end = file.find('\x1A');
  if (end != std::string_view::npos) file = file.substr(0, end);
  while (!file.empty()) {
    const auto cr = file.find('\r');
    std::string line(file.substr(0, cr));
    if (line.size() > 255) line.resize(255);
    if (lines.size() < 101) lines.push_back(line);
    if (cr == std::string_view::npos) break;
    file.remove_prefix(cr + 1);
    if (!file.empty() && file.front() == '\n') file.remove_prefix(1);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64 * 1024) return 0;
  kvfuzz::Input input(data, size);
  const std::uint8_t flags = input.byte();
  const std::size_t faultAt = input.byte() | (static_cast<std::size_t>(input.byte()) << 8);
  const std::string_view file = input.rest();
  const bool fault = (flags & 1) != 0;

  pc::sim::SimMachine m;
  pc::sim::SimFile& simFile = m.dos.files["BBS_AD.TXT"];
  simFile.bytes = pc::Bytes(file);
  if (fault) simFile.readErrorAtOffset = faultAt;
  std::vector<std::string> held;
  bool loaded = false;
  const int code = m.run([&](pc::Machine& machine) {
    adview::AdViewer viewer(machine);
    viewer.setUpAndLoad();
    loaded = true;
    for (int i = 0; i < viewer.lines().count(); ++i) held.emplace_back(viewer.lines()[i].text());
    // Showing is slow on the simulated screen; short files cover its byte handling.
    if ((flags & 2) != 0 && file.size() <= 2048) viewer.showLines();
    return 0;
  });
  if (!loaded) {
    kvfuzz::check(fault && code == pc::dosError::accessDenied, "only the fault ends the loading");
    return 0;
  }
  kvfuzz::check(code == 0, "showing the lines never fails");
  kvfuzz::check(held == reference(file), "the lines held are those of the format");
  return 0;
}
