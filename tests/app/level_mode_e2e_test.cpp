#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/headless.h"
#include "app/level_session.h"
#include "content/level_components.h"
#include "content/level_scene.h"
#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "framework/input_controls.h"
#include "levels/data_module.h"
#include "levels/levels.h"
#include "levels/ship_modules.h"
#include "levels/ships.h"
#include "levels/worlds.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/stores.h"
#include "platform/ui.h"
#include "support/files.h"
#include "support/level_driver.h"

namespace brickfield {
namespace {

namespace names = level_names;

using testing::TempDir;

RunOptions Headless(bool bot) { return testing::HeadlessLevelOptions(bot); }

/// The level mode on an in-memory engine, stepped frame by frame; presses go through the
/// event system as a finger's would.
class LevelModeE2E : public ::testing::Test {
 public:
  void Open(const RunOptions& options) {
    std::string error;
    session = LevelSession::Open(options, &error);
    ASSERT_TRUE(session) << error;
    session->engine().log().SetCapture(true);
    session->Start();
  }
  void OpenHeadless(bool bot) { Open(Headless(bot)); }

  Scene& scene() { return session->scene(); }
  const LevelAssets& assets() { return session->content().assets; }
  std::string State() { return testing::LevelState(scene()); }
  /// Runs frames until `done` holds; false when `seconds` of game time pass first.
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    return testing::RunFramesUntil(*session, done, seconds);
  }
  // The condition never holds, so the run ends on the time limit and the false result carries no
  // meaning.
  void RunSeconds(double seconds) {
    RunUntil([] { return false; }, seconds);
  }
  // Gives false when no object has that name, so a test asserting on the press also learns that
  // the button was missing.
  bool Press(const std::string& name) {
    GameObject* o = scene().Find(name);
    if (!o) return false;
    return scene().FindObjectOfType<EventSystem>()->Press(*o);
  }
  /// From the menu to flying level `level` of world 1, as a person would.
  void Launch(int world, int level) {
    ASSERT_TRUE(RunUntil([&] { return State() == names::kMenuState; }, 2));
    // Without this frame the slot can be found but has no press handler wired yet, and the next
    // press would not reach the prepare screen.
    session->Frame();  // the world pages wire their slots on their first frame
    ASSERT_TRUE(Press(names::Slot(world, level)));
    // No frame runs between a press and its check, here and after the launch button: the state has
    // to change within the press itself.
    ASSERT_EQ(State(), names::kPrepareState);
    ASSERT_TRUE(Press(names::kLaunch));
    ASSERT_EQ(State(), names::kPlayState);
  }
  Level* LiveLevel() {
    for (Level* l : scene().FindObjectsOfType<Level>())
      if (!l->gameObject().destroyRequested()) return l;
    return nullptr;
  }
  GameObject* Ship() { return scene().FindWithTag(level_world::kPlayerTag); }

