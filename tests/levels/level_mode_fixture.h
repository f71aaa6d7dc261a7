/*
 * Builds a complete small level mode that tests can play from the menu to the result. A test calls
 * Load() to create the scene and then Play(), which selects a level; the Prepare state's start
 * event makes Worlds load it, and the live Level is returned. Counters and world data are engine
 * assets made once in the constructor, so they carry their values from one Load() to the next,
 * while the scene objects are replaced. Options such as withResultUi and cargoAt have to be set
 * before Load().
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "framework/health.h"
#include "levels/levels.h"
#include "levels/ship_modules.h"
#include "levels/worlds.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield::testing {

/// The level mode in one scene: a state machine (Menu, Prepare, Result), the result screen,
/// and one world "W1" of three levels under a Worlds parent. Each level places a ship with a
/// hull of 100, a battery, a death of 0.5 s and a hold, and a cargo with a death of its own.
class LevelModeTest : public EngineTest {
 public:
  static constexpr int kCargoLayer = 8;

  // Runs once per test, not once per Load(). A test that loads in a loop therefore sees money,
  // stars and the current level add up over all its rows.
  LevelModeTest() {
    auto counter = [this](const char* name, int start) {
      IntData& d = engine.assets().Create<IntData>(name);
      d._saveActivated = d._loadActivated = true;
      d._startCount = d._count = start;
      return &d;
    };
    money = counter("Money", 0);
    stars = counter("Stars", 0);
    allStars = counter("AllStars", 0);
    curWorld = counter("CurWorld", 1);
    curLevel = counter("CurLevel", 1);
    wData = &engine.assets().Create<WorldData>("W1");
    // One entry per level; the reference times, rewards and level templates in Load() have three
    // entries as well and must stay the same length.
    wData->_stars = {0, 0, 0};
    wData->_alwaysOpen = true;
  }
  // Unloading here, and not in the base class, means the scene goes while the members below still
  // exist. The callbacks registered in Load() capture this and write to them.
  ~LevelModeTest() override { engine.UnloadScene(); }

  GameObject& ShipTemplate(Scene& s) {
    GameObject& o = s.CreateObject("Ship");
    o.AddComponent<Rigidbody2D>(Rigidbody2DDef{.gravityScale = 0});
    auto& hull = o.AddComponent<ships::Hull>();
    hull._active = true;
    hull._maxDurability = 100;
    auto& battery = o.AddComponent<ships::Battery>();
    battery._active = true;
    battery._maxCapacity = 10;
    // Full at 10, so a single Consumption(10) empties the battery exactly.
    battery._capacity = 10;
    auto& drive = o.AddComponent<ships::Engine>();
    drive._active = true;
    o.AddComponent<Death>()._timeDeath = 0.5f;
    // The hold looks for the cargo's layer within 0.5 of the ship. Cargo at (1, 2, 0) shares the
    // ship's place and counts as aboard; cargo at (10, 0, 0) does not.
    auto& hold = o.AddComponent<CheckHaveObject>();
    hold._pos = &o.transform();
    hold._radius = 0.5f;
    hold._layerMask = LayerToMask(kCargoLayer);
    return o;
  }
  static GameObject& CargoTemplate(Scene& s) {
    GameObject& o = s.CreateObject("Cargo");
    o.SetLayer(kCargoLayer);
    o.AddComponent<CircleCollider2D>(0.2f, Collider2DDef{.isTrigger = true});
    o.AddComponent<Death>()._timeDeath = 0.5f;
    return o;
  }
  // Returns a factory and builds nothing yet. The factory reads cargoAt each time it runs, so the
  // value that counts is the one set when the level is created.
  Prefab LevelTemplate(int number) {
    return [this, number](Scene& s) -> GameObject& {
      GameObject& root = s.CreateObject("Level" + std::to_string(number));
      auto& level = root.AddComponent<Level>();
      GameObject& playerPos = s.CreateObject("PlayerPos", &root.transform());
      // Place and turn both differ from the defaults, so a test can tell that the ship really took
      // them over.
      playerPos.transform().SetPosition({1, 2, 0});
      playerPos.transform().SetRotation(glm::angleAxis(glm::radians(30.0f), glm::vec3(0, 0, 1)));
      GameObject& cargoPos = s.CreateObject("CargoPos", &root.transform());
      cargoPos.transform().SetPosition(cargoAt);
      level._playerPos = &playerPos.transform();
      level._cargoPos = &cargoPos.transform();
      level._playerPref = [this](Scene& sc) -> GameObject& { return ShipTemplate(sc); };
      level._cargoPref = CargoTemplate;
      return root;
    };
  }

  GameState& State(Scene& s, GameObject& game, const char* name) {
    GameObject& o = s.CreateObject(name, &game.transform());
    auto& st = o.AddComponent<GameState>();
    // Records the states in the order they start. The lambda keeps the pointer and not a copy of
    // the text, so pass string literals.
    st.onStart.Add([this, name] { entered.push_back(name); });
    return st;
  }

  void Load() {
    LoadScene([this](Scene& s) {
      GameObject& g = s.CreateObject("Game");
      game = &g.AddComponent<Game>();
      menu = &State(s, g, "Menu");
      prepare = &State(s, g, "Prepare");
      result = &State(s, g, "Result");
      prepare->_nextState = result;
      result->_nextState = menu;
      game->_startState = menu;

      // Leaving the screen out lets a test play a level that finds no ResultUI.
      if (withResultUi) BuildResultUi(s);

      GameObject& all = s.CreateObject("Worlds");
      worlds = &all.AddComponent<Worlds>();
      worlds->_curWorld = curWorld;
      GameObject& w = s.CreateObject("World1", &all.transform());
      world = &w.AddComponent<World>();
      world->_index = 1;
      world->_wData = wData;
      world->_gamePrepare = prepare;
      world->_money = money;
      world->_stars = stars;
      world->_allStars = allStars;
      world->_curWorld = curWorld;
      world->_curLevel = curLevel;
      // With a reference time of 60 s the factors put the limits at 90, 120 and 180 s. A run of 70
      // s is under the first and rates 4 stars; 200 s is past the last and rates 1. The damage
      // percentages below work the same way: 25 % lies between 20 and 30 and rates 2.
      world->_niceTimeFactor = 1.5f;
      world->_goodTimeFactor = 2;
      world->_badTimeFactor = 3;
      world->_niceDamagePercent = 10;
      world->_goodDamagePercent = 20;
      world->_badDamagePercent = 30;
      world->_referencesTime = {60, 60, 60};
      world->_rewards = {25, 40, 80};
      for (int i = 1; i <= 3; ++i) world->_levelsPref.push_back(LevelTemplate(i));
      // This link turns entering Prepare into a loaded level. Without it Play() would find no
      // Level.
      prepare->onStart.Add([this] { worlds->LoadLastLevel(); });
    });
  }

  void BuildResultUi(Scene& s) {
    GameObject& screen = s.CreateObject("ResultScreen");
    ui = &screen.AddComponent<ResultUI>();
    ui->_loseGO = &s.CreateObject("LosePanel", &screen.transform());
    ui->_winGO = &s.CreateObject("WinPanel", &screen.transform());
    // Panels and animators start hidden, so seeing one active proves that the result screen showed
    // it.
    ui->_loseGO->SetActive(false);
    ui->_winGO->SetActive(false);
    auto animator = [&](const char* name) {
      GameObject& o = s.CreateObject(name, &screen.transform());
      o.SetActive(false);
      return &o.AddComponent<Animator>();
    };
    ui->_main = animator("Main");
    ui->_starsTime = animator("StarsTime");
    ui->_starsDamage = animator("StarsDamage");
    ui->_stars = animator("Stars");
    auto text = [&](const char* name) {
      return &s.CreateObject(name, &screen.transform()).AddComponent<Text>();
    };
    ui->_loseText = text("LoseText");
    ui->_winTimeText = text("TimeText");
    ui->_winDamageText = text("DamageText");
    ui->_rewardText = text("RewardText");
    // The order matters: ship, cargo, battery.
    ui->_messages = {"Ship destroyed", "Cargo lost", "Battery empty"};
    // Four steps of 1 s each, so after the main display come the time, damage and overall stars,
    // and payment falls 4 s after the screen opens.
    ui->_delay1Trigger = ui->_delay2Trigger = ui->_delay3Trigger = ui->_delay4Trigger = 1;
  }

  /// Starts the current level of the world as its slot would: selection, then the prepare
  /// state's event loads it.
  Level& Play(int levelIndex = 1) {
    // Selecting runs the whole chain up to the loaded level within this call, which is why the
    // level can be looked up with no frame in between.
    EXPECT_TRUE(world->SelectLevel(levelIndex));
    Level* level = LiveLevel();
    EXPECT_NE(level, nullptr);
    return *level;
  }
  Level* LiveLevel() {
    // Destruction is deferred, so a level that was just cleared can still be found. Skipping those
    // with a pending request leaves the one in play.
    for (Level* l : scene().FindObjectsOfType<Level>())
      if (!l->gameObject().destroyRequested()) return l;
    return nullptr;
  }
  // Valid only while the level's ship still exists, since the reference is taken from the level's
  // own handle.
  GameObject& Ship(Level& level) { return *level._player.get(); }
  bool Exists(std::string_view name) { return scene().Find(name) != nullptr; }

  IntData* money = nullptr;
  IntData* stars = nullptr;
  IntData* allStars = nullptr;
  IntData* curWorld = nullptr;
  IntData* curLevel = nullptr;
  WorldData* wData = nullptr;
  /// Where the levels put the cargo: in the ship's hold unless a test moves it.
  glm::vec3 cargoAt{1, 2, 0};
  bool withResultUi = true;

  Game* game = nullptr;
  GameState* menu = nullptr;
  GameState* prepare = nullptr;
  GameState* result = nullptr;
  ResultUI* ui = nullptr;
  Worlds* worlds = nullptr;
  World* world = nullptr;
  // Not cleared by Load(); a test that loads several times and reads it has to clear it itself.
  std::vector<std::string> entered;
};

}  // namespace brickfield::testing
