// What must come out the same on every target the game is built for (the desktop and the
// browser): seeded draws, and the float texts the saves are written with.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "platform/random.h"

namespace brickfield {
namespace {

// The draws GCC's library gives for seed 7, which saved seeds have always been played with.
TEST(PortabilityTest, SeededIntegerDrawsAreTheSameEverywhere) {
  Random random(7);
  std::vector<int> draws;
  for (int i = 0; i < 6; ++i) draws.push_back(random.Range(0, 10));
  for (int i = 0; i < 3; ++i) draws.push_back(random.Range(-5, 5));
  for (int i = 0; i < 3; ++i) draws.push_back(random.Range(0, 1 << 30));
  draws.push_back(random.Range(std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  draws.push_back(random.Range(3, 4));
  EXPECT_EQ(draws, (std::vector<int>{7, 9, 1, 8, 1, 0, 3, 4, -3, 770845359, 811475052, 640152828,
                                     -440468420, 3}));
}

std::string Shortest(float f) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  EXPECT_EQ(ec, std::errc());
  return std::string(buf, end);
}

TEST(PortabilityTest, FloatsAreWrittenInTheirShortestForm) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.1f, "0.1"},
      {1.0f, "1"},
      {1e10f, "1e+10"},
      {123456.0f, "123456"},
      {1.5e-5f, "1.5e-05"},
      {3.4028235e38f, "3.4028235e+38"},
      {1e-45f, "1e-45"},
      {-0.0f, "-0"},
      {100.0f, "100"},
      {1234567.0f, "1234567"},
      {0.0001f, "1e-04"},
      {2.5f, "2.5"},
      {16777216.0f, "16777216"},
      {1e7f, "1e+07"},
      {0.3f, "0.3"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shortest(c.value), c.text) << c.text;
  char small[3];
  EXPECT_EQ(std::to_chars(small, small + sizeof small, 0.125f).ec, std::errc::value_too_large);
}

TEST(PortabilityTest, FloatsAreReadByTheStandardGrammar) {
  const struct {
    const char* text;
    std::errc error;
    std::size_t used;
    double value;
  } cases[] = {
      {"1.5", std::errc(), 3, 1.5},
      {"-2.25e1x", std::errc(), 7, -22.5},
      {".5", std::errc(), 2, 0.5},
      {"5.", std::errc(), 2, 5.0},
      // An exponent without digits is not part of the number.
      {"1e", std::errc(), 1, 1.0},
      // No hex in the general format: "0", then "x10" is left.
      {"0x10", std::errc(), 1, 0.0},
      {"+1", std::errc::invalid_argument, 0, 0},
      {" 1", std::errc::invalid_argument, 0, 0},
      {"-", std::errc::invalid_argument, 0, 0},
      {"", std::errc::invalid_argument, 0, 0},
      {"1e999", std::errc::result_out_of_range, 5, 0},
  };
  for (const auto& c : cases) {
    const std::string text = c.text;
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    EXPECT_EQ(r.ec, c.error) << text;
    if (c.error != std::errc::invalid_argument) {
      EXPECT_EQ(static_cast<std::size_t>(r.ptr - text.data()), c.used) << text;
    }
    if (c.error == std::errc()) {
      EXPECT_EQ(value, c.value) << text;
    }
  }
  float f = 7;
  const std::string inf = "inf", big = "1e40";
  EXPECT_EQ(std::from_chars(inf.data(), inf.data() + inf.size(), f).ec, std::errc());
  EXPECT_TRUE(std::isinf(f));
  f = 7;
  EXPECT_EQ(std::from_chars(big.data(), big.data() + big.size(), f).ec,
            std::errc::result_out_of_range);
  // Out of range leaves the value as it was.
  EXPECT_EQ(f, 7.0f);
}

}  // namespace
}  // namespace brickfield
