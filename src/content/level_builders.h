#pragma once

// The level scene's builders: level_scene.cpp loads the content and makes the logic, and one
// file per screen builds its canvas (level_menu, level_hangar, level_briefing,
// level_play_hud, level_result). Only those files include this.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/level_components.h"
#include "content/level_scene.h"
#include "content/ui_builder.h"
#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "framework/value_widgets.h"
#include "levels/levels.h"
#include "levels/ships.h"
#include "levels/worlds.h"
#include "platform/audio.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {
class Game;
}  // namespace brickfield

namespace brickfield::level_build {

namespace colors = ui_colors;

inline constexpr float kScreenW = 720;
inline constexpr float kScreenH = 1280;
inline const Color kBackdrop = Color::FromBytes(10, 12, 24, 200);
// An empty star: plainly not gold, still readable on the panels.
inline const Color kStarOff = Color::FromBytes(160, 170, 205);
inline constexpr int kFont = colors::kMinFont;

// Wires a button: a click sound, then the operation.
struct Wiring {
  AudioSource* sfx = nullptr;
  std::shared_ptr<const AudioClip> click;

  template <class R>
  void OnClick(Button& button, R& receiver, const char* op, std::function<void()> f) const {
    button.onClick.Add(&receiver, op, [sfx = sfx, clip = click, f = std::move(f)] {
      if (sfx && clip) {
        sfx->clip = clip;
        sfx->Play();
      }
      f();
    });
  }
};

/// A bold label showing an int data variable after a prefix.
TextIntDataUI& Counter(UiBuilder& ui, Transform& parent, const char* name, const Place& place,
                       IntData* data, const char* prefix, Color color);

/// Five star glyphs in a row; returns them.
std::vector<Text*> StarGlyphs(UiBuilder& ui, Transform& parent, const std::string& name,
                              glm::vec2 origin, float size, Color color);

/// What one builder makes and a later one wires.
struct Built {
  Game* game = nullptr;
  GameState* menu = nullptr;
  GameState* hangar = nullptr;
  GameState* prepare = nullptr;
  GameState* play = nullptr;
  GameState* result = nullptr;
  Music* music = nullptr;
  Ships* ships = nullptr;
  Worlds* worlds = nullptr;
  std::vector<World*> worldList;
  ShipControls* controls = nullptr;
  LevelFlow* flow = nullptr;
  Wiring wire;
};

// One per screen, in the files named for them.
void BuildMenu(UiBuilder& ui, Transform& root, const LevelContent& c, Built& k);
void BuildHangar(UiBuilder& ui, Transform& root, const LevelContent& c, Built& k);
void BuildPrepare(UiBuilder& ui, Transform& root, Built& k);
void BuildPlayHud(Scene& s, UiBuilder& ui, Transform& root, const LevelContent& c, Built& k);
void BuildResult(Scene& s, UiBuilder& ui, Transform& root, const LevelContent& c, Built& k);

}  // namespace brickfield::level_build
