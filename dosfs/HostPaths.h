#pragma once
// The host path helpers under their drive-model names, for the callers that still
// spell them so; they live in hostio/Path.h.

#include "hostio/Path.h"

namespace dosfs {

using hostio::isWithin;
using hostio::normalJoin;
using hostio::pathIn;

}  // namespace dosfs
