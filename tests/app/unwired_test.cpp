// A wire left out of the real content is a configuration error: one line naming the object,
// the component and the field, once, when the component starts.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/idle_session.h"
#include "app/level_session.h"
#include "content/idle_scene.h"
#include "content/level_scene.h"
#include "framework/health.h"
#include "game/ball_movement.h"
#include "game/balls.h"
#include "game/offline_reward.h"
#include "game/play_field.h"
#include "game/sets.h"
#include "game/stages.h"
#include "levels/levels.h"
#include "levels/ship_modules.h"
#include "levels/worlds.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "support/files.h"

namespace brickfield {
namespace {

// Searches inactive objects as well, and `at(0)` throws when the scene has no such component, so a
// wrong case fails loudly instead of writing through a bad reference.
template <class T>
T& First(Scene& s) {
  return *s.FindObjectsOfType<T>(true).at(0);
}

// Balls, blocks and ships are made from templates during play: the wire is cut in what
// the template makes, before its components start.
Prefab Cut(Prefab made, std::function<void(GameObject&)> cut) {
  // The wrapper owns the template it was given, and runs it before the cut. This lets a caller
  // store the result back over the same template: `ball = Cut(ball, ...)` calls the earlier copy,
  // not itself.
  return [made = std::move(made), cut = std::move(cut)](Scene& s) -> GameObject& {
    GameObject& o = made(s);
    cut(o);
    return o;
  };
}

// Each case opens its own game on an empty data folder, cuts one wire while the scene is being
// built, and plays on. The exact error count catches both a report that repeats and a second
// component that complains about the same wire.
TEST(Unwired, ARequiredReferenceLeftOutOfTheIdleSceneIsReportedOnceAtStart) {
  const struct {
    const char* line;
    std::function<void(Scene&)> unwire;
  } cases[] = {
      {"Tier1: TierArrowBase: _cheapLevelUp is not set",
       [](Scene& s) { First<TierArrowBase>(s)._cheapLevelUp = nullptr; }},
      {"Arrows: Arrows: _creditsBonus is not set",
       [](Scene& s) { First<Arrows>(s)._creditsBonus = nullptr; }},
      {"Field: Stages: _level10 is not set", [](Scene& s) { First<Stages>(s)._level10 = nullptr; }},
      {"OfflineReward: OfflineReward: _moneyText is not set",
       [](Scene& s) { First<OfflineReward>(s)._moneyText = nullptr; }},
      {"Ball1: MoverPhys: _entities is not set",
       [](Scene& s) {
         // Taken by reference, so the assignment below replaces the template the tier itself
         // holds.
         Prefab& ball = First<Arrows>(s)._tierArrowBases.at(0)->_pref;
         ball = Cut(ball, [](GameObject& o) { o.GetComponent<MoverPhys>()->_entities = nullptr; });
       }},
      {"Ball1: MoverPhys: _arrow is not set",
       [](Scene& s) {
         Prefab& ball = First<Arrows>(s)._tierArrowBases.at(0)->_pref;
         ball = Cut(ball, [](GameObject& o) { o.GetComponent<MoverPhys>()->_arrow = nullptr; });
       }},
      {": Area: _collider is not set",
       [](Scene& s) {
         // All the sets are cut, so the case does not depend on which one the field makes. The
         // expected line begins at the colon, leaving the object's name open.
         for (Prefab& set : First<Sets>(s)._sets)
           set = Cut(set, [](GameObject& o) {
             o.GetComponentsInChildren<Area>().at(0)->_collider = nullptr;
           });
       }},
      {"WallTop: SolidEntity: _entityType is not set",
       [](Scene& s) {
         // Picked by name, since `First` would return whichever wall the search finds first.
         for (SolidEntity* wall : s.FindObjectsOfType<SolidEntity>(true))
           if (wall->gameObject().name() == "WallTop") wall->_entityType = nullptr;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    testing::TempDir dir("unwired");
    RunOptions o;
    o.dataDir = dir.path().string();
    o.assetsDir = BRICKFIELD_ASSETS_DIR;
    std::string error;
    int code = 0;
    auto game = IdleSession::Open(o, &error, &code);
    ASSERT_TRUE(game) << error;
    Engine& engine = game->engine();
    engine.log().SetCapture(true);
    const IdleContent& content = game->content();
    // The scene is registered again under its own name before `Start`, with the cut placed after
    // the build because the components must exist by then.
    engine.RegisterScene(kIdleSceneName, [&content, &c](Scene& s) {
      BuildIdleScene(s, content);
      c.unwire(s);
    });
    game->Start();
    // Five seconds of play leave time for balls and blocks to be made from the cut templates, and
    // for a line logged every frame to push the count past one.
    game->Run(5);
    // Must stop the test on a mismatch: the message below reads the last captured line, which
    // needs at least one.
    ASSERT_EQ(engine.log().ErrorCount(), 1);
    EXPECT_TRUE(engine.log().ContainsError(c.line)) << engine.log().lines().back().text;
  }
}

TEST(Unwired, ARequiredReferenceLeftOutOfTheLevelModeIsReportedOnceAtStart) {
  const struct {
    const char* line;
    std::function<void(Scene&)> unwire;
    // The wire is in the ship, made when a level starts.
    bool flies = false;
  } cases[] = {
      {"World1: World: _stars is not set", [](Scene& s) { First<World>(s)._stars = nullptr; }},
      {"Worlds: Worlds: _curWorld is not set",
       [](Scene& s) { First<Worlds>(s)._curWorld = nullptr; }},
      {": TransportShip: _limitSpeedPhys is not set",
       [](Scene& s) {
         // Two templates are nested here: the level's makes a `Level`, whose own ship template is
         // then cut before it is used. Every level of every world is wrapped, so any level the
         // pilot flies will do.
         for (World* world : s.FindObjectsOfType<World>(true))
           for (Prefab& level : world->_levelsPref)
             level = Cut(level, [](GameObject& o) {
               Prefab& ship = o.GetComponent<Level>()->_playerPref;
               ship = Cut(ship, [](GameObject& made) {
                 made.GetComponent<ships::TransportShip>()->_limitSpeedPhys = nullptr;
               });
             });
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    RunOptions o;
    o.assetsDir = BRICKFIELD_ASSETS_DIR;
    o.headless = true;
    o.levels.inMemory = true;
    // The pilot flies a level, so that the ship is made.
    o.bot = true;
    std::string error;
    auto session = LevelSession::Open(o, &error);
    ASSERT_TRUE(session) << error;
    Engine& engine = session->engine();
    engine.log().SetCapture(true);
    const LevelContent& content = session->content();
    engine.RegisterScene(kLevelSceneName, [&content, &c](Scene& s) {
      BuildLevelScene(s, content);
      c.unwire(s);
    });
    session->Start();
    auto flying = [&] {
      return !session->scene().FindObjectsOfType<ships::TransportShip>().empty();
    };
    // Every case runs at least 60 frames. The ship case goes on until a ship is found, up to 3600:
    // one found after frame 200 ends the loop there, one found after frame 20 still waits for the
    // 60.
    for (int i = 0; i < 60 || (c.flies && i < 3600 && !flying()); ++i) session->Frame();
    if (c.flies) {
      // Keeps a pilot that never took off apart from a wire that went unreported.
      ASSERT_TRUE(flying());
    }
    ASSERT_EQ(engine.log().ErrorCount(), 1);
    EXPECT_TRUE(engine.log().ContainsError(c.line)) << engine.log().lines().back().text;
  }
}

}  // namespace
}  // namespace brickfield
