// The idle scene as content builds it: a first start from empty stores, the ball template,
// and the interface a player (and the bot) presses.

#include "content/idle_scene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/data_variables.h"
#include "framework/health.h"
#include "game/ball_movement.h"
#include "game/balls.h"
#include "game/play_field.h"
#include "game/sets.h"
#include "platform/physics.h"
#include "platform/stores.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

const std::filesystem::path kAssets =
    std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "assets";

// Loads the real content into a new engine for each test, so each starts from a first launch with
// one ball and no money.
class IdleSceneTest : public testing::EngineTest {
 protected:
  IdleSceneTest() : content(LoadIdleContent(kAssets)) {
    InstallIdleGame(engine, *content);
    engine.LoadScene(kIdleSceneName);
  }
  // Finds an interface object by name even on a hidden page, where scene().Find would not see it.
  // Returns the first match, or null if there is none.
  GameObject* Any(const std::string& name) {
    for (auto* rt : scene().FindObjectsOfType<RectTransform>(true))
      if (rt->gameObject().name() == name) return &rt->gameObject();
    return nullptr;
  }

  std::unique_ptr<IdleContent> content;
};

TEST_F(IdleSceneTest, FirstStartSpawnsASetAndGivesOneBallWithoutErrors) {
  EXPECT_EQ(log().ErrorCount(), 0);
  // The count above already fails on an error; this loop adds the text of each one to the test
  // output.
  for (const auto& l : log().lines()) EXPECT_NE(l.level, Log::Level::Error) << l.text;
  Set* set = scene().FindObjectOfType<Set>();
  ASSERT_TRUE(set);
  EXPECT_GT(set->GetCount(), 0);
  auto* arrows = scene().FindObjectOfType<Arrows>();
  ASSERT_TRUE(arrows);
  // One ball group per tier of the balance, whether or not the player has unlocked it.
  ASSERT_EQ(arrows->_tierArrowBases.size(), content->balance.tiers.size());
  EXPECT_EQ(arrows->_tierArrowBases[0]->GetCount(), 1);
  // Blocks get their share of the stage's health, positive from the first stage on.
  for (const Ref<Area>& area : set->_areas) EXPECT_GT(area->Health()->_maxHealth, 0.0f);
  // Play breaks blocks and the stage counter advances through the wired spawner.
  RunSeconds(240);
  EXPECT_GT(content->assets.stage->Count(), 0);
  EXPECT_GT(content->assets.uncollectedMoney->Count(), 0.0f);
}

TEST_F(IdleSceneTest, BallTemplateCarriesWhatTheMoverNeeds) {
  // The first tier has the starting ball, so its live instance can stand for the template it was
  // made from.
  const TierArrowBase* tier = scene().FindObjectOfType<Arrows>()->_tierArrowBases[0];
  ASSERT_FALSE(tier->AllArrows().empty());
  GameObject& ball = tier->AllArrows()[0]->gameObject();
  auto* body = ball.GetComponent<Rigidbody2D>();
  ASSERT_TRUE(body);
  // The mover, not the physics forces, drives a kinematic body. The contact flag and the circle
  // collider go with it so that the ball can still register what it touches.
  EXPECT_EQ(body->bodyType(), RigidbodyType2D::Kinematic);
  EXPECT_TRUE(body->useFullKinematicContacts());
  EXPECT_TRUE(ball.GetComponent<CircleCollider2D>());
  auto* mover = ball.GetComponent<MoverPhys>();
  ASSERT_TRUE(mover);
  // The mover must point to the Arrow on its own object; a reference left on the template would
  // tie each copy to the wrong ball.
  EXPECT_EQ(mover->_arrow, ball.GetComponent<Arrow>());
  EXPECT_TRUE(mover->_activated);
  EXPECT_GT(mover->_speed, 0.0f);
  // Compared by identity: the mover has to share the very set of targets that content holds, not
  // an equal one.
  EXPECT_EQ(mover->_entities, content->assets.ballTargets);
  // The steering helper turns the mover.
  auto* steer = ball.GetComponent<ForceRotater>();
  ASSERT_TRUE(steer);
  // Exactly one listener: with none the steering would have no effect, and with two each turn
  // would be passed on twice.
  EXPECT_EQ(steer->onChangeDirection.Count(), 1);
}

