// The hit feedback of the idle scene as content builds it: only for a session that draws,
// from fixed pools, showing what hits earned, off while effects are reduced.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "content/idle_scene.h"
#include "content/level_assets.h"
#include "framework/data_variables.h"
#include "game/ball_movement.h"
#include "game/balls.h"
#include "game/economy.h"
#include "game/hit_feedback.h"
#include "game/upgrade_kinds.h"
#include "levels/data_module.h"
#include "levels/ships.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/icons.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

// Runs the shipped idle scene with every tier's saved ball count at its maximum and checks what
// hits put on screen and into the audio record. The fixture writes the counts and the drawn flag
// first, then loads the scene and keeps pointers to the ball controller and to the hit feedback,
// which is null when nothing is drawn. Most tests step frames and read the feedback's pools
// directly, some with a listener of their own on the hit event as an independent count. The last
// test needs no hits: it compares the icon names of the shop and of the level data.
const std::filesystem::path kAssets =
    std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "assets";

// A scene at a full field (every tier at its most balls), drawn or not.
class IdleEffectsTest : public testing::EngineTest {
 protected:
  // The prefs and the drawn flag have to be in place before the scene loads, since the scene
  // starts from them. The lookups need the loaded scene; a null fx is a valid result that the
  // undrawn test expects.
  void Load(bool drawn) {
    content = LoadIdleContent(kAssets);
    content->effects = drawn;
    for (std::size_t i = 0; i < content->balance.tiers.size(); ++i) {
      const std::string tier = idle_names::TierObject(static_cast<int>(i) + 1);
      engine.prefs().SetInt(tier + "count", content->balance.tiers[i].maxCount);
      engine.prefs().SetInt(tier + "allCount", content->balance.tiers[i].maxCount);
    }
    InstallIdleGame(engine, *content);
    engine.LoadScene(kIdleSceneName);
    arrows = scene().FindObjectOfType<Arrows>();
    fx = scene().FindObjectOfType<HitFeedback>();
  }
  // Counts every hit (and keeps the texts of what they earned) from now on.
  void Listen() {
    // The texts gather over the whole test and are not dropped, because an amount still on screen
    // may belong to a hit several frames back.
    arrows->onHitAction.Add(this, "Count", [this](const BlockHit& hit) {
      ++hits;
      // Appended, not "+" + text: GCC 12 warns of a memcpy overlap inside libstdc++ for that
      // (a -Wrestrict false positive).
      std::string text = "+";
      text += NumberConverter::ConvertShort(scene(), hit.earned);
      earned.insert(std::move(text));
    });
  }
  int EffectObjects() {
    // Effects are recognised by object name alone. A search limited to position 0 can match only
    // the start of the name, so HitAmount is a prefix, while the other three names must match
    // exactly.
    auto effect = [](const Component* c) {
      const std::string& name = c->gameObject().name();
      return name.rfind("HitAmount", 0) == 0 || name == "HitFlash" || name == "HitBursts" ||
             name == "BoostStreak";
    };
    int n = 0;
    // Each match adds 1, as the bool converts to int. Pool members at rest have to be counted too,
    // or the total would move with the number of live effects.
    for (const Text* t : scene().FindObjectsOfType<Text>(true)) n += effect(t);
    for (const SpriteRenderer* r : scene().FindObjectsOfType<SpriteRenderer>(true)) n += effect(r);
    for (const ParticleSystem* p : scene().FindObjectsOfType<ParticleSystem>(true)) n += effect(p);
    return n;
  }
  int Balls() const {
    int n = 0;
    for (const TierArrowBase* t : arrows->_tierArrowBases) n += t->GetCount();
    return n;
  }

  std::unique_ptr<IdleContent> content;
  Arrows* arrows = nullptr;
  HitFeedback* fx = nullptr;
  int hits = 0;
  std::set<std::string> earned;
};

TEST_F(IdleEffectsTest, AHeadlessSessionBuildsNoEffectObjects) {
  Load(false);
  ASSERT_TRUE(arrows);
  EXPECT_EQ(fx, nullptr);
  EXPECT_EQ(scene().Find(idle_names::kHitEffects), nullptr);
  EXPECT_EQ(EffectObjects(), 0);
  // Nothing listens to the hits, so a hit pays for no feedback at all.
  EXPECT_EQ(arrows->onHitAction.Count(), 0);
  RunSeconds(5);
  EXPECT_EQ(EffectObjects(), 0);
}

