// The line a fatal signal ends the record with, made without the C library's time
// functions: its time agrees with the one the record's other lines carry.

#include <gtest/gtest.h>

#include <csignal>
#include <ctime>
#include <string>

#include "host/FatalRecord.h"
#include "host/LocalTimestamp.h"

namespace pc::host {
namespace {

TEST(FatalRecord, TheLineCarriesTheLocalTimeAsTheOtherLinesDo) {
  const std::time_t moments[] = {0, 951'782'400 /* 2000-02-29 */, 1'798'761'599, 4'102'444'800,
                                 1'709'251'199 /* 2024-02-29 23:59:59 */};
  const long offsets[] = {0, 3600, -12600, 20700, 50400, -43200};
  for (const std::time_t moment : moments) {
    for (const long offset : offsets) {
      SCOPED_TRACE(std::to_string(moment) + " at " + std::to_string(offset));
      const std::time_t shifted = moment + offset;
      std::tm local{};
      ::gmtime_r(&shifted, &local);
      local.tm_gmtoff = offset;
      char line[256];
      const std::size_t length =
          formatFatalRecord(line, sizeof line, moment, offset, "KVBACK10[42]", SIGTERM);
      EXPECT_EQ(std::string(line, length),
                isoTimestamp(local) + " KVBACK10[42] end, killed by signal 15 (Terminated)\n");
    }
  }
}

TEST(FatalRecord, ALineThatDoesNotFitIsNotWritten) {
  char line[20];
  EXPECT_EQ(formatFatalRecord(line, sizeof line, 0, 0, "KVBACK10[42]", SIGHUP), 0u);
}

}  // namespace
}  // namespace pc::host
