/*
 * Pins how host errno values and DOS resolution errors become critical error codes, and how a
 * drive letter becomes the number in the error record. An errno that says nothing about the disk,
 * such as ENOENT, gives no code at all.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "dosfs/DiskFault.h"

namespace dosfs {
namespace {

namespace code = pc::criticalCode;

// The caller's own code replaces only the general failure: EIO becomes readFault when that is
// passed, while a missing medium stays notReady.
TEST(DiskFault, HostErrorsMapToCriticalCodesWithTheCallersIoCode) {
  struct Case {
    int errnum;
    std::optional<std::uint8_t> general, reading;
  };
  const Case cases[] = {
      {ENOMEDIUM, code::notReady, code::notReady}, {ENXIO, code::notReady, code::notReady},
      {ENODEV, code::notReady, code::notReady},    {EIO, code::generalFailure, code::readFault},
      {ENOENT, std::nullopt, std::nullopt},        {EACCES, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(criticalCodeFor(c.errnum), c.general) << c.errnum;
    EXPECT_EQ(criticalCodeFor(c.errnum, code::readFault), c.reading) << c.errnum;
  }
}

TEST(DiskFault, AResolutionsFaultGivesNotReadyOrItsErrnosCode) {
  EXPECT_TRUE(isDiskFault(pc::dosError::driveNotReady));
  EXPECT_TRUE(isDiskFault(pc::dosError::readFault));
  EXPECT_FALSE(isDiskFault(pc::dosError::fileNotFound));
  // driveNotReady decides the code alone, although EIO by itself would give generalFailure. With
  // readFault the errno and the caller's code count.
  EXPECT_EQ(criticalCodeFor(pc::dosError::driveNotReady, EIO), code::notReady);
  EXPECT_EQ(criticalCodeFor(pc::dosError::readFault, EIO), code::generalFailure);
  EXPECT_EQ(criticalCodeFor(pc::dosError::readFault, EIO, code::readFault), code::readFault);
  EXPECT_EQ(criticalCodeFor(pc::dosError::readFault, EOVERFLOW), code::generalFailure);
  EXPECT_EQ(diskCriticalError(code::notReady, 'A').drive, 0);
  EXPECT_EQ(diskCriticalError(code::notReady, 'C').drive, 2);
  EXPECT_TRUE(diskCriticalError(code::notReady, 'A').diskError);
}

}  // namespace
}  // namespace dosfs
