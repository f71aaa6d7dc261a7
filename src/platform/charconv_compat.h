#pragma once

// The floating-point overloads of std::to_chars and std::from_chars, for standard
// libraries that lack them (the WebAssembly toolchain's). The build that needs them
// includes this header before every source; elsewhere it adds nothing. Saves and number
// texts must read and write the same characters on every target, so the forms match the
// standard's: shortest round trip, fixed or scientific whichever is shorter (fixed on a
// tie), and the from_chars grammar (no leading space or '+', no hex in general format).

#include <charconv>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace brickfield::charconv_compat {

inline std::to_chars_result Put(char* first, char* last, const std::string& text) {
  if (last - first < static_cast<std::ptrdiff_t>(text.size()))
    return {last, std::errc::value_too_large};
  std::memcpy(first, text.data(), text.size());
  return {first + text.size(), std::errc()};
}

template <typename T>
T Parse(const char* text) {
  if constexpr (sizeof(T) == sizeof(float))
    return std::strtof(text, nullptr);
  else
    return std::strtod(text, nullptr);
}

// The shortest digits that read back as `value` (positive, finite, not zero), and the
// decimal exponent of the first.
template <typename T>
void ShortestDigits(T value, std::string& digits, int& exponent) {
  constexpr int kMaxDigits = sizeof(T) == sizeof(float) ? 9 : 17;
  char buf[64];
  for (int precision = 1; precision <= kMaxDigits; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, static_cast<double>(value));
    if (precision == kMaxDigits || Parse<T>(buf) == value) break;
  }
  const char* e = std::strchr(buf, 'e');
  exponent = std::atoi(e + 1);
  digits.clear();
  for (const char* p = buf; p < e; ++p)
    if (*p != '.') digits += *p;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

template <typename T>
std::to_chars_result Shortest(char* first, char* last, T value) {
  std::string sign = std::signbit(value) ? "-" : "";
  if (std::isnan(value)) return Put(first, last, sign + "nan");
  if (std::isinf(value)) return Put(first, last, sign + "inf");
  if (value == 0) return Put(first, last, sign + "0");
  std::string digits;
  int exponent = 0;
  ShortestDigits(std::fabs(value), digits, exponent);
  const int n = static_cast<int>(digits.size());

  std::string scientific = digits.substr(0, 1);
  if (n > 1) scientific += "." + digits.substr(1);
  char exp[16];
  std::snprintf(exp, sizeof exp, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  scientific += exp;

  std::string fixed;
  if (exponent >= n - 1)
    fixed = digits + std::string(static_cast<std::size_t>(exponent - (n - 1)), '0');
  else if (exponent < 0)
    fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  else
    fixed = digits.substr(0, exponent + 1) + "." + digits.substr(exponent + 1);
  return Put(first, last, sign + (fixed.size() <= scientific.size() ? fixed : scientific));
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

inline bool StartsWithNoCase(const char* p, const char* last, const char* word) {
  for (; *word; ++word, ++p)
    if (p == last || (*p | 0x20) != *word) return false;
  return true;
}

// Length of the longest prefix the standard's grammar accepts; 0 when none.
inline std::size_t Match(const char* first, const char* last, std::chars_format format) {
  const char* p = first;
  if (p != last && *p == '-') ++p;
  if (StartsWithNoCase(p, last, "infinity")) return p + 8 - first;
  if (StartsWithNoCase(p, last, "inf")) return p + 3 - first;
  if (StartsWithNoCase(p, last, "nan")) {
    p += 3;
    const char* q = p;
    if (q != last && *q == '(') {
      ++q;
      while (q != last && (IsDigit(*q) || ((*q | 0x20) >= 'a' && (*q | 0x20) <= 'z') || *q == '_'))
        ++q;
      if (q != last && *q == ')') p = q + 1;
    }
    return p - first;
  }
  const char* digitsStart = p;
  while (p != last && IsDigit(*p)) ++p;
  bool any = p != digitsStart;
  if (p != last && *p == '.') {
    const char* fraction = ++p;
    while (p != last && IsDigit(*p)) ++p;
    any = any || p != fraction;
  }
  if (!any) return 0;
  const bool allowExponent = format != std::chars_format::fixed;
  if (allowExponent && p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    const char* expDigits = q;
    while (q != last && IsDigit(*q)) ++q;
    if (q != expDigits)
      p = q;
    else if (format == std::chars_format::scientific)
      return 0;
  } else if (format == std::chars_format::scientific) {
    return 0;
  }
  return p - first;
}

template <typename T>
std::from_chars_result Read(const char* first, const char* last, T& value,
                            std::chars_format format) {
  const std::size_t n = Match(first, last, format);
  if (n == 0) return {first, std::errc::invalid_argument};
  const std::string text(first, n);
  errno = 0;
  const T parsed = Parse<T>(text.c_str());
  // Overflow, or underflow to zero, is out of range and leaves the value as it was; a
  // subnormal result is a value.
  if (errno == ERANGE && (parsed == 0 || std::isinf(parsed)))
    return {first + n, std::errc::result_out_of_range};
  value = parsed;
  return {first + n, std::errc()};
}

}  // namespace brickfield::charconv_compat

namespace std {

inline to_chars_result to_chars(char* first, char* last, float value) {
  return brickfield::charconv_compat::Shortest(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
  return brickfield::charconv_compat::Shortest(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format format = chars_format::general) {
  return brickfield::charconv_compat::Read(first, last, value, format);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format format = chars_format::general) {
  return brickfield::charconv_compat::Read(first, last, value, format);
}

}  // namespace std

#endif
