/*
 * Loads the level mode's content, installs it on an engine and builds the level scene from it.
 * Loading yields balance, sounds and saved ranges; installing adds the data assets and registers a
 * scene callback that refers back to the same content. BuildLevelScene then fills a local record
 * of pointers step by step: states first, then worlds, flow and event hooks, and the interface
 * last. Later steps read the pointers that earlier ones stored, so the order matters. The small
 * label and star helpers are shared with the screen builders.
 */
#include "content/level_scene.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "content/balance_reader.h"
#include "content/level_builders.h"
#include "content/level_components.h"
#include "content/level_saved_ranges.h"
#include "content/ui_builder.h"
#include "framework/camera.h"
#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "framework/value_widgets.h"
#include "game/settings.h"
#include "levels/levels.h"
#include "levels/ships.h"
#include "levels/worlds.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {

namespace {

// Turns a BalanceError into a LevelContentError with the same message, so callers have one type to
// catch for a bad balance file. Other exceptions pass through unchanged.
LevelBalance ReadLevelBalance(const std::filesystem::path& assetsDir) {
  try {
    return LoadLevelBalance(assetsDir / "levels.json");
  } catch (const BalanceError& e) {
    throw LevelContentError(e.what());
  }
}

}  // namespace

SavedRanges LoadLevelSavedRanges(const std::filesystem::path& assetsDir) {
  return LevelSavedRanges(ReadLevelBalance(assetsDir));
}

// The balance is read before the sounds are made, so a bad file throws before that work starts.
// The assets and the context stay empty until InstallLevelMode fills them.
std::unique_ptr<LevelContent> LoadLevelContent(const std::filesystem::path& assetsDir) {
  auto c = std::make_unique<LevelContent>();
  c->assetsDir = assetsDir;
  c->balance = ReadLevelBalance(assetsDir);
  c->sounds = MakeLevelSounds();
  c->savedRanges = LevelSavedRanges(c->balance);
  return c;
}

// The flag lives in the content, so a second call with the same content keeps the existing assets
// and only registers the scene again. The callback holds the content by reference and reads it
// whenever the scene is built.
void InstallLevelMode(Engine& engine, LevelContent& content) {
  if (!content.installed) {
    content.assets = MakeLevelAssets(engine.assets(), content.balance);
    // The context stores addresses of members of this same object, so the content must not be
    // moved or copied to a new place after this point.
    content.context = {
        .balance = &content.balance, .assets = &content.assets, .sounds = &content.sounds};
    content.installed = true;
  }
  engine.RegisterScene(kLevelSceneName, [&content](Scene& s) { BuildLevelScene(s, content); });
}

namespace level_build {

// The prefix serves twice: as the label's first text, shown until the view writes a value, and as
// the prefix the view keeps.
TextIntDataUI& Counter(UiBuilder& ui, Transform& parent, const char* name, const Place& place,
                       IntData* data, const char* prefix, Color color) {
  Text& t = ui.Label(name, parent, place, prefix, 30, color, TextAnchor::MiddleLeft);
  t.fontStyle = Text::FontStyle::Bold;
  auto& view = t.gameObject().AddComponent<TextIntDataUI>();
  view.count = data;
  view.countText = &t;
  view._pref = prefix;
  return view;
}

// Five star glyphs in a row; returns them.
std::vector<Text*> StarGlyphs(UiBuilder& ui, Transform& parent, const std::string& name,
                              glm::vec2 origin, float size, Color color) {
  // Element i is star i + 1, counted from the left. For a size of 66 the font is int(52.8) = 52,
  // unless kFont is larger.
  std::vector<Text*> out;
  for (int i = 0; i < 5; ++i) {
    // The box is at least a line of the smallest font tall, so the glyph is not shrunk.
    Text& t = ui.Label(name + std::to_string(i + 1), parent,
                       Place::At(origin + glm::vec2(static_cast<float>(i) * size, 0),
                                 {size, std::max(size, 36.0f)}),
                       "\u2605", std::max(kFont, static_cast<int>(size * 0.8f)), color);
    out.push_back(&t);
  }
  return out;
}

}  // namespace level_build

