/*
 * Drives the value holders that the rest of the game listens to or spends from: observable float,
 * int and bool values, an integer kept between zero and a maximum, and a list of prices and
 * levels. Starting states are written straight into public fields where a test needs them, which
 * skips the setters and their clamping. The operation under test then runs, and the stored value
 * is read back together with whatever the listeners recorded.
 */
#include "framework/value_assets.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace brickfield {
namespace {

class ValueAssetsTest : public testing::EngineTest {};

TEST_F(ValueAssetsTest, AssignmentStoresAsGivenThenNotifiesEveryTime) {
  auto& f = engine.assets().Create<FloatWithEvent>("fraction");
  auto& i = engine.assets().Create<IntWithEvent>("count");
  auto& b = engine.assets().Create<BoolWithEvent>("flag");
  std::vector<float> fs;
  std::vector<int> is;
  std::vector<bool> bs;
  int storedFirst = 0;  // listeners that found the new value already stored
  f.onChanged.Add([&](float v) {
    fs.push_back(v);
    // The comparison adds 1 only if the holder already returns the announced value, so a
    // notification sent before the store would leave the sum short.
    storedFirst += v == f.Count();
  });
  i.onChanged.Add([&](int v) {
    is.push_back(v);
    storedFirst += v == i.Count();
  });
  b.onChanged.Add([&](bool v) {
    bs.push_back(v);
    storedFirst += v == b.Value();
  });

  f.SetCount(0.123456f);  // no one-decimal rounding here, unlike the data variables
  f.SetCount(0.123456f);  // an equal value is announced again
  f.SetCount(-1e30f);     // and nothing limits it
  i.SetCount(INT_MIN);
  i.SetCount(INT_MIN);
  b.SetValue(true);
  b.SetValue(true);

  EXPECT_EQ(fs, (std::vector<float>{0.123456f, 0.123456f, -1e30f}));
  EXPECT_EQ(is, (std::vector<int>{INT_MIN, INT_MIN}));
  EXPECT_EQ(bs, (std::vector<bool>{true, true}));
  // Three float, two int and two bool assignments give 3 + 2 + 2 = 7.
  EXPECT_EQ(storedFirst, 7);
  EXPECT_FALSE(engine.prefs().HasKey("fraction"));
  EXPECT_FALSE(engine.saves().Exists("count"));
}

TEST_F(ValueAssetsTest, IntLimitKeepsItsValueBetweenZeroAndMax) {
  struct Case {
    const char* what;
    int maxVal;
    int start;
    std::function<void(IntLimitSO&)> op;
    int expected;
  };
  // The last case starts at -5, outside the range, and adds INT_MIN: the true sum does not fit an
  // int, yet the result has to be 0.
  const std::vector<Case> cases = {
      {"Add at the limit", 3, 3, [](IntLimitSO& s) { s.Add(); }, 3},
      {"Add below the limit", 3, 2, [](IntLimitSO& s) { s.Add(); }, 3},
      {"Substact at 0", 3, 0, [](IntLimitSO& s) { s.Substact(); }, 0},
      {"Substact", 3, 2, [](IntLimitSO& s) { s.Substact(); }, 1},
      {"ChangeVal far below", 3, 3, [](IntLimitSO& s) { s.ChangeVal(-10); }, 0},
      {"ChangeVal far above", 3, 1, [](IntLimitSO& s) { s.ChangeVal(10); }, 3},
      {"ChangeVal inside", 10, 4, [](IntLimitSO& s) { s.ChangeVal(5); }, 9},
      {"SetVal above", 3, 0, [](IntLimitSO& s) { s.SetVal(7); }, 3},
      {"SetVal below", 3, 2, [](IntLimitSO& s) { s.SetVal(-1); }, 0},
      {"SetVal at the limit", 3, 0, [](IntLimitSO& s) { s.SetVal(3); }, 3},
      // Past the int range a change still clamps instead of wrapping around.
      {"Add at INT_MAX", INT_MAX, INT_MAX, [](IntLimitSO& s) { s.Add(); }, INT_MAX},
      {"ChangeVal past INT_MAX", INT_MAX, INT_MAX - 1, [](IntLimitSO& s) { s.ChangeVal(INT_MAX); },
       INT_MAX},
      {"ChangeVal past INT_MIN", 5, -5, [](IntLimitSO& s) { s.ChangeVal(INT_MIN); }, 0},
  };
  for (const Case& c : cases) {
    IntLimitSO s;
    // Writing the fields directly leaves the start value unclamped until the operation runs.
    s.MaxVal = c.maxVal;
    s.val = c.start;
    c.op(s);
    EXPECT_EQ(s.val, c.expected) << c.what;
  }
}

TEST_F(ValueAssetsTest, SetMaxValDoesNotClampUntilTheNextChange) {
  auto& s = engine.assets().Create<IntLimitSO>("ammo");
  s.MaxVal = 10;
  s.SetVal(8);
  s.SetMaxVal(3);
  EXPECT_EQ(s.MaxVal, 3);
  EXPECT_EQ(s.val, 8);
  // 8 - 1 = 7 is still above the new maximum, so the clamp brings it to 3 and not to 2.
  s.Substact();
  EXPECT_EQ(s.val, 3);
}

TEST_F(ValueAssetsTest, FloatListDefaultsAndUpgradeChangesNothing) {
  auto& list = engine.assets().Create<FloatList>("fireRate");
  EXPECT_EQ(list.Prices(),
            (std::vector<int>{100, 200, 500, 1000, 3000, 7000, 20000, 50000, 100000, 500000}));
  EXPECT_EQ(list.Values(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  list._list = {0.5f, 0.4f};
  list.Upgrade();
  EXPECT_EQ(list.List(), (std::vector<float>{0.5f, 0.4f}));
  EXPECT_EQ(list._level, 0);
}

}  // namespace
}  // namespace brickfield
