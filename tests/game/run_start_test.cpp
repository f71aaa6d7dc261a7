/*
 * Tests the start of a run: a set is spawned, balls are restored or a first one given, the shop is
 * filled, and then onInitialized fires. The scene comes from a shared builder, and the tests
 * prepare stored counts beforehand and inspect the result through the idle scene's pointers.
 * Listeners that must witness the start are attached inside the scene callback, because by the
 * time loading has returned the sequence may already be over.
 */
#include "game/run_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "idle_fixture.h"
#include "platform/log.h"

namespace brickfield {
namespace {

using testing::IdleScene;

/// Joins onInitialized when created, as the bonus dropper does, and records what the
/// start sequence had done by the time it was called.
class InitListener : public Component {
 public:
  struct Seen {
    int balls;
    std::size_t offers;
  };
  // The three pointers are filled in by the test's scene callback and used unchecked, so they must
  // be set before the run starts.
  std::vector<Seen>* calls = nullptr;
  Arrows* arrows = nullptr;
  Upgrades* upgrades = nullptr;

  // Joining in Awake puts the listener in place before the start sequence fires the event. The
  // GameControl must be in the same scene, as the result of the search is not checked.
  void Awake() override {
    scene().FindObjectOfType<GameControl>()->onInitialized.Add<&InitListener::Initialized>(this);
  }

 private:
  void Initialized() {
    // Adds up the balls of all tiers, so a call that came before the balls were restored would
    // record 0.
    int balls = 0;
    for (TierArrowBase* t : arrows->_tierArrowBases) balls += t->GetCount();
    calls->push_back({balls, upgrades->SelectedUpgrades().size()});
  }
};

class RunStartTest : public testing::IdleTest {
 protected:
  std::vector<glm::vec3> BallPositions() {
    std::vector<glm::vec3> out;
    for (Arrow* a : scene().FindObjectsOfType<Arrow>()) out.push_back(a->transform().position());
    return out;
  }
};

TEST_F(RunStartTest, FirstStartSpawnsASetAndGivesOneBallAtItsFreePosition) {
  struct Case {
    int firstLevel;
    const char* levelText;
  };
  for (const Case c : {Case{1, "level 1"}, Case{3, "level 3"}}) {
    SCOPED_TRACE(c.levelText);
    // Clears what the previous case stored; otherwise its free ball would count as a saved one and
    // the second case would not be a first start.
    engine.prefs().DeleteAll();
    content.stage->_count = 4;
    IdleScene& s = Start({.firstLevel = c.firstLevel});

    EXPECT_EQ(scene().FindObjectsOfType<Set>().size(), 1u);
    Set* set = s.sets->_curSet.get();
    ASSERT_NE(set, nullptr);
    Area* block = set->_areas.front().get();
    ASSERT_NE(block, nullptr);
    EXPECT_FLOAT_EQ(block->Health()->_maxHealth, s.health->GetHealth(4, 1))
        << "health of the stage counter's value";

    ASSERT_EQ(s.tier(1).GetCount(), 1);
    EXPECT_EQ(s.tier(1)._allCount, 1) << "the free ball raises the next add price";
    const glm::vec3 free = s.sets->GetFreePos();
    // Ruled out first, because positions that were never set would also compare equal below.
    EXPECT_NE(free, glm::vec3(0.0f));
    EXPECT_EQ(s.arrows->_freePos, free);
    ASSERT_EQ(BallPositions().size(), 1u);
    EXPECT_EQ(BallPositions()[0], free);

    ArrowsTierUI& row1 = s.row(1);
    EXPECT_TRUE(row1._activated);
    EXPECT_TRUE(row1._unlocked);
    EXPECT_TRUE(row1._content->activeSelf());
    EXPECT_EQ(row1._levelT->text, c.levelText);
    EXPECT_EQ(row1._countT->text, "1");
    EXPECT_FALSE(s.row(2)._unlocked);
    EXPECT_EQ(s.upgrades->SelectedUpgrades().size(), 10u);
    EXPECT_EQ(log().ErrorCount(), 0);
  }
}

TEST_F(RunStartTest, SavedBallsInTiersOneAndThreeComeBackAtTheNewFreePosition) {
  prefs().SetInt("Tier1count", 4);
  // Kept apart from the count of 4: the total stays at 6 only if restoring balls does not count as
  // adding them.
  prefs().SetInt("Tier1allCount", 6);
  prefs().SetInt("Tier3count", 2);
  prefs().SetInt("Tier3lvl", 2);
  IdleScene& s = Start();

  EXPECT_EQ(s.tier(1).GetCount(), 4);
  EXPECT_EQ(s.tier(2).GetCount(), 0);
  EXPECT_EQ(s.tier(3).GetCount(), 2);
  EXPECT_EQ(s.tier(1)._allCount, 6) << "no free ball when balls were saved";
  const glm::vec3 free = s.sets->GetFreePos();
  for (glm::vec3 p : BallPositions()) EXPECT_EQ(p, free);
  EXPECT_EQ(BallPositions().size(), 6u);
  EXPECT_EQ(s.arrows->_maxTier, 3);

  EXPECT_TRUE(s.row(1)._unlocked);
  EXPECT_TRUE(s.row(3)._unlocked);
  EXPECT_EQ(s.row(3)._countT->text, "2");
  EXPECT_EQ(s.row(3)._levelT->text, "level 2");
  ArrowsTierUI& row2 = s.row(2);
  EXPECT_FALSE(row2._unlocked);
  EXPECT_TRUE(row2._activated);
  // Tier 2 has nothing saved and offers a merge instead. The 4 is tier 1's ball count, still short
  // of 10, so the button stays disabled.
  EXPECT_EQ(row2._unlockT->text, "merge \n4/10");
  EXPECT_FALSE(row2._unlockButton->interactable);
}

TEST_F(RunStartTest, OnInitializedRunsOnceARunAfterTheBallsAndTheShop) {
  std::vector<InitListener::Seen> calls;
  prefs().SetInt("Tier2count", 3);
  // The reload runs this callback again, so everything it captures by reference has to live until
  // the end of the test. It also refills idle with the new run's objects.
  const auto build = [&](Scene& sc) {
    testing::BuildIdleScene(sc, content, {}, idle);
    auto& l = sc.CreateObject("Listener").AddComponent<InitListener>();
    l.calls = &calls;
    l.arrows = idle.arrows;
    l.upgrades = idle.upgrades;
  };
  LoadScene(build, "Idle");
  // Two seconds go by so that a repeated call in later frames would show up in the count.
  RunSeconds(2);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].balls, 3);
  EXPECT_EQ(calls[0].offers, 10u);

