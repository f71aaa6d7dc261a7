/*
 * Pins down the set health formula and the way its factors are stored. The first tests call
 * GetHealth on a bare HealthSet with no engine, varying stage, block count and multipliers. The
 * fixture below loads one in a scene with telltale values and compares its working factors with
 * the saved ones. Saved values have to be written before Load, since that is when the component
 * reads them.
 */
#include "game/stage_health.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using ::testing::ElementsAre;

TEST(HealthSetTest, SetHealthWithTheCreationDefaults) {
  struct Case {
    int stage;
    float at10;
    float at71;
  };
  // Ten blocks are in the lowest step and 71 in the highest, so the second figure is five times
  // the first: 12.0746 * 5 = 60.373.
  const std::vector<Case> cases = {
      {0, -21.4671f, -107.3355f},
      {1, 12.0746f, 60.373f},
      {10, 383.2629f, 1916.3145f},
      {11, 154.4926f, 772.4628f},
  };
  const HealthSet health;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    EXPECT_NEAR(health.GetHealth(c.stage, 10), c.at10, 1e-4f);
    // Neighbouring floats near 1916 are about 0.00012 apart, more than this tolerance. The largest
    // case must therefore match to the last bit, and even reordering the arithmetic can break it.
    EXPECT_NEAR(health.GetHealth(c.stage, 71), c.at71, 1e-4f);
  }
  // Only the tenth stage carries the bonus multiple.
  EXPECT_GT(health.GetHealth(10, 10), health.GetHealth(11, 10));
}

TEST(HealthSetTest, ThePolynomialAloneAndTheTwoMultipliers) {
  HealthSet health;
  // A multiple of 1 leaves the bare polynomial. Stage 0 counts as a multiple of ten here: -7.1557
  // times the default multiple of 3 gives the -21.4671 listed above.
  health._bonusMultiple = 1;
  EXPECT_NEAR(health.GetHealth(0, 10), -7.1557f, 1e-4f);
  const float plain20 = health.GetHealth(20, 1);
  const float plain21 = health.GetHealth(21, 1);
  health._bonusMultiple = 3;
  EXPECT_FLOAT_EQ(health.GetHealth(20, 1), plain20 * 3);
  EXPECT_FLOAT_EQ(health.GetHealth(21, 1), plain21);
  const float final1 = health.GetHealth(7, 40);
  health._finalFactor = 2.5f;
  EXPECT_FLOAT_EQ(health.GetHealth(7, 40), final1 * 2.5f);
}

TEST(HealthSetTest, BlockCountStepsAreTestedFromTheTop) {
  const HealthSet health;
  // Stage 5 carries no bonus multiple, and one block has step 1, so this is the unit for all the
  // steps below.
  const float one = health.GetHealth(5, 1);
  const std::vector<std::pair<int, float>> steps = {
      {0, 1},  {1, 1},  {10, 1}, {11, 2}, {30, 2},  {31, 3},
      {50, 3}, {51, 4}, {70, 4}, {71, 5}, {500, 5},
  };
  for (const auto& [count, step] : steps) {
    SCOPED_TRACE(count);
    EXPECT_FLOAT_EQ(health.GetHealth(5, count), one * step);
  }
}

class HealthSetLoadTest : public testing::EngineTest {
 protected:
  // Builds a HealthSet whose configured working factors differ from its defaults, and
  // records its onLoad.
  HealthSet& Load() {
    LoadScene([this](Scene& s) {
      auto& h = s.CreateObject("Field").AddComponent<HealthSet>();
      // No default equals 9, so a 9 seen later would mean that loading had not replaced the
      // configured value.
      h._factor1 = 9;
      h._factor2 = 9;
      h._factor3 = 9;
      h._factor4 = 9;
      h._factor5 = 9;
      h._finalFactor = 9;
      h._factor1Default = 1;
      h._factor2Default = 2;
      h._factor3Default = 3;
      h._factor4Default = 4;
      h._factor5Default = 5;
      h._finalFactorDefault = 6;
      h.onLoad.Add([this] { ++loads; });
      health = &h;
    });
    return *health;
  }
  std::array<float, 6> Working() const {
    return {health->Factor1(), health->Factor2(), health->Factor3(),
            health->Factor4(), health->Factor5(), health->FinalFactor()};
  }
  // Same order as Working, so one expected list can be checked against both.
  std::array<float, 6> Saved() {
    SaveStore& s = engine.saves();
    return {s.LoadFloat("setHealthF1"), s.LoadFloat("setHealthF2"), s.LoadFloat("setHealthF3"),
            s.LoadFloat("setHealthF4"), s.LoadFloat("setHealthF5"), s.LoadFloat("setHealthFinal")};
  }

  HealthSet* health = nullptr;
  int loads = 0;
};

TEST_F(HealthSetLoadTest, FirstStartSavesTheDefaults) {
  Load();
  EXPECT_THAT(Working(), ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_THAT(Saved(), ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(loads, 1);
}

TEST_F(HealthSetLoadTest, ALaterStartLoadsTheSavedFactors) {
  SaveStore& s = engine.saves();
  s.Save("setHealthF1", 0.5f);
  s.Save("setHealthF2", 1.5f);
  s.Save("setHealthF3", 2.5f);
  s.Save("setHealthF4", 3.5f);
  s.Save("setHealthF5", 4.5f);
  s.Save("setHealthFinal", 5.5f);
  Load();
  EXPECT_THAT(Working(), ElementsAre(0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f));
  EXPECT_EQ(loads, 1);
}

TEST_F(HealthSetLoadTest, OnlyTheFirstIdentifierDecidesAndMissingOnesReadZero) {
  engine.saves().Save("setHealthF1", 0.25f);
  Load();
  // Once the first identifier exists, the rest are read without a fallback to the defaults, and an
  // absent one becomes 0.
  EXPECT_THAT(Working(), ElementsAre(0.25f, 0, 0, 0, 0, 0));

  engine.saves().Delete("setHealthF1");
  engine.saves().Save("setHealthF2", 7.0f);
  Load();  // no "setHealthF1": the defaults, saved over the stray entry
  EXPECT_THAT(Working(), ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_THAT(Saved(), ElementsAre(1, 2, 3, 4, 5, 6));
}

TEST_F(HealthSetLoadTest, UpdateFactorsAndLoadDefaultSaveAtOnce) {
  HealthSet& h = Load();
  // Loading already raised onLoad once; the reset lets the checks see just the two calls below.
  // UpdateFactors doesn't raise it, LoadDefault does.
  loads = 0;
  h.UpdateFactors(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 2);
  EXPECT_THAT(Working(), ElementsAre(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 2));
  EXPECT_THAT(Saved(), ElementsAre(0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 2));
  EXPECT_EQ(loads, 0);

  h.LoadDefault();
  EXPECT_THAT(Saved(), ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(loads, 1);
}

}  // namespace
}  // namespace brickfield
