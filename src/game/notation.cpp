#include "game/notation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "framework/data_variables.h"
#include "game/economy.h"
#include "platform/assets.h"
#include "platform/number_text.h"
#include "platform/scene.h"

namespace brickfield {

namespace {

// "K", "M", "B", "T", then two letters from "aa" on, for the thousands from 10^3.
std::string ShortSuffix(int thousands) {
  static constexpr const char* kNamed[] = {"", "K", "M", "B", "T"};
  if (thousands < 5) return kNamed[thousands];
  const int n = thousands - 5;
  return {static_cast<char>('a' + n / 26 % 26), static_cast<char>('a' + n % 26)};
}

// Three significant digits of `a` (>= 1000, finite) with the decimal point moved `shift`
// places right (0..2), trailing zeros dropped. `exponent` is the power of ten of the first
// digit after rounding, so 999.96e3 comes out as 1.00e6.
std::string Mantissa(double a, int* exponent, bool engineering, const Culture& culture) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2e", a);  // "d.dde+XX"
  const char digits[3] = {buf[0], buf[2], buf[3]};
  *exponent = std::atoi(buf + 5);
  const int shift = engineering ? *exponent % 3 : 0;
  std::string s(digits, digits + 1 + shift);
  int last = 2;
  while (last > shift && digits[last] == '0') --last;
  if (last > shift) {
    s += culture.decimalSeparator;
    s.append(digits + shift + 1, digits + last + 1);
  }
  return s;
}

// `a` (>= 1000, finite) in one of the notations a player can choose.
std::string Chosen(double a, bool negative, Notation notation, const Culture& culture) {
  int exponent = 0;
  const bool grouped = notation != Notation::kScientific;
  std::string s = negative ? "-" : "";
  s += Mantissa(a, &exponent, grouped, culture);
  if (notation == Notation::kShort)
    s += ShortSuffix(exponent / 3);
  else
    s.append("e").append(std::to_string(grouped ? exponent - exponent % 3 : exponent));
  return s;
}

}  // namespace

Notation NotationFromInt(int value) {
  return value >= 0 && value < kNotationCount ? static_cast<Notation>(value) : Notation::kGame;
}

std::string FormatAmount(float value, Notation notation, const Culture& culture, bool shortWords) {
  const double a = std::fabs(static_cast<double>(value));
  if (notation == Notation::kGame || !(a >= 1000) || std::isinf(a))
    return shortWords ? NumberConverter::ConvertShort(value, culture)
                      : NumberConverter::Convert(value, culture);
  return Chosen(a, value < 0, notation, culture);
}

std::string FormatTotal(double value, Notation notation, const Culture& culture, bool shortWords) {
  const double a = std::fabs(value);
  if (!(a > std::numeric_limits<float>::max()) || std::isinf(a))
    return FormatAmount(static_cast<float>(value), notation, culture, shortWords);
  if (notation != Notation::kGame) return Chosen(a, value < 0, notation, culture);
  // The largest row, without a carry, as NumberConverter writes its floats (the float's
  // divisor, a little below 10^18, would show in a double's digits).
  std::string s = value < 0 ? "-" : "";
  s += FormatGeneral(RoundHalfEven(a / 1e18, 3), culture);
  s += shortWords ? "Qn" : "Quintillion";
  return s;
}

Notation NotationOf(const Scene& scene) {
  const auto* chosen = scene.assets().Find<IntData>(kNotationKey);
  return chosen ? NotationFromInt(chosen->Count()) : Notation::kGame;
}

}  // namespace brickfield
