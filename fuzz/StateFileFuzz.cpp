// The session state file: any text is either refused with a DriveError or parsed to
// a state that formats to a text which parses back to the same state and formats
// to itself again.

#include "dosfs/DriveError.h"
#include "dosfs/DriveSessionState.h"
#include "fuzz/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const pc::BytesView text(reinterpret_cast<const char*>(data), size);
  dosfs::DriveState state;
  try {
    state = dosfs::parseDriveState(text);
  } catch (const dosfs::DriveError&) {
    return 0;
  }
  kvfuzz::check(state.current >= 'A' && state.current <= 'Z', "the current drive is a letter");
  const pc::Bytes formatted = dosfs::formatDriveState(state);
  dosfs::DriveState again;
  try {
    again = dosfs::parseDriveState(formatted);
  } catch (const dosfs::DriveError&) {
    kvfuzz::check(false, "a formatted state parses");
  }
  kvfuzz::check(again == state, "a formatted state parses back to itself");
  kvfuzz::check(dosfs::formatDriveState(again) == formatted, "formatting is stable");
  return 0;
}
