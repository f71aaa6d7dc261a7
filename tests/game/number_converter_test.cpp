#include <gtest/gtest.h>

#include "game/economy.h"
#include "platform/number_text.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

struct Case {
  float number;
  const char* word;
  const char* letter;
  // The same with a comma as the current culture's decimal separator.
  const char* wordComma;
  const char* letterComma;
};

const Case kCases[] = {
    {0.0f, "0", "0", "0", "0"},
    {12.5f, "12.5", "12.5", "12.5", "12.5"},
    {999999.9f, "999999.9", "999999.9", "999999.9", "999999.9"},
    {1000000.0f, "1000000", "1000000", "1000000", "1000000"},
    {1000001.0f, "1Million", "1M", "1Million", "1M"},
    {1234567.0f, "1.235Million", "1.235M", "1,235Million", "1,235M"},
    // Exact halves of the third decimal go to the even neighbour.
    {1062500.0f, "1.062Million", "1.062M", "1,062Million", "1,062M"},
    {1187500.0f, "1.188Million", "1.188M", "1,188Million", "1,188M"},
    {2500000.0f, "2.5Million", "2.5M", "2,5Million", "2,5M"},
    // The float is 999,999,872: it rounds up to 1000 and is not carried into billions.
    {999999900.0f, "1000Million", "1000M", "1000Million", "1000M"},
    {1500000000.0f, "1.5Billion", "1.5B", "1,5Billion", "1,5B"},
    // The float nearest 10^12 is the trillion threshold itself, so not above it.
    {1e12f, "1000Billion", "1000B", "1000Billion", "1000B"},
    {2.5e12f, "2.5Trillion", "2.5T", "2,5Trillion", "2,5T"},
    {1.5e15f, "1.5Quadrillion", "1.5Qd", "1,5Quadrillion", "1,5Qd"},
    {1e18f, "1000Quadrillion", "1000Qd", "1000Quadrillion", "1000Qd"},
    {2.5e18f, "2.5Quintillion", "2.5Qn", "2,5Quintillion", "2,5Qn"},
    // Amounts beyond the last row keep its suffix and grow in front of it.
    {3e21f, "3000Quintillion", "3000Qn", "3000Quintillion", "3000Qn"},
    {-5000000.0f, "-5000000", "-5000000", "-5000000", "-5000000"},
};

TEST(NumberConverterTest, PointCulture) {
  const Culture point = Culture::Invariant();
  for (const Case& c : kCases) {
    EXPECT_EQ(NumberConverter::Convert(c.number, point), c.word) << c.number;
    EXPECT_EQ(NumberConverter::ConvertShort(c.number, point), c.letter) << c.number;
  }
}

TEST(NumberConverterTest, CommaCultureAffectsOnlySuffixedAmounts) {
  const Culture comma{.decimalSeparator = ',', .groupSeparator = '.'};
  for (const Case& c : kCases) {
    EXPECT_EQ(NumberConverter::Convert(c.number, comma), c.wordComma) << c.number;
    EXPECT_EQ(NumberConverter::ConvertShort(c.number, comma), c.letterComma) << c.number;
  }
}

class NumberConverterSceneTest : public testing::EngineTest {};

TEST_F(NumberConverterSceneTest, SceneOverloadsUseTheEnginesCurrentCulture) {
  LoadScene([](Scene&) {});
  engine.culture() = Culture{.decimalSeparator = ','};
  EXPECT_EQ(NumberConverter::Convert(scene(), 1234567.0f), "1,235Million");
  EXPECT_EQ(NumberConverter::ConvertShort(scene(), 2.5e18f), "2,5Qn");
  EXPECT_EQ(NumberConverter::Convert(scene(), 12.5f), "12.5");
  engine.culture() = Culture{.decimalSeparator = '.'};
  EXPECT_EQ(NumberConverter::ConvertShort(scene(), 1234567.0f), "1.235M");
}

}  // namespace
}  // namespace brickfield
