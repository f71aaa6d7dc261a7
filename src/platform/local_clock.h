#pragma once

#include <functional>

namespace brickfield {

/// A moment of the device's local time, to the minute.
struct LocalDateTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
  bool operator==(const LocalDateTime&) const = default;
};

/// Whether the day exists in that month of the proleptic Gregorian calendar (no 31 February).
bool IsCalendarDate(int year, int month, int day);

/// The device's local clock; tests replace its source.
class LocalClock {
 public:
  LocalDateTime Now() const;
  void SetSource(std::function<LocalDateTime()> source) { source_ = std::move(source); }
  /// Fixes the clock at one moment (tests).
  void Set(const LocalDateTime& t) {
    source_ = [t] { return t; };
  }

 private:
  std::function<LocalDateTime()> source_;
};

}  // namespace brickfield
