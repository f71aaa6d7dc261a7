#pragma once

#include <string>

namespace brickfield {

/// A culture's number symbols. The invariant culture uses '.'; the current culture is
/// taken from the process locale (LC_NUMERIC) and can be set by tests.
struct Culture {
  char decimalSeparator = '.';
  char groupSeparator = ',';
  static Culture Invariant() { return {}; }
  /// Reads the process locale's decimal and group separators.
  static Culture FromProcessLocale();
};

/// General numeric text of a float: 7 significant digits (halves away from zero), trailing
/// zeros dropped, scientific form ("1E+07", "1.5E-05") when the exponent is >= 7 or <= -5.
/// No group separators; negative zero prints "0"; "NaN", "Infinity", "-Infinity".
std::string FormatGeneral(float value, const Culture& culture = Culture::Invariant());
/// The same with 15 significant digits.
std::string FormatGeneral(double value, const Culture& culture = Culture::Invariant());

/// Rounds to `decimals` places with exact halves going to the even neighbour; magnitudes of
/// 1e16 and more (already whole) are returned unchanged. Throws std::invalid_argument when
/// `decimals` is outside 0..15.
double RoundHalfEven(double value, int decimals);

/// The one-decimal rounding of amounts: widen, x10, round half to even, /10, narrow.
/// Magnitudes of 1e16 and more are returned unchanged.
float Round1(float value);

/// The whole part as an int, saturating where a plain cast would be undefined (beyond the
/// int range); NaN gives 0.
int TruncateToInt(float value);

}  // namespace brickfield
