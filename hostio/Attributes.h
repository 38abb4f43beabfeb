#pragma once
// A file system's refusal to keep a file's permission bits or times.

namespace hostio {

// Whether the errno of a chmod or a time change says the file system keeps no such
// attribute (FAT and its FUSE and kernel drivers), rather than that the call failed.
bool attributesRefused(int error);

}  // namespace hostio
