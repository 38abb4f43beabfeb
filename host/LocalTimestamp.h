#pragma once
// Moments written as ISO 8601 local time with the offset from UTC, to the second:
// 2026-12-31T23:59:07+01:00.

#include <chrono>
#include <ctime>
#include <string>

namespace pc::host {

// The broken-down local time (with its tm_gmtoff) written out.
std::string isoTimestamp(const std::tm& local);
// The moment in the local time zone (TZ, else the system's).
std::string localTimestamp(std::chrono::system_clock::time_point moment);

}  // namespace pc::host
