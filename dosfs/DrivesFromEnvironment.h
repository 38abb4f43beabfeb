#pragma once
// The drive map a program starts on: KVDOS_DRIVES, checked.

#include "dosfs/Drives.h"

namespace dosfs {

// From KVDOS_DRIVES ("A=/srv/floppy-a;B=/srv/floppy-b;C=/srv/dos"), or one drive
// C: at the host root when it is unset. Throws DriveError on a malformed map, on a
// mapped directory that does not exist (a program starts only on drives that are
// there), and on a floppy drive that overlaps another drive (see DriveOverlap.h).
Drives drivesFromEnvironment();

}  // namespace dosfs