using namespace level_build;

namespace {

namespace names = level_names;

GameState& State(Scene& s, GameObject& game, const char* name) {
  return s.CreateObject(name, &game.transform()).AddComponent<GameState>();
}

// Needs k.prepare, which each world stores, and one entry in a.worlds for each world in the
// balance, since the list is indexed without a check. Worlds are appended to k.worldList in
// balance order.
void BuildWorlds(Scene& s, const LevelContent& c, Built& k) {
  const LevelAssets& a = c.assets;
  GameObject& all = s.CreateObject("Worlds");
  k.worlds = &all.AddComponent<Worlds>();
  k.worlds->_curWorld = a.curWorld;
  for (std::size_t i = 0; i < c.balance.worlds.size(); ++i) {
    const WorldBalance& wb = c.balance.worlds[i];
    // Worlds and levels are numbered from 1 in object names and templates but from 0 in the lists,
    // so k.worldList[0] is world 1. The saved keys count worlds from 1 as well.
    const int index = static_cast<int>(i) + 1;
    GameObject& o = s.CreateObject("World" + std::to_string(index), &all.transform());
    World& w = o.AddComponent<World>();
    w._index = index;
    w._wData = a.worlds[i];
    w._gamePrepare = k.prepare;
    w._money = a.money;
    w._stars = a.stars;
    w._allStars = a.allStars;
    w._curWorld = a.curWorld;
    w._curLevel = a.curLevel;
    // The factors and percentages are matched by position: nice, good, bad.
    w._niceTimeFactor = wb.timeFactors[0];
    w._goodTimeFactor = wb.timeFactors[1];
    w._badTimeFactor = wb.timeFactors[2];
    w._niceDamagePercent = wb.damagePercents[0];
    w._goodDamagePercent = wb.damagePercents[1];
    w._badDamagePercent = wb.damagePercents[2];
    // The three lists grow together, so one index describes one level in all of them. Level 3 of
    // world 2 sits at index 2 and gets its template from LevelTemplate(context, 2, 3).
    for (std::size_t l = 0; l < wb.levels.size(); ++l) {
      w._referencesTime.push_back(wb.levels[l].referenceTime);
      w._rewards.push_back(wb.levels[l].reward);
      w._levelsPref.push_back(LevelTemplate(c.context, index, static_cast<int>(l) + 1));
    }
    k.worldList.push_back(&w);
  }
}

}  // namespace