TEST_F(IdleSceneTest, EveryButtonAPlayerPressesIsThereAndFitsTheScreen) {
  std::vector<std::string> names = {idle_names::kCollect, idle_names::kSpeedUp,
                                    idle_names::kShopBuy, idle_names::kPrestige,
                                    idle_names::kOfflineCollect};
  for (const char* n : idle_names::kTabButtons) names.emplace_back(n);
  for (const char* n : idle_names::kPickups) names.emplace_back(n);
  for (int t = 1; t <= static_cast<int>(content->balance.tiers.size()); ++t) {
    names.push_back(idle_names::TierUpgrade(t));
    names.push_back(idle_names::TierAdd(t));
    // The first tier is open from the start, so unlock buttons are expected from tier 2 on.
    if (t > 1) names.push_back(idle_names::TierUnlock(t));
  }
  for (int i = 0; i < static_cast<int>(content->assets.allEnhancements.size()); ++i)
    names.push_back(idle_names::EnhancementBuy(i));
  for (const std::string& n : names) {
    // Uses Any because many of these buttons sit on pages that are closed at the start.
    GameObject* o = Any(n);
    ASSERT_TRUE(o) << n;
    ASSERT_TRUE(o->GetComponent<Button>()) << n;
  }
  // Every button lies on the 720 x 1280 screen and is big enough for a finger and a caption.
  Canvas::ForceUpdateCanvases(scene());
  // Includes inactive buttons, so pages that are not open are measured too.
  for (Button* b : scene().FindObjectsOfType<Button>(true)) {
    const Rect r = b->GetComponent<RectTransform>()->worldRect();
    const std::string& n = b->gameObject().name();
    EXPECT_GE(r.xMin(), 0.0f) << n;
    EXPECT_GE(r.yMin(), 0.0f) << n;
    EXPECT_LE(r.xMax(), 720.0f) << n;
    EXPECT_LE(r.yMax(), 1280.0f) << n;
    EXPECT_GE(r.width, 80.0f) << n;
    EXPECT_GE(r.height, 40.0f) << n;
  }
}

TEST_F(IdleSceneTest, TheFirstPagesButtonsFollowTheMoney) {
  auto* events = scene().FindObjectOfType<EventSystem>();
  auto* add = Any(idle_names::TierAdd(1))->GetComponent<Button>();
  EXPECT_FALSE(add->IsInteractable()) << "no money yet";
  content->assets.money->SetCount(1000);
  // No frame runs between the money change and this check, so the button has to react to the
  // change itself.
  ASSERT_TRUE(add->IsInteractable());
  ASSERT_TRUE(events->Press(add->gameObject()));
  // The player starts with one ball, so a single purchase makes two.
  EXPECT_EQ(scene().FindObjectOfType<Arrows>()->_tierArrowBases[0]->GetCount(), 2);
  EXPECT_LT(content->assets.money->Count(), 1000.0f);
  // The shop's page shows its head offer once opened.
  ASSERT_TRUE(events->Press(*Any(idle_names::kTabButtons[idle_names::kShopTab])));
  // Gives the page switch one frame to take effect before the lookups.
  RunFrames(1);
  EXPECT_TRUE(scene().Find(idle_names::kShopBuy));
  // This lookup passes over inactive objects, so finding nothing means hidden, not removed.
  EXPECT_FALSE(scene().Find(idle_names::TierAdd(1))) << "the balls page is hidden";
}

// Counts the commits of the stores.
struct CommitCounter : CommitObserver {
  void BeforeCommit(const Changes&) override { ++commits; }
  void RolledBack() override {}
  void WritesPending(bool passive) override { actions += !passive; }
  int commits = 0;
  int actions = 0;
};

TEST_F(IdleSceneTest, PlayAloneCommitsEveryFewSecondsAndAPurchaseAtOnce) {
  // The stores' wall clock follows the frames, as at real pace.
  std::chrono::steady_clock::time_point now{};
  engine.storage().SetClockForTest([&now] { return now; });
  CommitCounter seen;
  engine.storage().SetCommitObserver(&seen);
  // The clock and the counter end with this test; the engine and its writes outlive it.
  struct Detach {
    Storage& storage;
    ~Detach() {
      storage.SetClockForTest(nullptr);
      storage.SetCommitObserver(nullptr);
    }
  } detach{engine.storage()};
  auto frame = [&] {
    now += std::chrono::microseconds(16667);
    RunFrames(1);
  };
  content->assets.money->SetCount(1e6f);
  auto* events = scene().FindObjectOfType<EventSystem>();
  auto* add = Any(idle_names::TierAdd(1))->GetComponent<Button>();
  for (int n = 0; n < 9; ++n) ASSERT_TRUE(events->Press(add->gameObject()));
  engine.CommitStores();
  seen = {};
  for (int n = 0; n < 60 * 60; ++n) frame();
  EXPECT_GT(content->assets.uncollectedMoney->Count(), 0.0f) << "the balls earned";
  // Besides a first game's milestones (a hint, an achievement, a new record), which commit
  // as soon as they come, play alone writes only passive keys.
  EXPECT_LE(seen.actions, 6);
  EXPECT_GE(seen.commits - seen.actions, 10);
  EXPECT_LE(seen.commits - seen.actions, 12) << "a minute of play alone";

  // Collecting moves money between passive amounts; a purchase is committed at once.
  ASSERT_TRUE(events->Press(*Any(idle_names::kCollect)));
  frame();
  const int before = seen.commits;
  ASSERT_TRUE(events->Press(Any(idle_names::TierUpgrade(1))->GetComponent<Button>()->gameObject()));
  for (int n = 0; n < 6; ++n) frame();
  EXPECT_EQ(seen.commits, before + 1) << "within 100 ms";
}

}  // namespace
}  // namespace brickfield
