/*
 * Passes the bytes on to writeAll with the sink's descriptor.
 */
#include "pc/host/FdSink.h"

#include "pc/host/SafeWrite.h"

namespace pc::host {

void FdSink::write(std::string_view bytes) {
  writeAll(fd_, bytes.data(), bytes.size());
}

}  // namespace pc::host
