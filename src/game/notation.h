#pragma once

#include <string>

namespace brickfield {

class Scene;
struct Culture;

/// How amounts are written for the player. The game's own text stays the default; the
/// others are display choices over it, kept under their own saved key.
enum class Notation {
  /// NumberConverter's text: "123456.7", "1.235M" / "1.235Million".
  kGame = 0,
  /// Three significant digits and a suffix from a thousand on: K, M, B, T, then aa, ab, ...
  kShort = 1,
  /// Three significant digits from a thousand on: "1.23e6".
  kScientific = 2,
  /// As scientific, with exponents that are multiples of three: "12.3e6".
  kEngineering = 3,
};
inline constexpr int kNotationCount = 4;

/// The preference key of the player's notation; an int of 0 .. kNotationCount - 1.
inline constexpr const char* kNotationKey = "SettingNotation";

/// `value` in `notation`. With kGame it is exactly NumberConverter::Convert (or ConvertShort
/// when `shortWords`); the others ignore `shortWords`. Below a thousand, and for NaN and the
/// infinities, every notation writes the game's own text. The culture gives the decimal
/// separator, as the game's suffixed amounts take it.
std::string FormatAmount(float value, Notation notation, const Culture& culture, bool shortWords);

/// A total kept in double precision (the statistics) in `notation`: as FormatAmount of the
/// float where a float holds it; beyond, the same rules on the double, so a total past the
/// floats' range is still a number (the game's text applies its largest row).
std::string FormatTotal(double value, Notation notation, const Culture& culture, bool shortWords);

/// The notation the scene's player chose (the "SettingNotation" data asset), or kGame where
/// the scene has none.
Notation NotationOf(const Scene& scene);

/// Clamps a stored number into a notation; anything unknown is the game's own text.
Notation NotationFromInt(int value);

}  // namespace brickfield
