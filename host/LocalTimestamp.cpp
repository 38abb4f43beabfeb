/*
 * Writes a broken-down local time as text with its own UTC offset; a clock moment is first
 * converted to local time and then takes the same path.
 */
#include "host/LocalTimestamp.h"

#include <cstdio>
#include <cstdlib>

namespace pc::host {

std::string isoTimestamp(const std::tm& local) {
  const long offset = local.tm_gmtoff;
  // The sign is written apart from the magnitude: an offset of -12600 seconds gives 210 minutes,
  // so -03:30.
  const long minutes = std::labs(offset) / 60;
  char text[128];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec, offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
  return text;
}

std::string localTimestamp(std::chrono::system_clock::time_point moment) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  return isoTimestamp(local);
}

}  // namespace pc::host