TEST_F(IdleEffectsTest, PoolsStayTheSameSizeOverAThousandHits) {
  Load(true);
  ASSERT_TRUE(fx);
  Listen();
  RunSeconds(2);  // warm-up
  // The baseline is read once hits have been running, so growth after this point means that
  // objects are made per hit.
  const int objects = EffectObjects();
  const std::size_t amounts = fx->_amounts.size(), flashes = fx->_flashes.size(),
                    streaks = fx->_streaks.size();
  ASSERT_GT(objects, 0);
  int mostAmounts = 0, mostFlashes = 0, mostParticles = 0;
  const int start = hits;
  // Two limits end the loop: 1000 further hits, or 60 * 120 = 7200 frames if hits come too slowly,
  // in which case the assertion after it fails. Peaks are sampled each frame because effects fade,
  // and one look at the end could miss them.
  for (int frame = 0; frame < 60 * 120 && hits - start < 1000; ++frame) {
    RunFrames(1);
    mostAmounts = std::max(mostAmounts, fx->LiveAmounts());
    mostFlashes = std::max(mostFlashes, fx->LiveFlashes());
    mostParticles = std::max(mostParticles, fx->_bursts->particleCount());
  }
  ASSERT_GE(hits - start, 1000);
  EXPECT_EQ(EffectObjects(), objects);
  EXPECT_EQ(fx->_amounts.size(), amounts);
  EXPECT_EQ(fx->_flashes.size(), flashes);
  EXPECT_EQ(fx->_streaks.size(), streaks);
  EXPECT_LE(mostParticles, fx->_bursts->main.maxParticles);
  // The pools were used, up to their size, not bypassed.
  EXPECT_GT(mostAmounts, 1);
  EXPECT_GT(mostFlashes, 1);
  EXPECT_GT(mostParticles, 0);
}

