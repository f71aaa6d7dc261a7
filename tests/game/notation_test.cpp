/*
 * Checks how amounts of money are written in the game's own text and in the short, scientific and
 * engineering notations. The tables drive FormatAmount for floats and FormatTotal for doubles, and
 * the game's text is compared with NumberConverter as the reference. The last test goes through a
 * scene, where the notation comes from a stored integer asset and the same converter calls change
 * their output with it.
 */
#include "game/notation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/data_variables.h"
#include "game/economy.h"
#include "platform/number_text.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

struct Case {
  float amount;
  const char* shortForm;
  const char* scientific;
  const char* engineering;
};

// Three significant digits from a thousand on; below it, the game's own text.
const Case kCases[] = {
    {0.0f, "0", "0", "0"},
    {999.9f, "999.9", "999.9", "999.9"},
    {1000.0f, "1K", "1e3", "1e3"},
    {1234.0f, "1.23K", "1.23e3", "1.23e3"},
    {12345.0f, "12.3K", "1.23e4", "12.3e3"},
    {123456.0f, "123K", "1.23e5", "123e3"},
    // Exact halves go to the even neighbour, as in the game's suffixed text.
    {100500.0f, "100K", "1e5", "100e3"},
    {100600.0f, "101K", "1.01e5", "101e3"},
    // Rounding carries into the next thousand: never "1000K".
    {999600.0f, "1M", "1e6", "1e6"},
    {1234567.0f, "1.23M", "1.23e6", "1.23e6"},
    {12345678.0f, "12.3M", "1.23e7", "12.3e6"},
    {1.5e9f, "1.5B", "1.5e9", "1.5e9"},
    {2.5e12f, "2.5T", "2.5e12", "2.5e12"},
    // The float nearest 10^15 lies just below it and still rounds to 1.00e15.
    {1e15f, "1aa", "1e15", "1e15"},
    {4.2e18f, "4.2ab", "4.2e18", "4.2e18"},
    {5e20f, "500ab", "5e20", "500e18"},
    {std::numeric_limits<float>::max(), "340ah", "3.4e38", "340e36"},
    {-1234567.0f, "-1.23M", "-1.23e6", "-1.23e6"},
};

TEST(NotationTest, TableOfAmountsInEveryNotation) {
  const Culture point = Culture::Invariant();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.amount);
    // The word-length flag matters only to the game's own text; these three notations must ignore
    // it.
    for (bool shortWords : {false, true}) {
      EXPECT_EQ(FormatAmount(c.amount, Notation::kShort, point, shortWords), c.shortForm);
      EXPECT_EQ(FormatAmount(c.amount, Notation::kScientific, point, shortWords), c.scientific);
      EXPECT_EQ(FormatAmount(c.amount, Notation::kEngineering, point, shortWords), c.engineering);
    }
  }
}

