/*
 * Hands terminal output to writeAll, asking about SIGPIPE once per sink, not per write.
 */
#include "host/FdSink.h"

#include "host/SafeWrite.h"

namespace pc::host {

FdSink::FdSink(int fd) : fd_(fd), mayRaiseSigpipe_(mayRaiseSigpipe(fd)) {}

void FdSink::write(std::string_view bytes) {
  writeAll(fd_, bytes.data(), bytes.size(), mayRaiseSigpipe_);
}

}  // namespace pc::host
