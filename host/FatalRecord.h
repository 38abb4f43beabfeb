#pragma once
// The last line of a run's record when a fatal signal (SIGTERM, SIGHUP, SIGQUIT)
// ends the program: written by the signal's way out, so everything it needs is set
// beforehand and the line is made without the C library's time functions.

#include <cstddef>
#include <ctime>
#include <string_view>

namespace pc::host {

// From now on a fatal signal appends its line to fd; programAndPid is the record's
// "NAME[PID]" and utcOffset the local time's offset from UTC in seconds (taken now: a
// change of the offset during the run is not followed).
void armFatalRecord(int fd, std::string_view programAndPid, long utcOffset);
// No line any more (the record is closed, or a write to it failed).
void disarmFatalRecord();
// Async-signal-safe: appends the line for sig when armed.
void writeFatalRecord(int sig);

// Async-signal-safe: writes into out (at most size bytes) the line for the moment now
// at utcOffset, "2026-12-31T23:59:07+01:00 NAME[PID] end, killed by signal 15
// (Terminated)" and a line feed; returns its length (0 when it does not fit).
std::size_t formatFatalRecord(char* out, std::size_t size, std::time_t now, long utcOffset,
                              std::string_view programAndPid, int sig);

}  // namespace pc::host
