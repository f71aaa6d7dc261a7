/*
 * Gives the local time from the set source, or from the system clock without one.
 */
#include "platform/local_clock.h"

#include <ctime>

namespace brickfield {

LocalDateTime LocalClock::Now() const {
  if (source_) return source_();
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // tm_year counts from 1900 and tm_mon from 0.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min};
}

}  // namespace brickfield
