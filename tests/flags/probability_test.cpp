/*
 * Checks a weighted pick in two layers: the arithmetic that turns float boundaries into percent
 * thresholds and maps a draw to an item index, then picks made through a scene's generator or by a
 * component in a running scene. The tests that count or predict draws seed a separate Random with
 * the same number as the engine's. That twin foretells the next draw, and comparing one further
 * value from both generators shows whether the pick consumed as many draws as expected. Expected
 * items are computed with Thresholds and ItemFor, so those tests lean on the arithmetic tests for
 * the numbers themselves.
 */
#include "flags/probability.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/random.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

TEST(ProbabilityTest, BoundariesBecomeWholePercentsTruncated) {
  // The closing 100 is added for the last item, which has no boundary of its own. 0.7f is stored
  // slightly below 0.7, so 70 needs the product rounded to float before truncation; computed in
  // double it would become 69.
  EXPECT_EQ(Probability::Thresholds({0.3f, 0.7f}), (std::vector<int>{30, 70, 100}));
  EXPECT_EQ(Probability::Thresholds({0.299f}), (std::vector<int>{29, 100}));
  EXPECT_EQ(Probability::Thresholds({0.999f, 1.0f}), (std::vector<int>{99, 100, 100}));
  EXPECT_EQ(Probability::Thresholds({}), (std::vector<int>{100}));
}

TEST(ProbabilityTest, FirstItemWhoseThresholdReachesTheDraw) {
  const std::vector<int> thresholds{30, 70, 100};
  // A threshold belongs to its own item: 30 still picks item 0 and 31 is the first draw for item
  // 1.
  const struct { int r, item; } cases[] = {{0, 0}, {30, 0}, {31, 1}, {70, 1}, {71, 2}, {99, 2}};
  for (const auto& c : cases) EXPECT_EQ(Probability::ItemFor(thresholds, c.r), c.item) << c.r;
}

// How many of the 100 possible draws pick each item.
std::vector<int> DrawsPerItem(const std::vector<float>& prob) {
  const std::vector<int> thresholds = Probability::Thresholds(prob);
  // There is one more item than there are boundaries.
  std::vector<int> draws(prob.size() + 1, 0);
  for (int r = 0; r < 100; ++r) {
    const int item = Probability::ItemFor(thresholds, r);
    EXPECT_GE(item, 0) << "nothing picked for r = " << r;
    // EXPECT_GE lets the loop go on after a failure, so a negative item must not reach the index.
    if (item >= 0) ++draws[static_cast<std::size_t>(item)];
  }
  return draws;
}

TEST(ProbabilityTest, SharesOfTheHundredDraws) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Counts follow from inclusive thresholds: 30, 70, 100 give draws 0-30, 31-70 and 71-99, which
  // is 31, 40 and 29. A boundary of -0.005 truncates from -0.5 to 0 and so still takes the draw 0.
  const struct {
    std::vector<float> prob;
    std::vector<int> draws;
  } cases[] = {
      {{0.5f}, {51, 49}},  // the first item also takes r = 0
      {{0.3f, 0.7f}, {31, 40, 29}},
      {{0.299f}, {30, 70}},
      {{}, {100}},
      {{0.7f, 0.3f}, {71, 0, 29}},  // not ascending: the middle item is unreachable
      {{1.0f, 1.0f}, {100, 0, 0}},
      // Outside [0, 1]: no undefined conversion, and each pick as the truncated value gives.
      {{-0.005f}, {1, 99}},
      {{-1e20f}, {0, 100}},
      {{1e20f}, {100, 0}},
      {{nan, 0.5f}, {0, 51, 49}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DrawsPerItem(c.prob), c.draws)
        << "first boundary " << (c.prob.empty() ? -1.0f : c.prob[0]);
  }
}

class ProbabilityObjectTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    LoadScene([](Scene&) {});
    scene().random().Seed(7);
  }
  // True when the scene's generator has drawn exactly as often as `twin`.
  bool InStep(Random& twin) { return scene().random().Range(0, 1 << 30) == twin.Range(0, 1 << 30); }
};

