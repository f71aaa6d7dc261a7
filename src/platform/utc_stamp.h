#pragma once

#include <ctime>
#include <string>

namespace brickfield {

enum class UtcStyle {
  Compact,  ///< "20261224T203045Z": sorts as text and fits in file names
  Iso,      ///< "2026-12-24T20:30:45Z": for people and JSON
};

/// The moment `at` in UTC, to the second.
std::string UtcStamp(std::time_t at, UtcStyle style = UtcStyle::Compact);
/// The current moment in UTC.
inline std::string UtcStampNow(UtcStyle style = UtcStyle::Compact) {
  return UtcStamp(std::time(nullptr), style);
}

}  // namespace brickfield
