// Balls flying for a long time in a walled field full of blocks, and the money that their
// hits earn, end to end.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/ball_fixtures.h"
#include "platform/number_text.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::BallDef;
using testing::BallPrefab;
using testing::MakeBlock;
using testing::MakeTier;

constexpr float kSoakSeconds = 30 * 60;

constexpr float kRadius = 0.15f;
constexpr float kBallWidth = 2 * kRadius;
const glm::vec2 kHalf{3, 5};  // the inner box of the field

class PlayFieldTest : public testing::EngineTest {
 protected:
  PlayFieldTest() {
    kinds = testing::MakeBallKinds(engine.assets());
    eco = testing::MakeEconomy(engine.assets());
  }

  // A walled field, blocks whose health never empties (some one ball-width from the
  // walls and from each other), and a controller with two tiers of `perTier` balls.
  void Build(int perTier, float blockHealth) {
    LoadScene([this, perTier, blockHealth](Scene& s) {
      testing::IgnoreBallPairs(s);
      testing::MakeWalledField(s, kHalf, 1.0f, kinds.wall);
      int n = 0;
      auto block = [&](glm::vec2 at, glm::vec2 size) {
        blocks.push_back(
            &MakeBlock(s, "Block" + std::to_string(n++), at, size, blockHealth, kinds.block));
      };
      for (float x = -1.5f; x < 1.6f; x += 0.6f)
        for (float y = 0; y < 3.1f; y += 0.5f) block({x, y}, {0.5f, 0.3f});
      // Columns a ball-width from the side walls.
      for (float y = -2; y < 2.1f; y += 0.8f) {
        block({-kHalf.x + kBallWidth + 0.2f, y}, {0.4f, 0.5f});
        block({kHalf.x - kBallWidth - 0.2f, y}, {0.4f, 0.5f});
      }
      // A row a ball-width below the top wall, with ball-wide gaps between its blocks.
      for (float x = -2; x < 2.1f; x += 1) block({x, kHalf.y - kBallWidth - 0.15f}, {0.7f, 0.3f});

      GameObject& o = s.CreateObject("Arrows");
      arrows = &o.AddComponent<Arrows>();
      testing::Wire(*arrows, eco);
      const BallDef def{.speed = 5, .radius = kRadius, .entities = kinds.targets};
      for (int t = 1; t <= 2; ++t) {
        auto& tier =
            MakeTier(s, "Tier" + std::to_string(t), eco, BallPrefab(def), {t == 1 ? 2.0f : 5.0f});
        tier._maxCount = perTier;
        tier._curCount = perTier;
        arrows->_tierArrowBases.push_back(&tier);
      }
    });
    arrows->_freePos = {0, -3, 0};
    arrows->RestoreArrows();
  }

  std::vector<MoverPhys*> Movers() const {
    std::vector<MoverPhys*> out;
    for (TierArrowBase* t : arrows->_tierArrowBases)
      for (Arrow* a : t->AllArrows()) out.push_back(a->Mover());
    return out;
  }

  testing::BallKinds kinds;
  testing::Economy eco;
  Arrows* arrows = nullptr;
  std::vector<Area*> blocks;
};

TEST_F(PlayFieldTest, HundredBallsStayInTheFieldForTheWholeSoak) {
  Build(50, 1e12f);
  eco.holdSpeedUp->_count = 50;  // a held speed-up triples the speed
  const std::vector<MoverPhys*> movers = Movers();
  ASSERT_EQ(movers.size(), 100u);

  long hits = 0;
  for (MoverPhys* m : movers) m->onHit.Add([&hits](Transform*) { ++hits; });
  float deepest = 0;  // how far a ball's edge went past a wall's face
  int outside = 0;
  int nan = 0;
  const int frames = static_cast<int>(kSoakSeconds * 60);
  for (int f = 0; f < frames; ++f) {
    const int second = f / 60;
    // Hold the speed-up button for 10 seconds of every minute.
    if (second % 60 < 10) arrows->SpeedUp();
    // A new set every 90 seconds moves every ball to its free position.
    if (f % (90 * 60) == 0 && f > 0)
      arrows->SetFreePos(second % 180 == 0 ? glm::vec3(0, -3, 0) : glm::vec3(1.5f, -4, 0));
    RunFrames(1);
    for (const MoverPhys* m : movers) {
      const glm::vec3 p = m->transform().position();
      const glm::vec3 d = m->_direction;
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(d.x) ||
          !std::isfinite(d.y)) {
        ++nan;
        continue;
      }
      const float past =
          std::max(std::abs(p.x) + kRadius - kHalf.x, std::abs(p.y) + kRadius - kHalf.y);
      deepest = std::max(deepest, past);
      if (std::abs(p.x) > kHalf.x || std::abs(p.y) > kHalf.y) ++outside;
    }
    if (outside || nan) break;
  }
  EXPECT_EQ(nan, 0);
  EXPECT_EQ(outside, 0) << "ball centres found beyond a wall's face";
  // At most one step of the fastest ball (0.3) past a face: the contact is caught in the
  // sweep and the ball turns back.
  EXPECT_LT(deepest, 0.3f);
  EXPECT_GT(hits, static_cast<long>(kSoakSeconds) * 50);  // the balls kept hitting
  for (const Area* b : blocks) EXPECT_FALSE(b->Health()->CheckDead());
  std::printf("soak: %.0f s, %ld hits, deepest edge past a wall %.4f\n", kSoakSeconds, hits,
              deepest);
}

// The money of a minute of play is exactly the replay of every hit that the blocks
// counted, each credited through the one-decimal rounding of its assignment.
TEST_F(PlayFieldTest, MinuteOfHitsPaysTheirDamageTimesTheEarningsFactor) {
  Build(4, 1e6f);
  eco.factorEarn->_count = 1.5f;
  eco.credits->_count = 20;
  std::vector<float> dealt;
  std::vector<float> last(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    Health* h = blocks[i]->Health();
    last[i] = h->_health;
    h->onChangeHealth.Add([h, i, &dealt, &last](int) {
      dealt.push_back(last[i] - h->_health);
      last[i] = h->_health;
    });
  }
  RunSeconds(60);
  ASSERT_GT(dealt.size(), 100u);
  float uncollected = 0;
  int tier1 = 0, tier2 = 0;
  for (float d : dealt) {
    ASSERT_TRUE(d == 2.0f || d == 5.0f) << d;
    (d == 2.0f ? tier1 : tier2)++;
    uncollected = Round1(uncollected + (1.5f * d) * (1.0f + 20.0f / 100.0f));
  }
  EXPECT_GT(tier1, 0);
  EXPECT_GT(tier2, 0);
  EXPECT_EQ(eco.uncollected->Count(), uncollected);
  EXPECT_EQ(eco.prestige->Count(), uncollected);
}

}  // namespace
}  // namespace brickfield
