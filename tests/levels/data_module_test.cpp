/*
 * Checks a module whose level selects both a value and a price from tables, and which saves that
 * level under its own name. The tests set the fields directly to reach each combination, then
 * cover the arithmetic, the range errors, the upgrade condition and the order of event and save.
 */
#include "levels/data_module.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace brickfield {
namespace {

class DataModuleTest : public testing::EngineTest {
 protected:
  // The name doubles as the key of the saved level, so modules that save need different names.
  DataModule& Make(std::string name = "engineModule") {
    return engine.assets().Create<DataModule>(std::move(name));
  }
};

TEST_F(DataModuleTest, CurValueByTypeCalc) {
  struct Case {
    TypeCalc calc;
    float base;
    int level;
    float expected;
  };
  // Default values table: level n holds n + 1.
  const std::vector<Case> cases = {
      {TypeCalc::AddCount, 50, 0, 51},
      {TypeCalc::AddCount, 50, 9, 60},
      {TypeCalc::SubtractCount, 50, 2, 47},
      {TypeCalc::SubtractCount, 1, 4, -4},
      {TypeCalc::AddPercent, 50, 2, 51.5f},  // 50 x 3 / 100 + 50
      {TypeCalc::AddPercent, 0.1f, 0, 0.1f * 1 / 100.0f + 0.1f},
      {TypeCalc::SubtractPercent, 50, 2, 48.5f},
      {TypeCalc::SubtractPercent, 200, 9, 180},
  };
  DataModule& m = Make();
  for (const Case& c : cases) {
    m._typeCalc = c.calc;
    m._baseValue = c.base;
    m._level = c.level;
    // Compares with a small tolerance, as the percent cases divide by 100 and need not be exact. A
    // result may fall below zero: 1 - 5 stays -4.
    EXPECT_FLOAT_EQ(m.GetCurValue(), c.expected)
        << "calc " << static_cast<int>(c.calc) << " level " << c.level;
  }
}

TEST_F(DataModuleTest, UnknownTypeCalcOrMissingEntryIsOutOfRange) {
  DataModule& m = Make();
  m._baseValue = 10;
  m._typeCalc = static_cast<TypeCalc>(4);
  EXPECT_THROW(m.GetCurValue(), std::out_of_range);
  m._typeCalc = static_cast<TypeCalc>(-1);
  EXPECT_THROW(m.GetCurValue(), std::out_of_range);

  // Back to a valid calculation, so that the errors below can only come from the level. The tables
  // hold entries 0 to 9, and 10 and -1 lie just outside.
  m._typeCalc = TypeCalc::AddCount;
  for (int level : {10, -1}) {
    m._level = level;
    EXPECT_THROW(m.GetCurValue(), std::out_of_range) << level;
    EXPECT_THROW(m.GetCurPrice(), std::out_of_range) << level;
  }
}

TEST_F(DataModuleTest, CheckUpgradeNeedsThePriceAndTwoLevelsOfRoom) {
  struct Case {
    int level;
    int maxLevel;
    int money;
    bool expected;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {0, 10, 100, true},  // a price equal to the money is enough
      {0, 10, 99, false},
      {7, 10, 50000, true},  // the last level that offers one
      {7, 10, 49999, false},
      {8, 10, 1000000, false},  // the highest level upgrades reach
      {9, 10, 1000000, false},
      {3, 5, 1000000, false},
      {2, 5, 500, true},
      {10, 20, 1000000, false},  // beyond the price table: no price, no upgrade
      {-1, 10, 1000000, false},
  };
  // clang-format on

  DataModule& m = Make();
  for (const Case& c : cases) {
    m._level = c.level;
    m._maxLevel = c.maxLevel;
    // An upgrade needs level + 2 < maxLevel: 7 + 2 is below 10, while 8 + 2 is not. A level
    // outside the price table gives false here, although GetCurPrice throws for it.
    EXPECT_EQ(m.CheckUpgrade(c.money), c.expected)
        << "level " << c.level << " max " << c.maxLevel << " money " << c.money;
  }
}

TEST_F(DataModuleTest, UpgradeRaisesTheNewLevelThenSaves) {
  DataModule& m = Make("hull");
  std::vector<int> levels;
  std::vector<bool> savedWhenRaised;
  m.onLevelChanged.Add([&](int level) {
    levels.push_back(level);
    // Asks for the save while the event is running. The first upgrade finds none; the second finds
    // the one the first left, so each event comes before its own save.
    savedWhenRaised.push_back(engine.saves().Exists("hull"));
  });
  EXPECT_EQ(m.GetCurPrice(), 100);
  m.Upgrade();
  EXPECT_EQ(m.GetCurPrice(), 200);
  m.Upgrade();
  EXPECT_EQ(m.Level(), 2);
  EXPECT_EQ(levels, (std::vector<int>{1, 2}));
  EXPECT_EQ(savedWhenRaised, (std::vector<bool>{false, true}));
  EXPECT_EQ(engine.saves().LoadInt("hull"), 2);
}

TEST_F(DataModuleTest, LoadDataTakesTheSavedLevelOrStartsAtZero) {
  DataModule& saved = Make("wings");
  DataModule& fresh = Make("cannon");
  engine.saves().Save("wings", 5);
  saved._level = 1;
  fresh._level = 3;  // a configured level is not what a fresh load keeps
  std::vector<int> raised;
  saved.onLevelChanged.Add([&](int level) { raised.push_back(level); });
  // The offset of 100 tells the two modules apart in one list: an event from the fresh module
  // would appear as 100.
  fresh.onLevelChanged.Add([&](int level) { raised.push_back(100 + level); });

  saved.LoadData();
  fresh.LoadData();

  EXPECT_EQ(saved.Level(), 5);
  EXPECT_EQ(fresh.Level(), 0);
  // Only the load that found a saved level raises the event. The fresh one falls back to 0
  // silently and, as checked next, writes nothing.
  EXPECT_EQ(raised, (std::vector<int>{5}));
  EXPECT_FALSE(engine.saves().Exists("cannon"));
}

}  // namespace
}  // namespace brickfield
