/*
 * Formats a time as UTC text in one of two layouts; a failed conversion gives an empty string.
 */
#include "platform/utc_stamp.h"

namespace brickfield {

std::string UtcStamp(std::time_t at, UtcStyle style) {
  std::tm tm{};
  if (!gmtime_r(&at, &tm)) return {};
  char buf[32];
  const char* format = style == UtcStyle::Iso ? "%Y-%m-%dT%H:%M:%SZ" : "%Y%m%dT%H%M%SZ";
  if (std::strftime(buf, sizeof buf, format, &tm) == 0) return {};
  return buf;
}

}  // namespace brickfield
