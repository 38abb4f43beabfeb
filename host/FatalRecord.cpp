/*
 * Builds and writes one line saying which signal ended the program, using only static storage,
 * integer arithmetic and write(), so that a signal handler can run it. Arming copies the name and
 * UTC offset into statics and publishes the descriptor last; the writer takes that descriptor and
 * hands the statics to the formatter. The formatter works out date and time itself and fills the
 * caller's buffer through a bounded appender.
 */
#include "host/FatalRecord.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace pc::host {
namespace {

std::atomic<int> recordFd{-1};
char recordName[256] = {};
std::size_t recordNameLength = 0;
long recordOffset = 0;

// Appends to a buffer without the C library's formatting.
class LineBuffer {
 public:
  LineBuffer(char* out, std::size_t size) : out_(out), size_(size) {}
  void text(std::string_view s) {
    for (char c : s) put(c);
  }
  // Digits come out lowest first, so they are collected reversed and then emitted backwards;
  // digits is a minimum width, so 7 with width 2 gives "07".
  void number(long value, int digits) {
    char reversed[24];
    int n = 0;
    do {
      reversed[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while ((value > 0 || n < digits) && n < 24);
    while (n > 0) put(reversed[--n]);
  }
  void put(char c) {
    if (length_ < size_) out_[length_] = c;
    // Counts even what was dropped, which is how length() notices an overflow and reports 0
    // instead of a cut line.
    ++length_;
  }
  std::size_t length() const { return length_ <= size_ ? length_ : 0; }

 private:
  char* out_;
  std::size_t size_;
  std::size_t length_ = 0;
};

const char* signalText(int sig) {
  switch (sig) {
    case SIGTERM:
      return "Terminated";
    case SIGHUP:
      return "Hangup";
    case SIGQUIT:
      return "Quit";
    default:
      return "a fatal signal";
  }
}

// The calendar date of a day counted from 1970-01-01 (proleptic Gregorian).
void civilDate(long days, long& year, long& month, long& day) {
  const long z = days + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

void armFatalRecord(int fd, std::string_view programAndPid, long utcOffset) {
  // Disarmed while the statics change, so a signal arriving midway finds -1 and writes nothing.
  disarmFatalRecord();
  recordNameLength = std::min(programAndPid.size(), sizeof recordName);
  std::memcpy(recordName, programAndPid.data(), recordNameLength);
  recordOffset = utcOffset;
  recordFd.store(fd);
}

void disarmFatalRecord() {
  recordFd.store(-1);
}

void writeFatalRecord(int sig) {
  // Taking the descriptor out lets one arming yield at most one line, even if a second signal
  // follows.
  const int fd = recordFd.exchange(-1);
  if (fd < 0) return;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char line[512];
  const std::size_t length = formatFatalRecord(line, sizeof line, now.tv_sec, recordOffset,
                                               {recordName, recordNameLength}, sig);
  [[maybe_unused]] const ssize_t n = write(fd, line, length);
}

std::size_t formatFatalRecord(char* out, std::size_t size, std::time_t now, long utcOffset,
                              std::string_view programAndPid, int sig) {
  const long local = static_cast<long>(now) + utcOffset;
  // Rounds towards the earlier day, since plain division rounds towards zero: local -1 gives day
  // -1 and second 86399, which is 23:59:59 on 1969-12-31.
  const long days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
  const long seconds = local - days * 86400;
  long year = 0;
  long month = 0;
  long day = 0;
  civilDate(days, year, month, day);
  LineBuffer line(out, size);
  line.number(year, 4);
  line.put('-');
  line.number(month, 2);
  line.put('-');
  line.number(day, 2);
  line.put('T');
  line.number(seconds / 3600, 2);
  line.put(':');
  line.number(seconds / 60 % 60, 2);
  line.put(':');
  line.number(seconds % 60, 2);
  // The sign is printed separately, so the magnitude is split: -5400 becomes 90 minutes and prints
  // as "-01:30".
  const long offsetMinutes = (utcOffset < 0 ? -utcOffset : utcOffset) / 60;
  line.put(utcOffset < 0 ? '-' : '+');
  line.number(offsetMinutes / 60, 2);
  line.put(':');
  line.number(offsetMinutes % 60, 2);
  line.put(' ');
  line.text(programAndPid);
  line.text(" end, killed by signal ");
  line.number(sig, 1);
  line.text(" (");
  line.text(signalText(sig));
  line.text(")\n");
  return line.length();
}

}  // namespace pc::host
