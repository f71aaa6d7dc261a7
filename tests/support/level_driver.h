#pragma once

// Driving the level mode from a test as a player would: its state, frames until something
// holds, presses through the event system.

#include <functional>
#include <string>

#include "app/level_session.h"
#include "framework/game_state.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield::testing {

/// The level mode headless on in-memory stores with the shipped content and seed 7; the
/// pilot flies when `bot`.
inline RunOptions HeadlessLevelOptions(bool bot) {
  RunOptions o;
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.headless = true;
  o.bot = bot;
  o.seed = 7;
  o.seconds = 180;
  o.levels.inMemory = true;
  return o;
}

/// The name of the level mode's current state object ("Menu", "Hangar", ...), or "".
inline std::string LevelState(Scene& scene) {
  auto* game = scene.FindObjectOfType<Game>();
  return game && game->_curState ? game->_curState->gameObject().name() : "";
}

/// Runs frames until `done` holds; false when `seconds` of game time pass first.
inline bool RunFramesUntil(LevelSession& session, const std::function<bool()>& done,
                           double seconds) {
  for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
    if (done()) return true;
    session.Frame();
  }
  return done();
}

/// Presses the object named `name` through the event system; true when the press was taken.
inline bool PressNamed(Scene& scene, const std::string& name) {
  GameObject* o = scene.Find(name);
  auto* events = scene.FindObjectOfType<EventSystem>();
  return o && events && events->Press(*o);
}

}  // namespace brickfield::testing
