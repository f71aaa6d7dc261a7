#include "platform/number_text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "platform/number_text_internal.h"

namespace brickfield {

namespace number_text_internal {

int PrintScientificPrintf(double a, int fraction, char* out, std::size_t size) {
  return std::snprintf(out, size, "%.*e", fraction, a);
}

int PrintScientific(double a, int fraction, char* out, std::size_t size) {
#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
  // This library has no floating-point to_chars.
  return PrintScientificPrintf(a, fraction, out, size);
#else
  // Correctly rounded like glibc's printf, without its arbitrary-precision arithmetic.
  const std::to_chars_result r =
      std::to_chars(out, out + size - 1, a, std::chars_format::scientific, fraction);
  if (r.ec != std::errc()) return PrintScientificPrintf(a, fraction, out, size);
  *r.ptr = '\0';
  return static_cast<int>(r.ptr - out);
#endif
}

}  // namespace number_text_internal

namespace {

using number_text_internal::PrintScientific;

// A single-byte separator is taken as it is; multi-byte ones (a no-break space in many
// UTF-8 locales) cannot be held in a char, so they fall back to the nearest plain form.
char SeparatorFrom(const char* text, char fallback, char multiByteFallback) {
  if (text == nullptr || text[0] == '\0') return fallback;
  if (text[1] == '\0' && static_cast<unsigned char>(text[0]) < 0x80) return text[0];
  return multiByteFallback;
}

struct Digits {
  char d[24];  // significant digits, no dot
  int count;   // digits kept after dropping trailing zeros
  int exponent;
};

// Rounds the exact binary value of `a` (> 0, finite) to `precision` significant digits,
// halves away from zero, as the general format does.
Digits RoundToSignificant(double a, int precision) {
  // 20 guard digits decide every case but one: guard digits reading exactly "5000..."
  // may hide a value on either side of the half, so that case is printed exactly.
  constexpr int kGuard = 20;
  char buf[64];
  PrintScientific(a, precision - 1 + kGuard, buf, sizeof buf);
  // buf: "d.ddd...e±XX"
  char mant[48];
  int n = 0;
  const char* p = buf;
  for (; *p != 'e'; ++p)
    if (*p != '.') mant[n++] = *p;
  int exponent = std::atoi(p + 1);

  bool up = false;
  const char next = mant[precision];
  bool restZero = true;
  for (int i = precision + 1; i < n; ++i)
    if (mant[i] != '0') restZero = false;
  if (next > '5') {
    up = true;
  } else if (next == '5') {
    if (!restZero) {
      up = true;
    } else {
      // Printed exactly: a double M * 2^(e2-53) has no digits past the (53-e2)th decimal
      // place, and never more than 767 significant ones. The guard digits can only have
      // rounded up into "5000...", so no earlier digit differs.
      int e2 = 0;
      std::frexp(a, &e2);
      const int significant = exponent + 1 + (e2 < 53 ? 53 - e2 : 0);
      const int digits = std::min(std::max(significant, precision + 1), 770);
      char exact[800];
      PrintScientific(a, digits, exact, sizeof exact);
      int seen = 0;
      for (const char* q = exact; *q != 'e'; ++q) {
        if (*q == '.') continue;
        if (seen++ == precision) {
          up = *q >= '5';
          break;
        }
      }
    }
  }

  Digits out{};
  std::memcpy(out.d, mant, static_cast<std::size_t>(precision));
  if (up) {
    int i = precision - 1;
    while (i >= 0 && out.d[i] == '9') out.d[i--] = '0';
    if (i >= 0) {
      ++out.d[i];
    } else {
      out.d[0] = '1';
      ++exponent;
    }
  }
  out.count = precision;
  while (out.count > 1 && out.d[out.count - 1] == '0') --out.count;
  out.exponent = exponent;
  return out;
}

std::string Format(double value, int precision, const Culture& culture) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  // Negative zero prints as "0", as the older runtime's general format does.
  if (value == 0) return "0";

  const Digits g = RoundToSignificant(std::fabs(value), precision);
  std::string s;
  if (value < 0) s += '-';
  const int e = g.exponent;
  // 0.0001 still prints plainly; 0.00001 is the first to take the exponent.
  if (e >= precision || e < -4) {
    s += g.d[0];
    if (g.count > 1) {
      s += culture.decimalSeparator;
      s.append(g.d + 1, static_cast<std::size_t>(g.count - 1));
    }
    s += 'E';
    s += e < 0 ? '-' : '+';
    const int ae = e < 0 ? -e : e;
    if (ae < 10) s += '0';
    s += std::to_string(ae);
  } else if (e >= 0) {
    const int intDigits = e + 1;
    for (int i = 0; i < intDigits; ++i) s += i < g.count ? g.d[i] : '0';
    if (g.count > intDigits) {
      s += culture.decimalSeparator;
      s.append(g.d + intDigits, static_cast<std::size_t>(g.count - intDigits));
    }
  } else {
    s += '0';
    s += culture.decimalSeparator;
    s.append(static_cast<std::size_t>(-e - 1), '0');
    s.append(g.d, static_cast<std::size_t>(g.count));
  }
  return s;
}

}  // namespace

Culture Culture::FromProcessLocale() {
  const std::lconv* lc = std::localeconv();
  Culture c;
  c.decimalSeparator = SeparatorFrom(lc ? lc->decimal_point : nullptr, '.', '.');
  // Many locales (the "C" one among them) define no grouping character at all.
  const char groupFallback = c.decimalSeparator == ',' ? '.' : ',';
  c.groupSeparator = SeparatorFrom(lc ? lc->thousands_sep : nullptr, groupFallback, ' ');
  return c;
}

namespace {

// Captions redraw the same figures frame after frame: the last texts, by value, precision
// and separator. Only the decimal separator reaches the text.
struct RecentText {
  std::uint64_t bits = 0;
  int precision = 0;  // 0: empty slot
  char separator = 0;
  std::string text;
};

const std::string& Remembered(double value, int precision, const Culture& culture) {
  thread_local std::array<RecentText, 64> recent;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  const std::uint64_t mixed =
      (bits ^ (bits >> 29) ^ static_cast<std::uint64_t>(precision)) * 0x9E3779B97F4A7C15ull;
  RecentText& slot = recent[mixed >> 58];
  if (slot.precision != precision || slot.bits != bits ||
      slot.separator != culture.decimalSeparator) {
    slot.text = Format(value, precision, culture);
    slot.bits = bits;
    slot.precision = precision;
    slot.separator = culture.decimalSeparator;
  }
  return slot.text;
}

}  // namespace

std::string FormatGeneral(float value, const Culture& culture) {
  return Remembered(static_cast<double>(value), 7, culture);
}

std::string FormatGeneral(double value, const Culture& culture) {
  return Remembered(value, 15, culture);
}

double RoundHalfEven(double value, int decimals) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (decimals < 0 || decimals > 15)
    throw std::invalid_argument("decimals must be between 0 and 15");
  // From 1e16 on every double is whole, and scaling up and down again could only add error.
  if (!(std::fabs(value) < 1e16)) return value;
  const double scale = kPow10[decimals];
  const double scaled = value * scale;
  double rounded = std::round(scaled);  // halves away from zero
  if (std::fabs(scaled - std::trunc(scaled)) == 0.5) rounded = 2.0 * std::round(scaled / 2.0);
  return rounded / scale;
}

float Round1(float value) {
  return static_cast<float>(RoundHalfEven(static_cast<double>(value), 1));
}

int TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

}  // namespace brickfield