  engine.ReloadScene();
  RunFrames(1);
  RunSeconds(2);
  EXPECT_EQ(calls.size(), 2u) << "once for each run";
}

TEST_F(RunStartTest, StartSequenceRunsInItsFixedOrder) {
  std::vector<std::string> steps;
  // One saved ball in tier 2 makes the tier event fire exactly once, and keeps the free first ball
  // out of the list.
  prefs().SetInt("Tier2count", 1);
  LoadScene(
      [&](Scene& sc) {
        testing::BuildIdleScene(sc, content, {}, idle);
        // Points at the fixture's member, so the listeners keep a valid pointer after this
        // callback has returned.
        IdleScene* s = &idle;
        s->sets->OnUpdateFreePosAction.Add([&steps](glm::vec3) { steps.push_back("free pos"); });
        // Notes at the moment of the event whether the panel already has its arrows; the panel
        // must be connected before balls are added.
        s->arrows->onAddArrowTierAction.Add([&steps, s](int t) {
          steps.push_back("tier " + std::to_string(t) +
                          (s->panel->_arrows ? ", panel ready" : ", panel not ready"));
        });
        s->upgrades->onUpdate.Add([&steps] { steps.push_back("shop"); });
        s->control->onInitialized.Add([&steps] { steps.push_back("initialized"); });
      },
      "Idle");
  EXPECT_EQ(steps,
            (std::vector<std::string>{"free pos", "tier 2, panel ready", "shop", "initialized"}));
}

TEST_F(RunStartTest, MissingReferenceIsReportedAndNothingStarts) {
  bool initialized = false;
  LoadScene(
      [&](Scene& sc) {
        testing::BuildIdleScene(sc, content, {}, idle);
        // Cleared after the scene is built but before the run starts, so the check at the start
        // meets the gap.
        idle.control->_sets = nullptr;
        idle.control->onInitialized.Add([&] { initialized = true; });
      },
      "Idle");
  EXPECT_TRUE(log().ContainsError("Need arrows, sets, upgrades and tiers UI!"));
  EXPECT_FALSE(initialized);
  EXPECT_EQ(idle.tier(1).GetCount(), 0);
}

}  // namespace
}  // namespace brickfield