TEST_F(IdleEffectsTest, FloatingAmountsShowWhatTheirHitsEarnedAsTheCollectButtonWritesIt) {
  Load(true);
  ASSERT_TRUE(fx);
  Listen();
  int checked = 0;
  for (int frame = 0; frame < 600; ++frame) {
    RunFrames(1);
    for (const HitFeedback::FloatingAmount& a : fx->_amounts) {
      // A negative age marks a slot that shows nothing at the moment, so there is no text to
      // check.
      if (a.age < 0) continue;
      ASSERT_TRUE(a.text->gameObject().activeInHierarchy());
      EXPECT_TRUE(earned.count(a.text->text)) << a.text->text;
      // Its shadow shows the same text with it, under it.
      ASSERT_NE(a.shadow, nullptr);
      EXPECT_TRUE(a.shadow->gameObject().activeInHierarchy());
      EXPECT_EQ(a.shadow->text, a.text->text);
      EXPECT_LT(a.shadow->gameObject().transform().GetSiblingIndex(),
                a.text->gameObject().transform().GetSiblingIndex());
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);

  // One hit of a known amount, large enough for the suffixed form, shown whatever the
  // field's own hits have just shown.
  fx->_amountInterval = 0;
  const float amount = 1234567.0f;
  // Calling the handler directly goes round the hit event, so this amount never enters the earned
  // set and is compared with a fixed text instead. No frame runs before the search, so the new
  // amount still has age 0.
  fx->OnHit({nullptr, {0, 0, 0}, amount, false});
  const auto newest = std::find_if(fx->_amounts.begin(), fx->_amounts.end(),
                                   [](const HitFeedback::FloatingAmount& a) { return a.age == 0; });
  ASSERT_NE(newest, fx->_amounts.end());
  // Written as the collect button writes the uncollected money it adds to.
  EXPECT_EQ(newest->text->text, "+1.235M");
}

TEST_F(IdleEffectsTest, ReduceEffectsTakesTheVisualsOffAtOnceAndKeepsTheClick) {
  Load(true);
  ASSERT_TRUE(fx);
  BoolData& reduce = *content->assets.reduceEffects;
  ASSERT_FALSE(reduce.Value());
  RunSeconds(3);
  // Something must be live before the switch, or the zeros below would prove nothing.
  ASSERT_GT(fx->LiveAmounts() + fx->LiveFlashes() + fx->_bursts->particleCount(), 0);

  reduce.SetValue(true);
  auto& played = engine.audio().played;
  // Cleared after the switch, so a "hit" found later was played while effects were reduced.
  played.clear();
  for (int frame = 0; frame < 300; ++frame) {
    RunFrames(1);
    ASSERT_EQ(fx->LiveAmounts(), 0) << "frame " << frame;
    ASSERT_EQ(fx->LiveFlashes(), 0);
    ASSERT_EQ(fx->_bursts->particleCount(), 0);
  }
  for (const HitFeedback::FloatingAmount& a : fx->_amounts) {
    EXPECT_FALSE(a.text->gameObject().activeSelf());
    EXPECT_FALSE(a.shadow && a.shadow->gameObject().activeSelf());
  }
  // A resting flash keeps its object and only disables its sprite, unlike the amounts, whose whole
  // object goes inactive.
  for (const HitFeedback::Flash& f : fx->_flashes) EXPECT_FALSE(f.sprite->enabled());
  EXPECT_NE(std::find(played.begin(), played.end(), "hit"), played.end());

  reduce.SetValue(false);
  RunSeconds(3);
  EXPECT_GT(fx->LiveAmounts() + fx->LiveFlashes() + fx->_bursts->particleCount(), 0);
}

TEST_F(IdleEffectsTest, TheClickPlaysAFewTimesASecondAtAFullField) {
  Load(true);
  ASSERT_TRUE(fx);
  Listen();
  RunSeconds(5);
  auto& played = engine.audio().played;
  for (int second = 0; second < 3; ++second) {
    played.clear();
    const int before = hits;
    RunSeconds(1);
    // The field must hit more than three times as often as the limiter allows, or staying under
    // the limit would show nothing. With a limit of 8, for example, at least 25 hits are needed in
    // the second.
    ASSERT_GT(hits - before, 3 * fx->_soundLimiter.perSecond()) << Balls() << " balls";
    const auto clicks = std::count(played.begin(), played.end(), "hit");
    EXPECT_GT(clicks, 0);
    EXPECT_LE(clicks, fx->_soundLimiter.perSecond());
  }
}

TEST_F(IdleEffectsTest, BoostDrawsAStreakBehindEveryBallWhileItRuns) {
  Load(true);
  ASSERT_TRUE(fx);
  RunSeconds(1);
  EXPECT_EQ(fx->LiveStreaks(), 0);
  int balls = 0;
  for (const TierArrowBase* t : arrows->_tierArrowBases) balls += t->GetCount();
  ASSERT_GT(balls, 0);
  arrows->SpeedUp();
  RunFrames(2);
  // Every ball gets the same number of copies: with 2 copies and 50 balls, 100 streaks are live.
  EXPECT_EQ(fx->LiveStreaks(), fx->_streakCopies * balls);
  // Each ball has its copies behind it, against the way it flies.
  for (const TierArrowBase* t : arrows->_tierArrowBases)
    for (const Arrow* b : t->AllArrows()) {
      const glm::vec3 at = b->transform().position();
      const glm::vec3 dir = glm::normalize(b->Mover()->_direction);
      int behind = 0;
      for (const SpriteRenderer* s : fx->_streaks) {
        if (!s->enabled()) continue;
        const glm::vec3 to = s->transform().position() - at;
        // The offset is split into a part along the flight and a rest across it. For a ball at the
        // origin flying along +x, a streak at (-0.2, 0) gives along = -0.2 and no rest, so it
        // counts; one at (-0.2, 0.1) leaves a rest of 0.1 and does not.
        const float along = glm::dot(to, dir);
        behind += along < 0 && glm::length(to - dir * along) < 1e-3f;
      }
      // At least, not exactly: another ball's streaks may happen to lie on the same line.
      EXPECT_GE(behind, fx->_streakCopies);
    }
  RunSeconds(content->balance.balls.speedUpTime + 0.5f);
  EXPECT_EQ(fx->LiveStreaks(), 0);
}

TEST_F(IdleEffectsTest, EveryUpgradeKindAndHangarModuleHasAnIconOfItsOwn) {
  Load(false);
  std::set<std::string> names;
  for (const UpgradeType* kind : content->assets.upgradeKinds) {
    EXPECT_NE(FindIcon(kind->Ico()), nullptr) << kind->Label() << ": " << kind->Ico();
    names.insert(kind->Ico());
  }
  // The set drops duplicates, so equal sizes mean that no two kinds share an icon.
  EXPECT_EQ(names.size(), content->assets.upgradeKinds.size());
  auto* crystal = scene().Find("CrystalIcon");
  ASSERT_TRUE(crystal);
  EXPECT_NE(FindIcon(crystal->GetComponent<Image>()->sprite), nullptr);

  Engine levelEngine;
  const LevelAssets level =
      MakeLevelAssets(levelEngine.assets(), LoadLevelBalance(kAssets / "levels.json"));
  ASSERT_FALSE(level.ships.empty());
  for (const ShipData* ship : level.ships) {
    // The set starts afresh for each ship: icons must differ within one hangar, while two ships
    // may use the same one.
    std::set<std::string> modules;
    for (const DataModule* m : ship->DataModules()) {
      EXPECT_NE(FindIcon(m->Ico()), nullptr)
          << ship->Name() << " " << m->Label() << ": " << m->Ico();
      modules.insert(m->Ico());
    }
    EXPECT_EQ(modules.size(), ship->DataModules().size()) << ship->Name();
  }
}

}  // namespace
}  // namespace brickfield
