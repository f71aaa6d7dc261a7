// The bot deep into a run: every layout family it meets, the plated ones included, is one
// its balls break, so no field stops the game.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/idle_session.h"
#include "app/run_options.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/balls.h"
#include "game/sets.h"
#include "platform/engine.h"
#include "support/files.h"
#include "support/idle_session.h"

namespace brickfield {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// Far enough for the first plated family.
constexpr double kSeconds = 2.5 * 3600;
#else
constexpr double kSeconds = 4.5 * 3600;
#endif

struct Meeting {
  int family = 0;
  int stage = 0;
  double at = 0;
  /// The strongest live ball then, and its tier.
  float damage = 0;
  int tier = 0;
  /// The set it was met with: empty once gone, and cleared if its last block broke.
  Ref<Set> set;
  bool cleared = false;
};

TEST(LayoutFamiliesE2e, TheBotMeetsEachFamilyInTurnAndBreaksItsPlatedBlocks) {
  testing::TempDir dir("families_e2e");
  RunOptions o;
  o.seed = 3;
  o.dataDir = dir.path().string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.bot = true;
  auto game = testing::OpenQuietGame(o);
  ASSERT_TRUE(game);
  const IdleContent& content = game->content();
  ASSERT_FALSE(content.layoutFamilies.empty());
  game->Start();

  // The scene, and these with it, is made again by every prestige.
  Ref<Sets> sets;
  Ref<Arrows> arrows;
  Ref<Set> last;
  std::vector<Meeting> met;
  double now = 0;
  game->Run(kSeconds, [&] {
    now += IdleSession::kFrame;
    Scene* scene = game->engine().scene();
    if (!scene) return;
    if (!sets) {
      sets = scene->FindObjectOfType<Sets>();
      // A set's end comes while it is still the spawner's current one.
      if (sets)
        sets->onEndSet.Add([&] {
          for (Meeting& m : met)
            if (m.set && m.set.get() == sets->_curSet.get()) m.cleared = true;
        });
    }
    if (!arrows) arrows = scene->FindObjectOfType<Arrows>();
    if (!sets || !arrows) return;
    Set* set = sets->_curSet.get();
    if (!set || set == last.get()) return;
    last = set;
    if (!met.empty() && set->_family <= met.back().family) return;
    Meeting m{set->_family, content.assets.stage->Count(), now};
    for (std::size_t t = 0; t < arrows->_tierArrowBases.size(); ++t)
      if (const TierArrowBase* tier = arrows->_tierArrowBases[t]; tier->GetCount() > 0) {
        m.damage = std::max(m.damage, tier->GetDamageArrow());
        m.tier = static_cast<int>(t) + 1;
      }
    m.set = set;
    met.push_back(std::move(m));
  });
  EXPECT_EQ(game->errors(), 0);

  int cleared = 0;
  for (std::size_t i = 0; i < met.size(); ++i) {
    const Meeting& m = met[i];
    const LayoutFamily& f = content.layoutFamilies[static_cast<std::size_t>(m.family)];
    SCOPED_TRACE(f.name + " met at stage " + std::to_string(m.stage) + " with tier " +
                 std::to_string(m.tier));
    EXPECT_GE(m.stage, f.unlockStage);
    EXPECT_EQ(m.family, static_cast<int>(i)) << "families are met in order";
    if (f.armour <= 0) continue;
    // Its balls, with the factors the run has gathered, are at or over the armour.
    EXPECT_GE(m.damage, f.armour);
    // Met well before the end, the plated set is broken (or a prestige started over on it).
    if (m.at < kSeconds - 1800) {
      EXPECT_TRUE(m.cleared || !m.set) << "still on the field after " << (kSeconds - m.at) << " s";
    }
    if (m.cleared) ++cleared;
  }
  EXPECT_GE(cleared, 1) << "the run is long enough to break a plated family's set";
  const auto summary = game->Summarize();
  EXPECT_EQ(summary.layoutFamiliesSeen, static_cast<int>(met.size()));
}

}  // namespace
}  // namespace brickfield
