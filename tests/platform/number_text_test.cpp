/*
 * Pins down the exact text that floats and doubles are turned into, and the rounding helpers
 * beside it. The two tables run each value through FormatGeneral twice, with the default culture
 * and with a decimal comma. Further tests cover rounding half to even, truncation to int, the
 * process locale and repeated values. The last group compares the fast scientific digit printer
 * with one that goes through printf, on chosen values and on seeded random bit patterns.
 */
#include "platform/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/number_text_internal.h"

namespace brickfield {
namespace {

// Both separators differ from the default ones, so a formatter that grouped digits would give
// 1.234.567 and miss the table.
const Culture kComma{.decimalSeparator = ',', .groupSeparator = '.'};

struct FloatCase {
  float value;
  const char* invariant;
  const char* comma;
};

TEST(FormatGeneralFloat, Table) {
  const float inf = std::numeric_limits<float>::infinity();
  // Floats get up to seven significant digits, with trailing zeros dropped. The plain form covers
  // decimal exponents -4 to 6, taken after rounding: 999999.97 becomes 1000000 with exponent 6 and
  // stays plain, while 12345678 has exponent 7 and becomes 1.234568E+07. Negative zero loses its
  // sign, and the exponent has at least two digits.
  const FloatCase cases[] = {
      {0.0f, "0", "0"},
      {-0.0f, "0", "0"},
      {1.0f, "1", "1"},
      {1.5f, "1.5", "1,5"},
      {-2.5f, "-2.5", "-2,5"},
      {12.5f, "12.5", "12,5"},
      {1.1f, "1.1", "1,1"},  // the float is 1.10000002...
      {123.456f, "123.456", "123,456"},
      {1234567.0f, "1234567", "1234567"},  // no group separators
      {9999999.0f, "9999999", "9999999"},
      {999999.9f, "999999.9", "999999,9"},
      {999999.97f, "1000000", "1000000"},  // rounding carries into a new digit
      {1234568.5f, "1234569", "1234569"},  // an exact half goes away from zero
      {12345678.0f, "1.234568E+07", "1,234568E+07"},
      {16777217.0f, "1.677722E+07", "1,677722E+07"},  // the float is 16777216
      {1e7f, "1E+07", "1E+07"},
      {1e8f, "1E+08", "1E+08"},
      {99999992.0f, "9.999999E+07", "9,999999E+07"},
      {-5000000.0f, "-5000000", "-5000000"},
      {0.0001f, "0.0001", "0,0001"},  // 9.9999997E-05: the exponent is taken after rounding
      {0.00001f, "1E-05", "1E-05"},
      {0.000099999f, "9.9999E-05", "9,9999E-05"},
      {0.000015f, "1.5E-05", "1,5E-05"},
      {-0.000015f, "-1.5E-05", "-1,5E-05"},
      {0.1f, "0.1", "0,1"},
      {std::numeric_limits<float>::max(), "3.402823E+38", "3,402823E+38"},
      {std::numeric_limits<float>::denorm_min(), "1.401298E-45", "1,401298E-45"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN", "NaN"},
      {inf, "Infinity", "Infinity"},
      {-inf, "-Infinity", "-Infinity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatGeneral(c.value), c.invariant) << "value " << c.value;
    EXPECT_EQ(FormatGeneral(c.value, kComma), c.comma) << "value " << c.value;
  }
}

struct DoubleCase {
  double value;
  const char* invariant;
  const char* comma;
};

TEST(FormatGeneralDouble, Table) {
  // Doubles get up to fifteen significant digits, so the plain form reaches exponent 14:
  // 999999999999999 stays plain and 1000000000000005 does not. The exponent takes a third digit
  // when it needs one, as in 1E-300.
  const DoubleCase cases[] = {
      {0.0, "0", "0"},
      {-0.0, "0", "0"},
      {1.5, "1.5", "1,5"},
      {1.235, "1.235", "1,235"},
      {1000.0, "1000", "1000"},
      {0.1, "0.1", "0,1"},
      {0.1 + 0.2, "0.3", "0,3"},  // 0.30000000000000004 at 15 digits
      {1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
      {-2.0 / 3.0, "-0.666666666666667", "-0,666666666666667"},
      {12345678.0, "12345678", "12345678"},
      {100000000000000.0, "100000000000000", "100000000000000"},
      {999999999999999.0, "999999999999999", "999999999999999"},
      {999999999999999.9, "1E+15", "1E+15"},  // rounds up into the scientific form
      {1000000000000005.0, "1.00000000000001E+15", "1,00000000000001E+15"},  // exact half
      {123456789012345678.0, "1.23456789012346E+17", "1,23456789012346E+17"},
      {0.0001, "0.0001", "0,0001"},
      {0.00001, "1E-05", "1E-05"},
      {0.000012345, "1.2345E-05", "1,2345E-05"},
      {1e-300, "1E-300", "1E-300"},
      {std::numeric_limits<double>::max(), "1.79769313486232E+308", "1,79769313486232E+308"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
      {-std::numeric_limits<double>::infinity(), "-Infinity", "-Infinity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatGeneral(c.value), c.invariant) << "value " << c.value;
    EXPECT_EQ(FormatGeneral(c.value, kComma), c.comma) << "value " << c.value;
  }
}

TEST(FormatGeneral, ExactHalvesGoAwayFromZeroAndNearHalvesFollowTheBinaryValue) {
  // A float holds 1234568.5 exactly, and the digit before the half is even. Rounding half to even
  // would give 1234568, so 1234569 shows that the half moves away from zero.
  EXPECT_EQ(FormatGeneral(1234568.5f), "1234569");
  EXPECT_EQ(FormatGeneral(-1234568.5f), "-1234569");
  // The same check at fifteen digits: the sixteenth digit is a 5 with nothing behind it, and half
  // to even would drop it and give 1E+15.
  EXPECT_EQ(FormatGeneral(1000000000000005.0), "1.00000000000001E+15");
  EXPECT_EQ(FormatGeneral(-1000000000000005.0), "-1.00000000000001E+15");
  EXPECT_EQ(FormatGeneral(1000000000000004.0), "1E+15");
  // Held as 2.00000000000000488..., just below the half.
  EXPECT_EQ(FormatGeneral(2.000000000000005), "2");
  // Held as 1.00000000000000510..., just above it.
  EXPECT_EQ(FormatGeneral(1.000000000000005), "1.00000000000001");
}

struct RoundCase {
  float value;
  float expected;
};

// Widening to double before scaling keeps the digits the float really holds. As a float product,
// 0.05f * 10 would be exactly 0.5 and round to 0; widened, it stays just above the half and gives
// 0.1. True ties go to the even digit: 2.25 to 2.2, 0.75 to 0.8.
TEST(Round1, TiesToEvenOnTheWidenedValue) {
  // 2.35f is 2.34999990..., 1.15f is 1.14999997..., 0.05f is 0.0500000007...
  const RoundCase cases[] = {
      {2.25f, 2.2f}, {0.25f, 0.2f}, {0.75f, 0.8f},           {-2.25f, -2.2f}, {2.35f, 2.3f},
      {1.15f, 1.1f}, {0.05f, 0.1f}, {0.04f, 0.0f},           {1.26f, 1.3f},   {-1.26f, -1.3f},
      {5.0f, 5.0f},  {0.0f, 0.0f},  {123456.75f, 123456.8f},
  };
  for (const auto& c : cases) EXPECT_EQ(Round1(c.value), c.expected) << "value " << c.value;
}

TEST(Round1, LargeMagnitudesAndSpecialValuesPassThrough) {
  // Floats of this size are whole numbers, so there is no decimal to round, and the exact
  // comparison would show any bit disturbed by scaling.
  for (float v : {1e16f, -1e16f, 3e20f, std::numeric_limits<float>::max()})
    EXPECT_EQ(Round1(v), v) << v;
  EXPECT_TRUE(std::isnan(Round1(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_EQ(Round1(std::numeric_limits<float>::infinity()), std::numeric_limits<float>::infinity());
}

TEST(RoundHalfEven, ThreeDecimalsAndWholeNumbers) {
  // 1.0625 and 1.1875 are sums of powers of two, hence real ties at three decimals: the first
  // keeps its even 2, the second moves from 7 to the even 8.
  EXPECT_EQ(RoundHalfEven(1.0625, 3), 1.062);
  EXPECT_EQ(RoundHalfEven(1.1875, 3), 1.188);
  EXPECT_EQ(RoundHalfEven(1.234567, 3), 1.235);
  EXPECT_EQ(RoundHalfEven(-1.0625, 3), -1.062);
  EXPECT_EQ(RoundHalfEven(2.5, 0), 2.0);
  EXPECT_EQ(RoundHalfEven(3.5, 0), 4.0);
  EXPECT_EQ(RoundHalfEven(-2.5, 0), -2.0);
  EXPECT_EQ(RoundHalfEven(2.4999, 0), 2.0);
  // Scaling 3.4e20 up and down again would not give it back exactly.
  EXPECT_EQ(RoundHalfEven(3.4028234663852886e20, 3), 3.4028234663852886e20);
  // Doubles from 2^53 upward are whole, so asking for fifteen decimals must change nothing.
  EXPECT_EQ(RoundHalfEven(1e16, 15), 1e16);
}

// The accepted range is 0 to 15 with both ends included; -1 and 16 are the first counts outside
// it.
TEST(RoundHalfEven, RejectsDecimalsOutsideTheTable) {
  EXPECT_THROW(RoundHalfEven(1.0, -1), std::invalid_argument);
  EXPECT_THROW(RoundHalfEven(1.0, 16), std::invalid_argument);
  EXPECT_NO_THROW(RoundHalfEven(1.0, 15));
}

TEST(TruncateToInt, CutsTowardZeroAndSaturatesOutsideTheIntRange) {
  // Casting NaN or an out-of-range float to int is undefined in C++, so the limits have to be
  // tested before the conversion. The two ends differ: -2^31 is a valid int, while 2^31 is one
  // past the largest and must already saturate.
  struct Case {
    float value;
    int expected;
  } cases[] = {
      {0.0f, 0},
      {41.99f, 41},
      {-41.99f, -41},
      {2147483520.0f, 2147483520},  // the largest float below 2^31
      {2147483648.0f, std::numeric_limits<int>::max()},
      {-2147483648.0f, std::numeric_limits<int>::min()},
      {1e30f, std::numeric_limits<int>::max()},
      {-std::numeric_limits<float>::infinity(), std::numeric_limits<int>::min()},
      {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(TruncateToInt(c.value), c.expected) << c.value;
}

TEST(Culture, FromProcessLocaleReadsTheNumericLocale) {
  // Copied into a string because a later setlocale call may overwrite the returned buffer. The
  // locale belongs to the whole process, so it is put back at the end for the tests that follow.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_NE(std::setlocale(LC_NUMERIC, "C"), nullptr);
  const Culture c = Culture::FromProcessLocale();
  EXPECT_EQ(c.decimalSeparator, '.');
  EXPECT_EQ(c.groupSeparator, ',');  // "C" defines none
  std::setlocale(LC_NUMERIC, saved.c_str());
}

// Texts are remembered by value: the separator and the precision must still tell them apart.
TEST(FormatGeneral, RepeatedValuesKeepTheirCultureAndPrecision) {
  // The second round asks for values that were already formatted in the first. 0.1f and the same
  // number widened to double compare equal, yet must give 0.1 at seven digits and
  // 0.100000001490116 at fifteen.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(FormatGeneral(1.5f), "1.5");
    EXPECT_EQ(FormatGeneral(1.5f, kComma), "1,5");
    EXPECT_EQ(FormatGeneral(0.1f), "0.1");
    EXPECT_EQ(FormatGeneral(0.1), "0.1");
    EXPECT_EQ(FormatGeneral(static_cast<double>(0.1f)), "0.100000001490116");
    EXPECT_EQ(FormatGeneral(-1.5f), "-1.5");
  }
}

// The fast digit printer must give printf's characters wherever the texts use it: the
// guard widths of both precisions and the long exact widths that settle a hidden half.
std::string Printed(bool viaPrintf, double a, int fraction) {
  // Holds the longest text asked for: 770 fraction digits plus sign, leading digit, point,
  // exponent and terminator.
  char buf[1024];
  if (viaPrintf)
    number_text_internal::PrintScientificPrintf(a, fraction, buf, sizeof buf);
  else
    number_text_internal::PrintScientific(a, fraction, buf, sizeof buf);
  return buf;
}

// Digits after the point, so there is one more significant digit than the number says: 6 and 14
// give the seven and fifteen of the texts. 770 goes past the 767 significant digits that the
// longest exact double needs.
constexpr int kFractions[] = {0, 6, 14, 26, 34, 60, 340, 770};

TEST(PrintScientific, MatchesPrintfOnHardValues) {
  // Mixes exact ties with their closest neighbours, values that carry into a new digit, and both
  // ends of the normal and denormal ranges. With no fraction digits, 2.5 is a tie while the next
  // double above it is not, and 9.9999995 carries to 1e+01, which changes the exponent too.
  const double values[] = {
      0.0,
      -0.0,
      0.5,
      2.5,
      0.125,
      1234568.5,
      -1234568.5,
      9.995,
      9.995e-5,
      9.995e20,
      9.9999995,
      999999.97f,
      0.1,
      0.1f,
      1.1f,
      1e7,
      1e-5,
      1e15,
      1e16,
      123456789012345.5,
      std::nextafter(0.5, 0.0),
      std::nextafter(0.5, 1.0),
      std::nextafter(2.5, 3.0),
      1.0 / 3.0,
      2.0 / 3.0,
      std::numeric_limits<double>::denorm_min(),
      std::numeric_limits<double>::min(),
      std::nextafter(std::numeric_limits<double>::min(), 0.0),  // the largest denormal
      std::numeric_limits<double>::max(),
      -std::numeric_limits<double>::max(),
      std::numeric_limits<float>::denorm_min(),
      std::numeric_limits<float>::min(),
      std::numeric_limits<float>::max(),
      std::ldexp(1.0, 1023),
      std::ldexp(1.0, -1074),
      std::ldexp(1.0, 63),
      9007199254740993.0,  // 2^53 + 1 rounds to 2^53
  };
  for (const double v : values)
    for (const int f : kFractions) EXPECT_EQ(Printed(false, v, f), Printed(true, v, f)) << v;
}

TEST(PrintScientific, MatchesPrintfOnSeededBitPatterns) {
  // The standard fixes the output of this generator, so a constant seed gives the same patterns on
  // each run and a failure can be repeated.
  std::mt19937_64 rng(20261225);
  for (int i = 0; i < 20000; ++i) {
    // Raw bits spread the exponents over the whole range, which uniform real numbers would not.
    // The low 32 bits serve again as a float pattern, widened to double before printing.
    const std::uint64_t bits = rng();
    double d = 0;
    float f = 0;
    const auto low = static_cast<std::uint32_t>(bits);
    std::memcpy(&d, &bits, sizeof d);
    std::memcpy(&f, &low, sizeof f);
    for (const double v : {d, static_cast<double>(f)}) {
      // Patterns with all exponent bits set are infinities or NaNs and have no digits to compare.
      if (!std::isfinite(v)) continue;
      // ASSERT stops at the first mismatch; up to 80000 comparisons could otherwise flood the
      // output.
      for (const int fraction : {26, 34})
        ASSERT_EQ(Printed(false, v, fraction), Printed(true, v, fraction)) << v;
    }
  }
}

}  // namespace
}  // namespace brickfield
