// Income per second: a rolling sum of what hits earned over the last five seconds.

#include "game/income_rate.h"

#include <gtest/gtest.h>

#include "platform/scene.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

class IncomeRateTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    dt = 0.05f;  // five frames a slice
    LoadScene([this](Scene& s) {
      GameObject& o = s.CreateObject("Income");
      label = &o.AddComponent<Text>();
      rate = &o.AddComponent<IncomeRate>();
      rate->_text = label;
    });
    RunFrames(1);
  }

  IncomeRate* rate = nullptr;
  Text* label = nullptr;
};

TEST_F(IncomeRateTest, AveragesTheLastFiveSecondsAndFallsBackToNothing) {
  EXPECT_EQ(rate->PerSecond(), 0.0f);
  EXPECT_EQ(label->text, "0/s");
  // Ten a second for three seconds: 30 in the window of five.
  for (int i = 0; i < 60; ++i) {
    rate->Earned(0.5f);
    RunFrames(1);
  }
  RunSeconds(0.25f);  // the open slice closes
  EXPECT_NEAR(rate->PerSecond(), 30.0f / IncomeRate::kWindowSeconds, 1e-4f);
  EXPECT_EQ(label->text, "6/s");
  // A burst of 100 at once, a second later: the first hits are still inside the window.
  RunSeconds(1);
  rate->Earned(100);
  RunSeconds(0.3f);
  EXPECT_NEAR(rate->PerSecond(), 130.0f / IncomeRate::kWindowSeconds, 1e-4f);
  // Once the window has passed over everything, nothing is earned per second.
  RunSeconds(IncomeRate::kWindowSeconds + 0.3f);
  EXPECT_EQ(rate->PerSecond(), 0.0f);
  EXPECT_EQ(label->text, "0/s");
}

TEST_F(IncomeRateTest, TheLabelChangesOnlyWhenASliceCloses) {
  rate->Earned(50);
  RunFrames(1);
  EXPECT_EQ(label->text, "0/s") << "the open slice is not counted yet";
  RunSeconds(0.25f);
  EXPECT_EQ(label->text, "10/s");
}

// Written as the money label writes amounts; a rate whose words would not fit the line is
// shortened to the letters, never left to shrink.
TEST_F(IncomeRateTest, TheLabelTakesTheMoneysWordsAndLettersWhereTheWordsAreTooLong) {
  const struct {
    float perSecond;
    const char* label;
  } cases[] = {
      {376804.4f, "376804.4/s"},   {6.5e6f, "6.5Million/s"},     {999.9e9f, "999.9Billion/s"},
      {987.654e12f, "987.654T/s"}, {987.654e18f, "987.654Qn/s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RunSeconds(IncomeRate::kWindowSeconds + 0.3f);  // an empty window
    rate->Earned(c.perSecond * IncomeRate::kWindowSeconds);
    RunSeconds(0.25f);
    EXPECT_EQ(label->text, c.label);
    EXPECT_LE(label->text.size(), IncomeRate::kLongestLine);
  }
}

}  // namespace
}  // namespace brickfield
