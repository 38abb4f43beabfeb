/*
 * Hands already packed data to libzip through a callback that answers its source commands. Each
 * source has its own SourceState, made in deflatedSource and deleted on ZIP_SOURCE_FREE, which
 * points to the caller's PackedData and keeps the read position. The stat answer names the method
 * the bytes are already in, so libzip copies them without compressing again.
 */
#include "pkzip/DeflatedSource.h"

#include <algorithm>
#include <cstring>

namespace pkzip {

namespace {

struct SourceState {
  const PackedData* data = nullptr;
  std::size_t offset = 0;
  zip_error_t error{};
};

zip_int64_t serve(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  SourceState& state = *static_cast<SourceState*>(userdata);
  const PackedData& entry = *state.data;
  switch (command) {
    case ZIP_SOURCE_OPEN:
      // A reopened source reads from the start again.
      state.offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // At the end of the data n is 0, which tells libzip there is no more.
      const std::size_t n = std::min<std::size_t>(length, entry.bytes.size() - state.offset);
      if (n > 0) std::memcpy(data, entry.bytes.data() + state.offset, n);
      state.offset += n;
      return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_FREE:
      zip_error_fini(&state.error);
      delete &state;
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      // libzip goes by the fields flagged here, so each one set below needs its flag.
      stat->valid =
          ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_MTIME;
      stat->size = entry.size;
      stat->comp_size = entry.bytes.size();
      stat->comp_method = entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
      stat->crc = entry.crc;
      stat->mtime = entry.modified;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_GET_FILE_ATTRIBUTES: {
      auto* attributes = static_cast<zip_file_attributes_t*>(data);
      attributes->valid |=
          ZIP_FILE_ATTRIBUTES_HOST_SYSTEM | ZIP_FILE_ATTRIBUTES_EXTERNAL_FILE_ATTRIBUTES;
      attributes->host_system = ZIP_OPSYS_UNIX;
      // The Unix mode belongs in the upper 16 bits: 0100644 (0x81A4) becomes 0x81A40000.
      attributes->external_file_attributes = static_cast<zip_uint32_t>(entry.mode & 0xFFFF) << 16;
      return 0;
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&state.error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_GET_FILE_ATTRIBUTES, -1);
    default:
      zip_error_set(&state.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

zip_source_t* deflatedSource(zip_t* archive, const PackedData& data) {
  auto* state = new SourceState;
  state->data = &data;
  zip_error_init(&state->error);
  zip_source_t* source = zip_source_function(archive, serve, state);
  // With no source made, no ZIP_SOURCE_FREE will come, so the state is released here.
  if (source == nullptr) {
    zip_error_fini(&state->error);
    delete state;
  }
  return source;
}

}  // namespace pkzip