// k lives only for this call, while the objects it points at belong to the scene. Callbacks added
// here therefore copy single pointers out of k and never refer to k itself. The flow also keeps
// the address of the balance, so the content has to outlive the scene.
void BuildLevelScene(Scene& s, const LevelContent& c) {
  const LevelAssets& a = c.assets;
  UiBuilder ui(s);
  Built k;

  // The counters load first: everything after reads them.
  {
    auto& player = s.CreateObject("Player").AddComponent<ships::Player>();
    player._money = a.money;
    player._stars = a.stars;
    player._allStars = a.allStars;
    player._curWorld = a.curWorld;
    player._curLevel = a.curLevel;
  }
  {
    GameObject& o = s.CreateObject("MainCamera");
    o.SetTag("MainCamera");
    o.transform().SetPosition({0, 8, -10});
    auto& cam = o.AddComponent<Camera>();
    cam.orthographic = true;
    cam.orthographicSize = 11;
    cam.backgroundColor = Color::FromBytes(12, 14, 26);
    // A taller screen sees more of the shaft above and below, never less of its width.
    KeepScreenWidth(cam, kScreenW / kScreenH);
    auto& follow = o.AddComponent<CameraControl>();
    // Look ahead up the shaft; hardly sideways, the shaft is narrow.
    follow._ignoreSpeed = 0.6f;
    follow._maxDiffX = 1.0f;
    follow._maxDiffY = 4.5f;
    follow._speedChangeDiffX = 0.004f;
    follow._speedChangeDiffY = 0.02f;
    o.AddComponent<KeepInShaft>()._limit = a.cameraLimit;
  }
  s.CreateObject("EventSystem").AddComponent<EventSystem>();
  auto& sfx = s.CreateObject("Sfx").AddComponent<AudioSource>();
  // Must be set before the interface is built, because the screens attach their buttons through
  // it. All of them share this one source and click sound.
  k.wire = {.sfx = &sfx, .click = c.sounds.click};
  {
    GameObject& o = s.CreateObject("Music");
    auto& source = o.AddComponent<AudioSource>();
    source.loop = true;
    source.volume = 0.6f;
    source.music = true;
    // The idle game's sound and music switches: both modes share the data folder.
    o.AddComponent<AudioSettings>();
    k.music = &o.AddComponent<Music>();
    k.music->_audioSource = &source;
    k.music->_audioClipsGame = c.sounds.flightMusic;
    k.music->_audioClipResult = c.sounds.resultMusic;
    k.music->_audioClipMenu = c.sounds.menuMusic;
  }
  {
    k.ships = &s.CreateObject("Ships").AddComponent<Ships>();
    k.ships->_shipsData = a.ships;
    k.ships->_curIndex = a.curShip;
    k.ships->_money = a.money;
  }
  {
    GameObject& g = s.CreateObject("Game");
    k.game = &g.AddComponent<Game>();
    k.menu = &State(s, g, names::kMenuState);
    k.hangar = &State(s, g, names::kHangarState);
    k.prepare = &State(s, g, names::kPrepareState);
    k.play = &State(s, g, names::kPlayState);
    k.result = &State(s, g, names::kResultState);
    // The fixed path runs prepare, play, result, menu, and the hangar also returns to the menu.
    // The menu gets no next state here; instead the worlds are given the prepare state and the
    // flow is given the hangar.
    k.game->_startState = k.menu;
    k.prepare->_nextState = k.play;
    k.play->_nextState = k.result;
    k.result->_nextState = k.menu;
    k.hangar->_nextState = k.menu;
  }
  // Comes after the states, since worlds store k.prepare, and before the flow, which stores
  // k.worlds.
  BuildWorlds(s, c, k);
  k.controls = &s.CreateObject("ShipControls").AddComponent<ShipControls>();
  k.flow = &s.CreateObject("LevelFlow").AddComponent<LevelFlow>();
  k.flow->_game = k.game;
  k.flow->_worlds = k.worlds;
  k.flow->_menu = k.menu;
  k.flow->_hangar = k.hangar;
  k.flow->_curWorld = a.curWorld;
  k.flow->_curLevel = a.curLevel;
  k.flow->_balance = &c.balance;

  // The states' events.
  k.menu->onStart.Add(k.music, "PlayInMenu", [m = k.music] { m->PlayInMenu(); });
  k.prepare->onStart.Add(k.flow, "OnPrepare", [f = k.flow] { f->OnPrepare(); });
  k.play->onStart.Add(k.flow, "OnPlay", [f = k.flow] { f->OnPlay(); });
  k.play->onStart.Add(k.music, "PlayInGame", [m = k.music] { m->PlayInGame(); });
  // Switches off the thrusters on both sides when play ends, so a thrust button still held at that
  // moment does not stay pressed into the next state.
  k.play->onEnd.Add(k.controls, "Release", [ctl = k.controls] {
    ctl->Thruster(true, false);
    ctl->Thruster(false, false);
  });
  k.result->onStart.Add(k.music, "PlayInResult", [m = k.music] { m->PlayInResult(); });

  // ---- the interface
  Transform& root = ui.ScreenCanvas({kScreenW, kScreenH});
  // The builders run last because they read what is stored in k; BuildResult, for one, uses
  // k.result, k.flow and k.wire.
  BuildPlayHud(s, ui, root, c, k);
  BuildPrepare(ui, root, k);
  BuildResult(s, ui, root, c, k);
  BuildMenu(ui, root, c, k);
  BuildHangar(ui, root, c, k);
}

}  // namespace brickfield