TEST_F(ProbabilityObjectTest, OneItemIsPickedWithoutADraw) {
  Random twin(7);
  const std::vector<std::string> one{"only"};
  for (const std::vector<float>& prob : {std::vector<float>{}, {0.2f, 0.9f}, {0.5f}}) {
    const auto [found, item] = Probability::ProbabilityObject(scene(), one, prob);
    EXPECT_TRUE(found);
    EXPECT_EQ(item, "only");
  }
  // InStep draws from both generators, so it has to come last. The twin has not drawn before this,
  // so agreement means the three picks used no random number.
  EXPECT_TRUE(InStep(twin));
}

TEST_F(ProbabilityObjectTest, MismatchedListsPickNothing) {
  Random twin(7);
  // With two or more items the boundaries must number one fewer than the items; a surplus is
  // refused just like a shortage. The refused result carries a value-initialized item, here 0.
  const struct {
    std::vector<int> obj;
    std::vector<float> prob;
  } cases[] = {
      {{1, 2}, {}}, {{1, 2, 3}, {0.5f}}, {{}, {}}, {{1, 2}, {0.3f, 0.6f}}, {{}, {0.5f}},
  };
  for (const auto& c : cases) {
    const auto [found, item] = Probability::ProbabilityObject(scene(), c.obj, c.prob);
    EXPECT_FALSE(found) << c.obj.size() << " items, " << c.prob.size() << " boundaries";
    EXPECT_EQ(item, 0);
  }
  EXPECT_TRUE(InStep(twin));
}

TEST_F(ProbabilityObjectTest, OneDrawFromZeroToNinetyNinePerPick) {
  Random twin(7);
  const std::vector<int> obj{10, 20, 30};
  const std::vector<float> prob{0.3f, 0.7f};
  const std::vector<int> thresholds = Probability::Thresholds(prob);
  for (int i = 0; i < 300; ++i) {
    // The twin draws first with the bounds the pick should use. ASSERT ends the test at the first
    // difference, since later picks would no longer line up.
    const int r = twin.Range(0, 100);
    const auto [found, item] = Probability::ProbabilityObject(scene(), obj, prob);
    ASSERT_TRUE(found);
    ASSERT_EQ(item, obj[static_cast<std::size_t>(Probability::ItemFor(thresholds, r))])
        << "pick " << i << ", r = " << r;
  }
  EXPECT_TRUE(InStep(twin));
}

class ProbabilityComponentTest : public testing::EngineTest {
 protected:
  // The information lines written while a scene with one configured Probability loads
  // and runs a few frames.
  std::vector<std::string> LinesOf(std::vector<std::string> items, std::vector<float> prob) {
    // Seeding and clearing the log come before the load, so that neither a draw nor a line made
    // while the scene starts is missed or shifted.
    engine.random().Seed(11);
    log().Clear();
    LoadScene([&](Scene& s) {
      auto& p = s.CreateObject("Pick").AddComponent<Probability>();
      p.OriginObj = items;
      p.probability = prob;
    });
    // Running more than one frame would expose an item logged repeatedly.
    RunFrames(5);
    std::vector<std::string> lines;
    for (const Log::Line& l : log().lines())
      if (l.level == Log::Level::Info) lines.push_back(l.text);
    return lines;
  }
};

TEST_F(ProbabilityComponentTest, LogsThePickedItemOnceOnItsFirstFrame) {
  Random twin(11);
  const std::vector<std::string> items{"red", "green", "blue"};
  const std::vector<float> prob{0.3f, 0.7f};
  const int r = twin.Range(0, 100);
  const auto expected =
      items[static_cast<std::size_t>(Probability::ItemFor(Probability::Thresholds(prob), r))];
  EXPECT_EQ(LinesOf(items, prob), std::vector<std::string>{expected});
}

TEST_F(ProbabilityComponentTest, LogsTheItemOnlyWhateverThePick) {
  EXPECT_EQ(LinesOf({"solo"}, {0.4f, 0.8f}), std::vector<std::string>{"solo"});
  // Two items without a boundary do not match, so the empty default string is logged.
  EXPECT_EQ(LinesOf({"a", "b"}, {}), std::vector<std::string>{""});
}

}  // namespace
}  // namespace brickfield