TEST(NotationTest, TheDefaultIsExactlyTheGamesOwnText) {
  // Uses a comma for decimals and a point for groups, so a separator fixed in the formatter would
  // show up.
  const Culture comma{.decimalSeparator = ',', .groupSeparator = '.'};
  for (const Culture& culture : {Culture::Invariant(), comma})
    for (float amount :
         {0.0f, 12.5f, 999999.9f, 1000001.0f, 1234567.0f, 999999872.0f, 2.5e12f, 1e18f, 3e38f,
          -5e6f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
      SCOPED_TRACE(amount);
      // Compares texts and not numbers, so the NaN case works too, although NaN never equals
      // itself.
      EXPECT_EQ(FormatAmount(amount, Notation::kGame, culture, false),
                NumberConverter::Convert(amount, culture));
      EXPECT_EQ(FormatAmount(amount, Notation::kGame, culture, true),
                NumberConverter::ConvertShort(amount, culture));
    }
}

TEST(NotationTest, TheCulturesSeparatorAndTheGamesTextForWhatIsNotAFiniteAmount) {
  const Culture comma{.decimalSeparator = ',', .groupSeparator = '.'};
  EXPECT_EQ(FormatAmount(1234567.0f, Notation::kShort, comma, true), "1,23M");
  EXPECT_EQ(FormatAmount(12345678.0f, Notation::kEngineering, comma, true), "12,3e6");
  const float inf = std::numeric_limits<float>::infinity();
  // Infinities and NaN have no digits or exponent to write, so each notation must fall back to the
  // game's text, and here the word-length flag does count.
  for (Notation n : {Notation::kShort, Notation::kScientific, Notation::kEngineering})
    for (float odd : {inf, -inf, std::nanf("")})
      for (bool shortWords : {false, true})
        EXPECT_EQ(FormatAmount(odd, n, comma, shortWords),
                  FormatAmount(odd, Notation::kGame, comma, shortWords));
}

// Totals kept in doubles read as the floats do while a float holds them, and stay numbers
// beyond: the chosen notations carry on, the game's text keeps its largest row.
TEST(NotationTest, TotalsBeyondTheFloatsAreStillNumbers) {
  // Each of these totals fits a float, so both paths must agree. Going through the float matters:
  // 2.147e9 has no exact float, and the text must still come out the same.
  const Culture point = Culture::Invariant();
  for (double total : {0.0, 1437.9, 2.147e9, 5e20, -1234567.0})
    for (int n = 0; n < kNotationCount; ++n)
      for (bool shortWords : {false, true})
        EXPECT_EQ(
            FormatTotal(total, static_cast<Notation>(n), point, shortWords),
            FormatAmount(static_cast<float>(total), static_cast<Notation>(n), point, shortWords));
  // Both totals exceed the largest float, about 3.4e38, so narrowing them would give infinity. The
  // game's text stays on quintillions, 1e18, and lets the number in front grow: 1e40 / 1e18 =
  // 1e22. The short form goes on through its letters instead: "ah" is 1e36, "ai" is 1e39, so 1e40
  // is "10ai".
  const struct {
    double total;
    const char* game;
    const char* gameShort;
    const char* shortForm;
    const char* scientific;
    const char* engineering;
  } beyond[] = {
      {1e40, "1E+22Quintillion", "1E+22Qn", "10ai", "1e40", "10e39"},
      {-2.5e39, "-2.5E+21Quintillion", "-2.5E+21Qn", "-2.5ai", "-2.5e39", "-2.5e39"},
  };
  for (const auto& c : beyond) {
    SCOPED_TRACE(c.total);
    EXPECT_EQ(FormatTotal(c.total, Notation::kGame, point, false), c.game);
    EXPECT_EQ(FormatTotal(c.total, Notation::kGame, point, true), c.gameShort);
    EXPECT_EQ(FormatTotal(c.total, Notation::kShort, point, true), c.shortForm);
    EXPECT_EQ(FormatTotal(c.total, Notation::kScientific, point, true), c.scientific);
    EXPECT_EQ(FormatTotal(c.total, Notation::kEngineering, point, true), c.engineering);
  }
}

TEST(NotationTest, UnknownStoredNumbersAreTheGamesText) {
  EXPECT_EQ(NotationFromInt(2), Notation::kScientific);
  // The count itself is tried because it is the first number past the last notation.
  for (int bad : {-1, kNotationCount, 99}) EXPECT_EQ(NotationFromInt(bad), Notation::kGame);
}

class NotationSceneTest : public testing::EngineTest {};

TEST_F(NotationSceneTest, TheScenesAmountTextsFollowThePlayersChoice) {
  Scene& s = LoadScene([](Scene&) {});
  // A scene without the setting (the level mode, a test) writes the game's own text.
  EXPECT_EQ(NotationOf(s), Notation::kGame);
  // The game's text keeps up to three decimals here, 1.235M, where the short notation would give
  // 1.23M; that tells the two apart.
  EXPECT_EQ(NumberConverter::ConvertShort(s, 1234567.0f), "1.235M");
  // Created after the scene has already been asked once, so the lookup must find a setting that
  // appears later and not hold on to the earlier default.
  auto& chosen = engine.assets().Create<IntData>(kNotationKey);
  chosen.SetCount(static_cast<int>(Notation::kScientific));
  EXPECT_EQ(NumberConverter::ConvertShort(s, 1234567.0f), "1.23e6");
  // With a chosen notation the long and short converters agree; they part again once the game's
  // text is back, which writes "Million" in full.
  EXPECT_EQ(NumberConverter::Convert(s, 1234567.0f), "1.23e6");
  chosen.SetCount(static_cast<int>(Notation::kGame));
  EXPECT_EQ(NumberConverter::Convert(s, 1234567.0f), "1.235Million");
}

}  // namespace
}  // namespace brickfield