  std::unique_ptr<LevelSession> session;
};

TEST_F(LevelModeE2E, PilotWinsTheFirstLevelAndTheWinPaysAfterTheAnimationAndOpensLevelTwo) {
  OpenHeadless(true);
  // Nothing is pressed in this test; with the bot on, the pilot gets from the menu through the
  // flight by itself. The 90 is a limit in game seconds, not a fixed run length.
  ASSERT_TRUE(RunUntil([&] { return State() == names::kResultState; }, 90));
  ASSERT_EQ(session->results().size(), 1u);
  const LevelResult r = session->results()[0];
  EXPECT_EQ(r.world, 1);
  EXPECT_EQ(r.level, 1);
  ASSERT_TRUE(r.won) << r.Line();
  EXPECT_GE(r.stars, 1);
  EXPECT_GT(r.reward, 0);
  // Searching backwards from position 0 can match only at position 0, so this tests for a prefix
  // and leaves the varying time out of the comparison.
  EXPECT_EQ(r.Line().rfind("world 1 level 1: won, time ", 0), 0u) << r.Line();

  // Shown, not yet paid: the stars light one row after the other first.
  EXPECT_EQ(assets().money->Count(), 0);
  EXPECT_EQ(assets().stars->Count(), 0);
  EXPECT_EQ(assets().worlds[0]->MaxLevel(), 1);
  const auto& d = session->content().balance.result.starDelays;
  // With S as the sum of the four delays, the checks fall at about S - 0.1 and, after the further
  // 0.2, at S + 0.1. That brackets the moment of payment instead of just proving that it comes
  // sometime.
  RunSeconds(d[0] + d[1] + d[2] + d[3] - 0.1);
  EXPECT_EQ(assets().money->Count(), 0);
  EXPECT_EQ(scene().Find(names::kResultButtons), nullptr) << "no way out before the payment";
  RunSeconds(0.2);
  // The session started from nothing, so the whole balance must equal this one reward, and the
  // star counts this one result's stars. A payment made twice would show here.
  EXPECT_EQ(assets().money->Count(), r.reward);
  EXPECT_EQ(assets().stars->Count(), r.stars);
  EXPECT_EQ(assets().allStars->Count(), r.stars);
  EXPECT_EQ(assets().worlds[0]->MaxLevel(), 2);
  EXPECT_EQ(assets().worlds[0]->Stars()[0], r.stars);

  // Back on the map, level 2's slot is open and level 1 shows its stars.
  ASSERT_TRUE(RunUntil([&] { return State() == names::kMenuState; }, 5));
  // Gives the map some frames to refresh its slots after the return, before their locks and stars
  // are read.
  RunSeconds(0.1);
  GameObject* slot2 = scene().Find(names::Slot(1, 2));
  ASSERT_NE(slot2, nullptr);
  EXPECT_FALSE(slot2->transform().Find("Lock")->gameObject().activeSelf());
  auto* slot1 = scene().Find(names::Slot(1, 1))->GetComponent<LvlSlotUI>();
  EXPECT_EQ(slot1->_curStars, r.stars);
  EXPECT_EQ(scene().log().ErrorCount(), 0);
}

TEST_F(LevelModeE2E, TheRunnerPrintsOneLinePerLevelAndASummary) {
  std::ostringstream out;
  RunOptions o = Headless(true);
  o.levels.out = &out;
  o.levels.levels = 2;
  o.seconds = 200;
  ASSERT_EQ(RunLevelMode(o), 0) << out.str();
  std::istringstream lines(out.str());
  std::string first, second, summary;
  std::getline(lines, first);
  std::getline(lines, second);
  std::getline(lines, summary);
  EXPECT_EQ(first.rfind("world 1 level 1: won, time ", 0), 0u) << out.str();
  EXPECT_NE(first.find(" %, stars "), std::string::npos) << first;
  EXPECT_EQ(second.rfind("world 1 level 2: ", 0), 0u) << out.str();
  EXPECT_EQ(summary.rfind("levels played 2", 0), 0u) << out.str();
}

TEST_F(LevelModeE2E, ARestartKeepsStarsMoneyOpenLevelsAndUpgrades) {
  TempDir dir("levelmode");
  RunOptions withPilot = Headless(true);
  withPilot.levels.inMemory = false;
  withPilot.dataDir = dir.path().string();
  RunOptions byHand = withPilot;
  byHand.bot = false;

  // First run: the pilot wins level 1.
  Open(withPilot);
  ASSERT_TRUE(RunUntil([&] { return session->finished() >= 1; }, 120));
  ASSERT_TRUE(session->results()[0].won);
  const int reward = session->results()[0].reward;
  const int stars = session->results()[0].stars;
  session.reset();

  // Second run: an upgrade in the hangar, with money found on the way.
  Open(byHand);
  ASSERT_TRUE(RunUntil([&] { return State() == names::kMenuState; }, 2));
  EXPECT_EQ(assets().money->Count(), reward);
  assets().money->SetCount(reward + 100);
  RunSeconds(0.2);
  ASSERT_TRUE(Press(names::kHangar));
  RunSeconds(0.1);
  GameObject* up = nullptr;
  for (UpgradeSlotUI* slot : scene().FindObjectsOfType<UpgradeSlotUI>())
    if (slot->DataModule && slot->DataModule->name() == "CourierDurability")
      up = &slot->transform().Find(names::kUpgrade)->gameObject();
  ASSERT_NE(up, nullptr);
  ASSERT_TRUE(scene().FindObjectOfType<EventSystem>()->Press(*up));
  session.reset();

  // Third run: all of it is still there.
  Open(byHand);
  ASSERT_TRUE(RunUntil([&] { return State() == names::kMenuState; }, 2));
  RunSeconds(0.1);
  const int price = session->content().balance.modulePrices[0];
  EXPECT_EQ(assets().money->Count(), reward + 100 - price);
  EXPECT_EQ(assets().stars->Count(), stars);
  EXPECT_EQ(assets().allStars->Count(), stars);
  EXPECT_EQ(assets().worlds[0]->MaxLevel(), 2);
  EXPECT_EQ(assets().worlds[0]->Stars()[0], stars);
  EXPECT_EQ(assets().ships[0]->DataModules()[0]->Level(), 1);
  auto locked = [&](int level) {
    return scene().Find(names::Slot(1, level))->transform().Find("Lock")->gameObject().activeSelf();
  };
  EXPECT_FALSE(locked(2));
  EXPECT_TRUE(locked(3));
  // The upgraded hull flies: one step more durability.
  Launch(1, 2);
  const auto* hull = Ship()->GetComponent<ships::Hull>();
  const ModuleTrack& track = session->content().balance.ships[0].modules[0];
  EXPECT_FLOAT_EQ(hull->_maxDurability, track.base + track.step);
  EXPECT_FLOAT_EQ(hull->_durability, hull->_maxDurability);
}

// The three losses, each with its message on the result screen and nothing paid.
TEST_F(LevelModeE2E, LossesShowTheirMessageAndPayNothing) {
  struct Case {
    const char* what;
    int world;
    int level;
    int message;
    std::function<void(LevelModeE2E&)> doom;
    double within;
  };
  const Case cases[] = {
      // Parked across the line of fire of the turret world's first turret (right wall, y 17).
      {"ship destroyed by a turret", 2, 1, 0,
       [](LevelModeE2E& t) {
         t.Ship()->transform().SetPosition({0, 17, 0});
       },
       60},
      // Straight onto the pad, the crate left on its stand.
      {"arrival without the crate", 1, 3, 1,
       [](LevelModeE2E& t) {
         GameObject* pad = t.scene().FindWithTag(level_world::kFinishTag);
         t.Ship()->transform().SetPosition(pad->transform().position());
       },
       10},
      {"battery empty", 1, 1, 2,
       [](LevelModeE2E& t) {
         t.Ship()->GetComponent<ships::Battery>()->_capacity = 0.2f;
         t.scene().input().PressKey(KeyUp);
       },
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenHeadless(false);
    WorldData& world = *assets().worlds[static_cast<std::size_t>(c.world - 1)];
    world.OpenWorld();
    while (world.MaxLevel() < c.level) world.IncreaseMax();
    Launch(c.world, c.level);
    c.doom(*this);
    ASSERT_TRUE(RunUntil([&] { return State() == names::kResultState; }, c.within));
    scene().input().ReleaseKey(KeyUp);
    auto* ui = scene().FindObjectOfType<ResultUI>();
    EXPECT_TRUE(ui->_loseGO->activeSelf());
    EXPECT_FALSE(ui->_winGO->activeSelf());
    EXPECT_EQ(ui->_loseText->text, ui->_messages[static_cast<std::size_t>(c.message)]);
    ASSERT_EQ(session->results().size(), 1u);
    EXPECT_FALSE(session->results()[0].won);
    RunSeconds(5);
    EXPECT_EQ(assets().money->Count(), 0);
    EXPECT_EQ(assets().stars->Count(), 0);
    EXPECT_EQ(world.MaxLevel(), c.level);
    // A loss offers the same level again.
    EXPECT_NE(scene().Find(names::kResultRetry), nullptr);
    EXPECT_EQ(scene().Find(names::kResultNext), nullptr);
    session.reset();
  }
}

TEST_F(LevelModeE2E, ATurretKillShowsTheFirstLossMessageInTheResultLine) {
  OpenHeadless(false);
  assets().worlds[1]->OpenWorld();
  Launch(2, 1);
  Ship()->transform().SetPosition({0, 17, 0});
  ASSERT_TRUE(RunUntil([&] { return State() == names::kResultState; }, 60));
  EXPECT_EQ(session->results().at(0).Line(), "world 2 level 1: lost: ship destroyed");
}

TEST_F(LevelModeE2E, TheControlsDriveTheShip) {
  OpenHeadless(false);
  Launch(1, 1);
  RunSeconds(0.1);
  auto* ship = Ship()->GetComponent<ships::TransportShip>();
  auto* drag = scene().Find(names::kThrottle)->GetComponent<SliderUI>();
  Input& input = scene().input();

  // The up key opens the throttle; the handle follows it.
  input.PressKey(KeyUp);
  RunSeconds(0.5);
  input.ReleaseKey(KeyUp);
  // A frame with the key up again lets the slider catch up with the engine before the two values
  // are compared closely.
  session->Frame();
  const float keyed = ship->_mainEngine->_percent;
  // Half a second of holding is expected to give 30 steps of 0.02, so 0.6. The tolerance of 0.05
  // leaves room for two steps more or less.
  EXPECT_NEAR(keyed, 0.02f * 30, 0.05f);
  EXPECT_NEAR(drag->_curValue, keyed, 1e-5f);
  const float handleY = drag->_target->transform().localPosition().y;
  // The handle's height is linear in the throttle: at 0.6 it stands six tenths of `_maxDistance`
  // above `_startY`.
  EXPECT_NEAR(handleY, drag->_startY + keyed * drag->_maxDistance, 0.01f);

  // A finger dragging the handle down by a quarter of its travel takes a quarter off.
  const auto* rt = drag->_target;
  // Touches are given in screen points while the handle's rectangle is in canvas space, so its
  // centre is converted first. The const_cast is there because `_target` is seen as const here and
  // worldRect() is called on a non-const object.
  glm::vec2 at =
      rt->canvas()->CanvasToScreenPoint(const_cast<RectTransform*>(rt)->worldRect().center());
  input.TouchBegin(1, at);
  session->Frame();
  // Five moves of 0.05 of the travel add up to 0.25, so a throttle of 0.6 ends near 0.35. A frame
  // follows each move, so the slider sees a drag in steps rather than one jump.
  for (int i = 0; i < 5; ++i) {
    at.y -= drag->_maxDistance * 0.05f;
    input.TouchMove(1, at);
    session->Frame();
  }
  input.TouchEnd(1, at);
  session->Frame();
  EXPECT_NEAR(ship->_mainEngine->_percent, keyed - 0.25f, 0.02f);

  // The hold buttons and the arrow keys fire the side thrusters while held.
  auto thrusting = [&](bool left) {
    for (ships::ShuntingEngine* e : ship->_shuntingEngines)
      if ((e->_direction.x < 0) == left) return e->_isStarting;
    return false;
  };
  GameObject* leftButton = scene().Find(names::kThrustLeft);
  const glm::vec2 l = leftButton->GetComponent<RectTransform>()->canvas()->CanvasToScreenPoint(
      leftButton->GetComponent<RectTransform>()->worldRect().center());
  // Finger 2 is held down through the checks and the half second of flight; the thruster must stop
  // within one frame of its release.
  input.TouchBegin(2, l);
  session->Frame();
  EXPECT_TRUE(thrusting(true));
  EXPECT_FALSE(thrusting(false));
  const float x0 = Ship()->transform().position().x;
  RunSeconds(0.5);
  EXPECT_LT(Ship()->transform().position().x, x0 - 0.1f);
  input.TouchEnd(2, l);
  session->Frame();
  EXPECT_FALSE(thrusting(true));
  input.PressKey(KeyRight);
  session->Frame();
  EXPECT_TRUE(thrusting(false));
  input.ReleaseKey(KeyRight);
  session->Frame();
  EXPECT_FALSE(thrusting(false));
}

TEST_F(LevelModeE2E, ThePadPointerShowsWhileThePadIsOutOfSight) {
  OpenHeadless(false);
  Launch(1, 1);
  RunSeconds(0.2);
  GameObject* icon = scene().Find("PadPointer");
  ASSERT_NE(icon, nullptr) << "the pad starts far up the shaft";
  // Drawn above the ship, towards the pad straight up the shaft.
  const glm::vec3 ship = Camera::main(scene())->WorldToScreenPoint(Ship()->transform().position());
  const Rect r = icon->GetComponent<RectTransform>()->worldRect();
  EXPECT_NEAR(r.center().x, ship.x, 30);
  EXPECT_GT(r.center().y, ship.y + 60);
  GameObject* pad = scene().FindWithTag(level_world::kFinishTag);
  Ship()->transform().SetPosition(pad->transform().position() - glm::vec3(0, 5, 0));
  RunSeconds(0.5);
  EXPECT_EQ(scene().Find("PadPointer"), nullptr) << "the pad is in view";
}

// A locked ship's card: the word, what is missing and the unlock button each have a band
// of their own, on a cover the ship does not show through.
TEST_F(LevelModeE2E, ALockedShipsCaptionsAndUnlockButtonDoNotOverlap) {
  OpenHeadless(false);
  ASSERT_TRUE(RunUntil([&] { return State() == names::kMenuState; }, 2));
  ASSERT_TRUE(Press(names::kHangar));
  ASSERT_TRUE(Press(names::kShipNext));
  RunSeconds(0.1);
  GameObject* cover = scene().Find("LockCover");
  ASSERT_NE(cover, nullptr) << "the second ship starts locked";
  EXPECT_FLOAT_EQ(cover->GetComponent<Image>()->color.a, 1.0f);
  auto rectOf = [&](const char* name) {
    GameObject* o = scene().Find(name);
    EXPECT_NE(o, nullptr) << name;
    return o ? o->GetComponent<RectTransform>()->worldRect() : Rect{};
  };
  const Rect inside = rectOf("LockCover");
  const std::vector<std::pair<const char*, Rect>> parts = {
      {"Locked", rectOf("Locked")},
      {"ShipMissing", rectOf("ShipMissing")},
      {names::kShipUnlock, rectOf(names::kShipUnlock)}};
  EXPECT_NE(scene().Find("ShipMissing")->GetComponent<Text>()->text, "");
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const Rect& a = parts[i].second;
    EXPECT_TRUE(a.xMin() >= inside.xMin() && a.xMax() <= inside.xMax() &&
                a.yMin() >= inside.yMin() && a.yMax() <= inside.yMax())
        << parts[i].first << " leaves the cover";
    for (std::size_t j = i + 1; j < parts.size(); ++j) {
      const Rect& b = parts[j].second;
      const bool apart = a.xMax() <= b.xMin() || b.xMax() <= a.xMin() || a.yMax() <= b.yMin() ||
                         b.yMax() <= a.yMin();
      EXPECT_TRUE(apart) << parts[i].first << " overlaps " << parts[j].first;
    }
  }
}

// Near the pad the camera stops at the top of what the level draws, so no part of the view
// shows the empty background above the shaft.
TEST_F(LevelModeE2E, TheViewStaysOnTheLevelWhileThePilotLands) {
  OpenHeadless(true);
  int frames = 0;
  int atTheTop = 0;
  auto check = [&] {
    if (State() != names::kPlayState) return false;
    Level* level = LiveLevel();
    const ShaftTop* top = level ? level->gameObject().GetComponent<ShaftTop>() : nullptr;
    const Camera* camera = Camera::main(scene());
    if (!top || !camera) return false;
    const float viewTop = camera->transform().position().y + camera->orthographicSize;
    EXPECT_LE(viewTop, top->_top + 1e-3f) << "frame " << frames;
    atTheTop += viewTop > top->_top - 0.01f;
    ++frames;
    return false;
  };
  ASSERT_TRUE(RunUntil(
      [&] {
        check();
        return State() == names::kResultState;
      },
      90));
  EXPECT_GT(frames, 60);
  EXPECT_GT(atTheTop, 0) << "the landing brings the view up to the level's top";
}

// The window run reports what went wrong while it was open, as the headless run does.
TEST_F(LevelModeE2E, AWindowRunWithAnErrorGivesExitCodeOne) {
  struct Case {
    const char* name;
    bool logError;
    int windowCode;
    int expected;
  };
  const Case cases[] = {
      {"a clean run", false, 0, 0},
      {"an error while open", true, 0, 1},
      {"no window", false, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions o = Headless(true);
    o.headless = false;
    std::ostringstream out;
    o.levels.out = &out;
    o.levels.runWindow = [&c](Session& session) {
      session.engine().log().SetVerbose(false);
      if (c.logError) session.engine().log().Error("a store could not be written");
      return c.windowCode;
    };
    EXPECT_EQ(RunLevelMode(o), c.expected);
  }
}

TEST_F(LevelModeE2E, AScreenshotIsWrittenFromTheLastFrame) {
  TempDir dir("levelmode");
  RunOptions o = Headless(true);
  o.seconds = 6;
  o.screenshot = (dir.path() / "level.png").string();
  o.screenshotWidth = 360;
  o.screenshotHeight = 640;
  std::ostringstream out;
  o.levels.out = &out;
  ASSERT_EQ(RunLevelMode(o), 0);
  std::ifstream png(o.screenshot, std::ios::binary);
  ASSERT_TRUE(png);
  char sig[8] = {};
  png.read(sig, 8);
  EXPECT_EQ(std::string(sig + 1, 3), "PNG");
}

// A first flight by someone who only holds the thrust key and taps steer once: the first
// level is built so that it reaches the pad, and its tips say what to do on the way.
TEST_F(LevelModeE2E, AFirstTimePlayerHoldingThrustAndTappingSteerLandsOnLevelOne) {
  OpenHeadless(false);
  Launch(1, 1);
  Input& input = scene().input();
  input.PressKey(KeyUp);
  std::vector<std::string> tips;
  double t = 0;
  ASSERT_TRUE(RunUntil(
      [&] {
        t += LevelSession::kFrame;
        if (std::abs(t - 2.0) < 1e-6) input.PressKey('d');
        if (std::abs(t - 2.3) < 1e-6) input.ReleaseKey('d');
        GameObject* tip = scene().Find("LevelTipText");
        if (tip && (tips.empty() || tips.back() != tip->GetComponent<Text>()->text))
          tips.push_back(tip->GetComponent<Text>()->text);
        return State() == names::kResultState;
      },
      30));
  input.ReleaseKey(KeyUp);
  ASSERT_EQ(session->results().size(), 1u);
  EXPECT_TRUE(session->results()[0].won) << session->results()[0].Line();
  const auto& planned = session->content().balance.worlds[0].levels[0].tips;
  ASSERT_GE(planned.size(), 2u);
  EXPECT_GE(tips.size(), planned.size()) << "every tip shows on the way up";
}

// Every level of the shipped content is won by the pilot: a content change that makes one
// unwinnable fails here. The per-level lines are the summary a designer reads.
TEST_F(LevelModeE2E, ThePilotWinsEveryLevelOfEveryWorld) {
  OpenHeadless(true);
  std::size_t levels = 0;
  for (const WorldBalance& w : session->content().balance.worlds) levels += w.levels.size();
  std::set<std::pair<int, int>> won;
  ASSERT_TRUE(RunUntil(
      [&] {
        for (const LevelResult& r : session->results())
          if (r.won) won.insert({r.world, r.level});
        return won.size() == levels;
      },
      3600))
      << won.size() << " of " << levels << " levels won";
  std::string lines;
  for (const LevelResult& r : session->results()) lines += r.Line() + "\n";
  std::cout << lines;
  EXPECT_EQ(scene().log().ErrorCount(), 0);
}

// A save from when the worlds had four levels each keeps its ratings and open levels; the
// new levels start unrated and the new world closed.
TEST_F(LevelModeE2E, ASaveOfTwoWorldsOfFourLevelsLoadsIntoTheLongerWorlds) {
  std::string error;
  session = LevelSession::Open(Headless(false), &error);
  ASSERT_TRUE(session) << error;
  SaveStore& saves = session->engine().saves();
  saves.Save("World1stars", std::vector<int>{5, 4, 3, 2});
  saves.Save("World1maxLvl", 4);
  saves.Save("World2state", true);
  saves.Save("World2stars", std::vector<int>{3, 0, 0, 0});
  saves.Save("World2maxLvl", 2);
  session->Start();
  ASSERT_TRUE(RunUntil([&] { return State() == names::kMenuState; }, 2));
  RunSeconds(0.1);
  EXPECT_EQ(assets().worlds[0]->Stars(), (std::vector<int>{5, 4, 3, 2, 0, 0}));
  EXPECT_EQ(assets().worlds[0]->MaxLevel(), 4);
  EXPECT_TRUE(assets().worlds[1]->WorldIsOpen());
  EXPECT_EQ(assets().worlds[1]->Stars(), (std::vector<int>{3, 0, 0, 0, 0, 0}));
  EXPECT_FALSE(assets().worlds[2]->WorldIsOpen());
  auto locked = [&](int world, int level) {
    return scene()
        .Find(names::Slot(world, level))
        ->transform()
        .Find("Lock")
        ->gameObject()
        .activeSelf();
  };
  EXPECT_FALSE(locked(1, 4));
  EXPECT_TRUE(locked(1, 5));
  EXPECT_EQ(scene().Find(names::Slot(1, 4))->GetComponent<LvlSlotUI>()->_curStars, 2);
  EXPECT_FALSE(locked(2, 2));
  EXPECT_TRUE(locked(2, 3));
  EXPECT_EQ(scene().log().ErrorCount(), 0);
}

// A levels.json that cannot be used stops start-up with one line naming the file and field.
TEST(LevelContent, ABrokenNumbersFileStopsStartUpWithOneLine) {
  std::ifstream in(std::filesystem::path(BRICKFIELD_ASSETS_DIR) / "levels.json");
  std::stringstream good;
  good << in.rdbuf();
  struct Case {
    std::string from, to, field;
  };
  const Case cases[] = {
      {"\"drag\": 1.2", "\"drag\": 1.2, \"drug\": 1", "drug"},
      {"\"damage\": 6", "\"damage\": \"6\"", "turret.damage"},
      {"\"bulletSpeed\": 9.0", "\"bulletSpeed\": 400", "turret.bulletSpeed"},
      {"\"length\": 30,", "\"length\": 30, \"lenght\": 30,", "worlds[0].levels[0].lenght"},
      {"\"side\": 1 }", "\"side\": 0 }", "turrets[0].side"},
      {"\"x\": -3, \"y\": 14,", "\"x\": -3, \"y\": 2,", "worlds[0].levels[0].blocks[0]"},
      {"\"padX\": 1.5", "\"padX\": 9", "worlds[0].levels[0].padX"},
      {"\"timeFactors\": [1.25, 1.6, 2.2],", "\"timeFactors\": [1.6, 1.25, 2.2],", "timeFactors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string text = good.str();
    const auto at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    TempDir dir("levelmode");
    std::ofstream(dir.path() / "levels.json") << text;
    RunOptions o = Headless(false);
    o.assetsDir = dir.path();
    std::string error;
    EXPECT_EQ(LevelSession::Open(o, &error), nullptr);
    EXPECT_NE(error.find("levels.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.field), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace brickfield
