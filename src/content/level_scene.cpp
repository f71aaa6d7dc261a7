#include "content/level_scene.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "content/balance_reader.h"
#include "content/level_components.h"
#include "content/level_saved_ranges.h"
#include "content/ui_builder.h"
#include "framework/camera.h"
#include "framework/data_module.h"
#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "framework/input_controls.h"
#include "framework/levels.h"
#include "framework/ship_modules.h"
#include "framework/ships.h"
#include "framework/value_widgets.h"
#include "framework/worlds.h"
#include "game/settings.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {

namespace colors = ui_colors;
namespace names = level_names;

std::unique_ptr<LevelContent> LoadLevelContent(const std::filesystem::path& assetsDir) {
  auto c = std::make_unique<LevelContent>();
  c->assetsDir = assetsDir;
  std::vector<int> levelsPerWorld;
  for (const WorldDef& w : LevelLayouts())
    levelsPerWorld.push_back(static_cast<int>(w.levels.size()));
  try {
    c->balance = LoadLevelBalance(assetsDir / "levels.json", levelsPerWorld);
  } catch (const BalanceError& e) {
    throw LevelContentError(e.what());
  }
  c->sounds = MakeLevelSounds();
  c->savedRanges = LevelSavedRanges(c->balance);
  return c;
}

void InstallLevelMode(Engine& engine, LevelContent& content) {
  if (!content.installed) {
    content.assets = MakeLevelAssets(engine.assets(), content.balance);
    content.context = {
        .balance = &content.balance, .assets = &content.assets, .sounds = &content.sounds};
    content.installed = true;
  }
  engine.RegisterScene(kLevelSceneName, [&content](Scene& s) { BuildLevelScene(s, content); });
}

namespace {

constexpr float kScreenW = 720;
constexpr float kScreenH = 1280;
const Color kBackdrop = Color::FromBytes(10, 12, 24, 200);
// An empty star: plainly not gold, still readable on the panels.
const Color kStarOff = Color::FromBytes(160, 170, 205);
constexpr int kFont = colors::kMinFont;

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

GameState& State(Scene& s, GameObject& game, const char* name) {
  return s.CreateObject(name, &game.transform()).AddComponent<GameState>();
}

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

void BuildWorlds(Scene& s, const LevelContent& c, Built& k) {
  const LevelAssets& a = c.assets;
  GameObject& all = s.CreateObject("Worlds");
  k.worlds = &all.AddComponent<Worlds>();
  k.worlds->_curWorld = a.curWorld;
  for (std::size_t i = 0; i < c.balance.worlds.size(); ++i) {
    const WorldBalance& wb = c.balance.worlds[i];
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
    w._niceTimeFactor = wb.timeFactors[0];
    w._goodTimeFactor = wb.timeFactors[1];
    w._badTimeFactor = wb.timeFactors[2];
    w._niceDamagePercent = wb.damagePercents[0];
    w._goodDamagePercent = wb.damagePercents[1];
    w._badDamagePercent = wb.damagePercents[2];
    for (std::size_t l = 0; l < wb.levels.size(); ++l) {
      w._referencesTime.push_back(wb.levels[l].referenceTime);
      w._rewards.push_back(wb.levels[l].reward);
      w._levelsPref.push_back(LevelTemplate(c.context, index, static_cast<int>(l) + 1));
    }
    k.worldList.push_back(&w);
  }
}

void BuildMenu(UiBuilder& ui, Transform& root, const LevelContent& c, Built& k) {
  const LevelAssets& a = c.assets;
  Image& panel = ui.Panel("MenuPanel", root, Place::Fill(), colors::kBackground, "");
  panel.gameObject().SetActive(false);
  k.menu->_stateUI.push_back(&panel.gameObject());
  Transform& p = panel.transform();
  Text& title =
      ui.Label("Title", p, Place::At({0, 1150}, {kScreenW, 90}), "CARGO RUNS", 56, colors::kText);
  title.fontStyle = Text::FontStyle::Bold;
  ui.Label("Subtitle", p, Place::At({0, 1074}, {kScreenW, 74}),
           "Fly the crate through the shafts.\nStars open new worlds.", kFont, colors::kDim)
      .lineSpacing = 0.9f;
  Counter(ui, p, "MenuMoney", Place::At({60, 1016}, {300, 56}), a.money, "$ ", colors::kGold);
  Counter(ui, p, "MenuStars", Place::At({400, 1016}, {300, 56}), a.stars, "\u2605 ", colors::kGold);

  for (std::size_t wi = 0; wi < k.worldList.size(); ++wi) {
    World& world = *k.worldList[wi];
    const WorldBalance& wb = c.balance.worlds[wi];
    const int index = static_cast<int>(wi) + 1;
    const float top = 1010 - static_cast<float>(wi) * 400;
    Image& page = ui.Panel("World" + std::to_string(index) + "Page", p,
                           Place::At({30, top - 370}, {660, 370}), colors::kPanel);
    auto& worldUi = page.gameObject().AddComponent<WorldUI>();
    worldUi._world = &world;
    Text& wt = ui.Label("WorldTitle", page.transform(), Place::At({24, 300}, {612, 56}),
                        "World " + std::to_string(index) + "  " + wb.title, 32, colors::kText,
                        TextAnchor::MiddleLeft);
    wt.fontStyle = Text::FontStyle::Bold;

    GameObject& slots = ui.Node("Slots", page.transform(), Place::At({0, 0}, {660, 300}));
    slots.SetActive(false);
    worldUi._slotsGO = &slots;
    const int count = static_cast<int>(wb.levels.size());
    const float slotW = 140, gap = (660 - 4 * slotW) / 5;
    for (int l = 0; l < count; ++l) {
      Button& b = ui.MakeButton(names::Slot(index, l + 1), slots.transform(),
                                Place::At({gap + static_cast<float>(l % 4) * (slotW + gap),
                                           40 + static_cast<float>(l / 4) * 250},
                                          {slotW, 230}),
                                colors::kRow, "", 20);
      auto& slot = b.gameObject().AddComponent<LvlSlotUI>();
      slot._button = &b;
      slot._text = UiBuilder::Caption(b);
      slot._text->fontSize = 64;
      slot._text->rectTransform()->anchoredPosition = {0, 30};
      GameObject& open = ui.Node("Open", b.transform(), Place::Fill());
      open.SetActive(false);
      slot._openGO = &open;
      StarGlyphs(ui, open.transform(), "StarSlot", {0, 8}, 28, kStarOff);
      for (Text* star : StarGlyphs(ui, open.transform(), "Star", {0, 8}, 28, colors::kGold)) {
        star->gameObject().SetActive(false);
        slot._stars.push_back(&star->gameObject());
      }
      Image& lock =
          ui.Panel("Lock", b.transform(), Place::Fill(), Color::FromBytes(20, 24, 40, 170));
      lock.raycastTarget = false;
      ui.Label("LockText", lock.transform(), Place::At({0, 10}, {slotW, 44}), "locked", kFont,
               colors::kDim);
      slot._lockGO = &lock.gameObject();
      worldUi._lvlSlots.push_back(&slot);
    }

    Image& cover = ui.Panel("Cover", page.transform(), Place::At({0, 0}, {660, 300}),
                            Color::FromBytes(20, 24, 40, 230));
    worldUi._closeGO = &cover.gameObject();
    ui.Label("CoverText", cover.transform(), Place::At({0, 190}, {660, 60}),
             "Closed: earn stars to open it", kFont, colors::kDim);
    Button& unlock = ui.MakeButton(names::WorldUnlock(index), cover.transform(),
                                   Place::At({200, 50}, {260, 110}), colors::kPurple, "", 30);
    UiBuilder::Caption(unlock)->text = "";
    Text& price =
        ui.Label("Price", unlock.transform(), Place::At({0, 8}, {260, 60}), "", 34, colors::kText);
    price.fontStyle = Text::FontStyle::Bold;
    ui.Label("PriceStar", unlock.transform(), Place::At({160, 8}, {80, 60}), "\u2605", 34,
             colors::kGold);
    ui.Label("PriceHint", unlock.transform(), Place::At({0, 66}, {260, 40}), "OPEN FOR", kFont,
             colors::kText);
    worldUi._priceUnlock = &price;
    // How many stars are missing, as the hangar says what money is.
    auto& afford = unlock.gameObject().AddComponent<AffordHint>();
    afford._money = a.stars;
    afford._button = &unlock;
    afford._unit = "\u2605";
    afford._missingText = &ui.Label("StarsMissing", cover.transform(), Place::At({0, 4}, {660, 42}),
                                    "", kFont, colors::kRedLight);
    afford._price = [&world]() -> int {
      const WorldData* d = world.WData();
      return d && !d->WorldIsOpen() ? d->PriceUnlock() : -1;
    };
    k.wire.OnClick(unlock, worldUi, "TryUnlockWorld", [&worldUi] { worldUi.TryUnlockWorld(); });
  }

  Button& hangar = ui.MakeButton(names::kHangar, p, Place::At({200, 90}, {320, 110}), colors::kBlue,
                                 "HANGAR", 34);
  k.wire.OnClick(hangar, *k.flow, "ToHangar", [flow = k.flow] { flow->ToHangar(); });
  Button& idle = ui.MakeButton(names::kToIdleGame, p, Place::At({200, 12}, {320, 68}),
                               colors::kRow, "\u2190 Idle game", kFont);
  k.wire.OnClick(idle, *k.flow, "ToIdleGame",
                 [&s = p.gameObject().scene()] { s.engine().RequestSwitch("idle"); });
}

// One row of the hangar: the module's icon, label, level pips, next price and button.
Prefab SlotTemplate(Wiring wire) {
  return [wire](Scene& s) -> GameObject& {
    UiBuilder ui(s);
    GameObject& row = s.CreateObject("UpgradeSlot");
    auto& rt = row.AddComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = {0, 1};
    rt.pivot = {0, 1};
    rt.sizeDelta = {660, 72};
    auto& bg = row.AddComponent<Image>();
    bg.color = colors::kRow;
    bg.sprite = "rounded";
    auto& slot = row.AddComponent<UpgradeSlotUI>();
    Transform& t = row.transform();
    slot._icoImage =
        &ui.Panel("Icon", t, Place::At({14, 13}, {46, 46}), colors::kCrystal, "circle");
    slot._nameText = &ui.Label("Name", t, Place::At({74, 34}, {260, 38}), "", kFont, colors::kText,
                               TextAnchor::MiddleLeft);
    for (int i = 0; i < 10; ++i) {
      Image& back =
          ui.Panel("PipBack", t, Place::At({74 + static_cast<float>(i) * 24.0f, 10}, {18, 18}),
                   Color::FromBytes(30, 36, 60), "");
      Image& pip = ui.Panel("Pip", back.transform(), Place::Fill(), colors::kGreen, "");
      pip.gameObject().SetActive(false);
      slot._points.push_back(&pip.gameObject());
    }
    Text& max = ui.Label("Max", t, Place::At({320, 2}, {80, 36}), "MAX", kFont, colors::kGold);
    max.gameObject().SetActive(false);
    slot._tenPoints = &max.gameObject();
    slot._priceText = &ui.Label("Price", t, Place::At({400, 34}, {136, 38}), "", kFont,
                                colors::kGold, TextAnchor::MiddleRight);
    Button& up =
        ui.MakeButton(names::kUpgrade, t, Place::At({546, 8}, {100, 56}), colors::kGreen, "+", 34);
    wire.OnClick(up, slot, "Upgrade", [&slot] { slot.Upgrade(); });
    auto& afford = row.AddComponent<AffordHint>();
    auto* ships = s.FindObjectOfType<Ships>();
    afford._money = ships ? ships->_money : nullptr;
    afford._button = &up;
    afford._missingText = &ui.Label("Missing", t, Place::At({316, 0}, {220, 36}), "", kFont,
                                    colors::kRedLight, TextAnchor::MiddleRight);
    afford._price = [&slot]() -> int {
      const DataModule* m = slot.DataModule;
      // At the top of its table a module has nothing more to buy.
      if (!m || m->Level() < 0 || static_cast<std::size_t>(m->Level()) >= m->Prices().size() ||
          m->Level() + 2 >= m->_maxLevel)
        return -1;
      return m->GetCurPrice();
    };
    return row;
  };
}

void BuildHangar(UiBuilder& ui, Transform& root, const LevelContent& c, Built& k) {
  const LevelAssets& a = c.assets;
  Image& panel = ui.Panel("HangarPanel", root, Place::Fill(), colors::kBackground, "");
  panel.gameObject().SetActive(false);
  k.hangar->_stateUI.push_back(&panel.gameObject());
  Transform& p = panel.transform();
  auto& page = panel.gameObject().AddComponent<ShipsUI>();
  page._ships = k.ships;
  Text& title =
      ui.Label("Title", p, Place::At({0, 1160}, {kScreenW, 80}), "HANGAR", 52, colors::kText);
  title.fontStyle = Text::FontStyle::Bold;
  Counter(ui, p, "HangarMoney", Place::At({60, 1090}, {300, 60}), a.money, "$ ", colors::kGold);
  Counter(ui, p, "HangarStars", Place::At({400, 1090}, {300, 60}), a.stars, "\u2605 ",
          colors::kGold);

  Image& card = ui.Panel("ShipCard", p, Place::At({30, 770}, {660, 310}), colors::kPanel);
  Transform& ct = card.transform();
  page._nameText = &ui.Label("ShipName", ct, Place::At({0, 244}, {660, 56}), "", 38, colors::kText);
  page._nameText->fontStyle = Text::FontStyle::Bold;
  GameObject& pic = ui.Node("Preview", ct, Place::At({230, 30}, {200, 200}));
  auto& preview = pic.AddComponent<ShipPreview>();
  preview._wingLeft = &ui.Panel("WingLeft", pic.transform(), Place::At({20, 20}, {50, 90}),
                                colors::kBlue, "rounded");
  preview._wingRight = &ui.Panel("WingRight", pic.transform(), Place::At({130, 20}, {50, 90}),
                                 colors::kBlue, "rounded");
  preview._hull =
      &ui.Panel("Hull", pic.transform(), Place::At({55, 10}, {90, 180}), colors::kText, "rounded");
  page._icoImage = preview._hull;
  preview._cockpit =
      &ui.Panel("Cockpit", pic.transform(), Place::At({75, 110}, {50, 50}), Color::white, "circle");
  k.ships->OnChangeShip.Add(&preview, "Show", [&preview, ships = k.ships](ShipData*) {
    preview.Show(ships->_curIndex ? ships->_curIndex->Count() : 0);
  });
  preview.Show(a.curShip->Count());

  Button& prev = ui.MakeButton(names::kShipPrev, ct, Place::At({20, 100}, {110, 110}), colors::kRow,
                               "\u25C0", 40);
  k.wire.OnClick(prev, page, "PrevShip", [&page] { page.PrevShip(); });
  Button& next = ui.MakeButton(names::kShipNext, ct, Place::At({530, 100}, {110, 110}),
                               colors::kRow, "\u25B6", 40);
  k.wire.OnClick(next, page, "NextShip", [&page] { page.NextShip(); });

  Image& cover = ui.Panel("LockCover", ct, Place::At({150, 20}, {360, 220}),
                          Color::FromBytes(20, 24, 40, 215));
  page._close = &cover.gameObject();
  ui.Label("Locked", cover.transform(), Place::At({0, 176}, {360, 44}), "LOCKED", 30, colors::kDim);
  Button& unlock = ui.MakeButton(names::kShipUnlock, cover.transform(),
                                 Place::At({50, 16}, {260, 120}), colors::kOrange, "", 30);
  UiBuilder::Caption(unlock)->text = "";
  ui.Label("UnlockHint", unlock.transform(), Place::At({0, 70}, {260, 44}), "UNLOCK", kFont,
           colors::kText);
  page._priceText = &ui.Label("ShipPrice", unlock.transform(), Place::At({0, 12}, {260, 56}), "",
                              34, colors::kText);
  page._priceText->fontStyle = Text::FontStyle::Bold;
  k.wire.OnClick(unlock, page, "UnlockShip", [&page] { page.UnlockShip(); });
  auto& afford = unlock.gameObject().AddComponent<AffordHint>();
  afford._money = a.money;
  afford._button = &unlock;
  afford._strictlyAbove = true;
  afford._missingText = &ui.Label("ShipMissing", cover.transform(), Place::At({0, 140}, {360, 40}),
                                  "", kFont, colors::kRedLight);
  afford._price = [ships = k.ships]() -> int {
    const ShipData* d = ships->GetCurShipData();
    return d && !d->Unlocked() ? d->PriceUnlock() : -1;
  };

  ui.Label("ModulesTitle", p, Place::At({40, 716}, {640, 44}),
           "Upgrades (levels stay with the ship)", kFont, colors::kDim, TextAnchor::MiddleLeft);
  GameObject& list = ui.Node("Modules", p, Place::At({30, 150}, {660, 555}));
  auto& layout = list.AddComponent<VerticalLayoutGroup>();
  layout.spacing = 6;
  layout.childControlWidth = layout.childControlHeight = false;
  layout.childForceExpandWidth = layout.childForceExpandHeight = false;
  page._parent = list.GetComponent<RectTransform>();
  page._slotPref = SlotTemplate(k.wire);

  Button& back = ui.MakeButton(names::kHangarBack, p, Place::At({200, 30}, {320, 96}),
                               colors::kBlue, "BACK", 32);
  k.wire.OnClick(back, *k.flow, "ToMenu", [flow = k.flow] { flow->ToMenu(); });
}

void BuildPrepare(UiBuilder& ui, Transform& root, Built& k) {
  GameObject& panel = ui.Node("PreparePanel", root, Place::Fill());
  panel.SetActive(false);
  k.prepare->_stateUI.push_back(&panel);
  Image& card = ui.Panel("Briefing", panel.transform(), Place::At({40, 560}, {640, 500}),
                         Color::FromBytes(34, 40, 66, 235));
  Transform& t = card.transform();
  k.flow->_briefTitle =
      &ui.Label("BriefTitle", t, Place::At({0, 420}, {640, 64}), "", 40, colors::kText);
  k.flow->_briefTitle->fontStyle = Text::FontStyle::Bold;
  k.flow->_briefText = &ui.Label("BriefText", t, Place::At({20, 166}, {600, 250}), "", kFont,
                                 colors::kText, TextAnchor::MiddleLeft);
  Button& launch = ui.MakeButton(names::kLaunch, t, Place::At({330, 40}, {270, 110}),
                                 colors::kGreen, "LAUNCH", 36);
  k.wire.OnClick(launch, *k.game, "NextState", [game = k.game] { game->NextState(); });
  Button& menu = ui.MakeButton(names::kPrepareMenu, t, Place::At({40, 40}, {250, 110}),
                               colors::kRow, "MENU", 30);
  k.wire.OnClick(menu, *k.flow, "ToMenu", [flow = k.flow] { flow->ToMenu(); });
}

void BuildPlayHud(Scene& s, UiBuilder& ui, Transform& root, const LevelContent& c, Built& k) {
  GameObject& hud = ui.Node("PlayHud", root, Place::Fill());
  hud.SetActive(false);
  k.play->_stateUI.push_back(&hud);
  auto& read = hud.AddComponent<LevelHud>();
  read._controls = k.controls;
  read._curWorld = c.assets.curWorld;
  read._curLevel = c.assets.curLevel;
  Transform& h = hud.transform();

  Image& bar = ui.Panel("TopBar", h, Place::At({0, kScreenH - 110}, {kScreenW, 110}),
                        Color::FromBytes(24, 28, 48, 220), "");
  Transform& bt = bar.transform();
  read._titleText = &ui.Label("LevelTitle", bt, Place::At({16, 56}, {200, 44}), "", kFont,
                              colors::kText, TextAnchor::MiddleLeft);
  read._timeText = &ui.Label("Clock", bt, Place::At({20, 10}, {200, 44}), "0.0 s", 30,
                             colors::kGold, TextAnchor::MiddleLeft);
  read._timeText->fontStyle = Text::FontStyle::Bold;
  auto gauge = [&](const char* name, const char* caption, float y, Color color) {
    ui.Label(std::string(name) + "Caption", bt, Place::At({212, y}, {150, 38}), caption, kFont,
             colors::kDim, TextAnchor::MiddleRight);
    Image& back = ui.Panel(std::string(name) + "Back", bt, Place::At({370, y + 7}, {236, 24}),
                           Color::FromBytes(14, 16, 30), "");
    Image& fill = ui.Panel(name, back.transform(), Place::Fill(2), color, "");
    fill.type = Image::Type::Filled;
    fill.fillMethod = Image::FillMethod::Horizontal;
    return &fill;
  };
  read._hullBar = gauge("HullBar", "HULL", 60, colors::kGreen);
  read._batteryBar = gauge("BatteryBar", "BATTERY", 16, colors::kCrystal);
  Button& abort =
      ui.MakeButton(names::kAbort, bt, Place::At({620, 22}, {80, 66}), colors::kRed, "\u2715", 30);
  k.wire.OnClick(abort, *k.flow, "ToMenu", [flow = k.flow] { flow->ToMenu(); });

  // Throttle: a track with a handle dragged up and down; the up and down keys move it too.
  Image& track = ui.Panel(names::kThrottle, h, Place::At({40, 60}, {120, 440}),
                          Color::FromBytes(24, 28, 48, 200));
  // Over the shaft: on a backing of its own, whatever the level's floor is.
  Image& throttleBack = ui.Panel("ThrottleReadout", h, Place::At({30, 504}, {140, 86}),
                                 Color::FromBytes(24, 28, 48, 235));
  throttleBack.raycastTarget = false;
  ui.Label("ThrottleCaption", throttleBack.transform(), Place::At({0, 2}, {140, 40}), "THRUST",
           kFont, colors::kDim);
  read._throttleText = &ui.Label("ThrottleValue", throttleBack.transform(),
                                 Place::At({0, 42}, {140, 40}), "0%", kFont, colors::kText);
  Image& rail = ui.Panel("Rail", track.transform(), Place::At({52, 20}, {16, 400}),
                         Color::FromBytes(60, 70, 110), "");
  rail.raycastTarget = false;
  GameObject& handleO = ui.Node(names::kThrottleHandle, track.transform(),
                                {.anchorMin = {0.5f, 0},
                                 .anchorMax = {0.5f, 0},
                                 .pivot = {0.5f, 0},
                                 .position = {0, 10},
                                 .size = {130, 70}});
  auto& handleImage = handleO.AddComponent<Image>();
  handleImage.color = colors::kOrange;
  handleImage.sprite = "rounded";
  ui.Label("Grip", handleO.transform(), Place::Fill(), "\u2261", 40, colors::kText);
  auto& drag = track.gameObject().AddComponent<SliderUI>();
  drag._active = true;
  drag._target = handleO.GetComponent<RectTransform>();
  drag._scale = kScreenH;
  drag._maxDistance = 440 - 70 - 20;
  auto& keys = s.CreateObject("ThrottleKeys", &h).AddComponent<SliderUI>();
  keys._active = true;
  keys._test = true;
  keys._speedChange = 0.02f;
  keys._keyUp = KeyUp;
  keys._keyDown = KeyDown;
  k.controls->_dragThrottle = &drag;
  k.controls->_keyThrottle = &keys;
  for (SliderUI* slider : {&drag, &keys})
    slider->onChange.Add(k.controls, "SetThrottle",
                         [c = k.controls](float v) { c->SetThrottle(v); });

  // Side thrusters: hold buttons, and the arrow keys (or A and D).
  auto thruster = [&](const char* name, const char* caption, float x, bool left) {
    Button& b = ui.MakeButton(name, h, Place::At({x, 60}, {140, 140}), colors::kBlue, caption, 54);
    auto& hold = b.gameObject().AddComponent<MyButton>();
    hold.onPressDown.Add(k.controls, name, [c = k.controls, left] { c->Thruster(left, true); });
    hold.onPressUp.Add(k.controls, name, [c = k.controls, left] { c->Thruster(left, false); });
  };
  thruster(names::kThrustLeft, "\u25C0", 400, true);
  thruster(names::kThrustRight, "\u25B6", 560, false);
  auto key = [&](int code, bool left) {
    auto& k2 = s.CreateObject("Key" + std::to_string(code), &h).AddComponent<InputKey>();
    k2._key = code;
    k2.onKeyDown.Add(k.controls, "KeyDown", [c = k.controls, left] { c->Thruster(left, true); });
    k2.onKeyUp.Add(k.controls, "KeyUp", [c = k.controls, left] { c->Thruster(left, false); });
  };
  key(KeyLeft, true);
  key('a', true);
  key(KeyRight, false);
  key('d', false);

  // Centred on the point the pointer is placed at.
  GameObject& icon =
      ui.Node("PadPointer", h, {.pivot = {0.5f, 0.5f}, .position = {360, 640}, .size = {120, 120}});
  auto& disc = icon.AddComponent<Image>();
  disc.color = Color::FromBytes(20, 110, 58, 240);
  disc.sprite = "circle";
  disc.raycastTarget = false;
  ui.Label("PadPointerText", icon.transform(), Place::At({0, 60}, {120, 38}), "PAD", kFont,
           colors::kText);
  read._navText = &ui.Label("PadDistance", icon.transform(), Place::At({0, 22}, {120, 38}), "",
                            kFont, colors::kText);
  read._navIcon = icon.GetComponent<RectTransform>();
  icon.SetActive(false);

  Image& nudge =
      ui.Panel("IdleNudge", h, Place::At({190, 700}, {500, 84}), Color::FromBytes(24, 28, 48, 235));
  nudge.raycastTarget = false;
  ui.Label("IdleNudgeText", nudge.transform(), Place::Fill(4),
           "Drag THRUST up or press \u2191\nto lift off", kFont, colors::kGold)
      .lineSpacing = 0.9f;
  auto& nudger = hud.AddComponent<IdleNudge>();
  nudger._controls = k.controls;
  nudger._nudge = &nudge.gameObject();
}

void BuildResult(Scene& s, UiBuilder& ui, Transform& root, const LevelContent& c, Built& k) {
  GameObject& screen = ui.Node("ResultScreen", root, Place::Fill());
  auto& result = screen.AddComponent<ResultUI>();
  auto& gate = screen.AddComponent<ResultGate>();
  Transform& t = screen.transform();
  Image& backdrop = ui.Panel("ResultBackdrop", t, Place::Fill(), kBackdrop, "");
  backdrop.gameObject().SetActive(false);
  k.result->_stateUI.push_back(&backdrop.gameObject());

  auto& sfx = s.CreateObject("StarSound", &t).AddComponent<AudioSource>();
  Image& win = ui.Panel("WinPanel", t, Place::At({50, 360}, {620, 700}), colors::kPanel);
  win.gameObject().SetActive(false);
  result._winGO = &win.gameObject();
  Transform& wt = win.transform();
  auto animator = [&](const char* name, Transform& parent, const Place& place) -> Animator& {
    GameObject& o = ui.Node(name, parent, place);
    o.SetActive(false);
    auto& an = o.AddComponent<Animator>();
    for (int i = 1; i <= 5; ++i) an.AddTransition("", std::to_string(i), std::to_string(i));
    return an;
  };
  Animator& banner = animator("Main", wt, Place::At({0, 600}, {620, 90}));
  Text& bannerText =
      ui.Label("Banner", banner.transform(), Place::Fill(), "DELIVERED!", 52, colors::kGreenLight);
  bannerText.fontStyle = Text::FontStyle::Bold;
  result._main = &banner;
  auto row = [&](const char* name, const char* caption, float y) -> Animator& {
    ui.Label(std::string(name) + "Caption", wt, Place::At({30, y}, {200, 70}), caption, 28,
             colors::kDim, TextAnchor::MiddleLeft);
    StarGlyphs(ui, wt, std::string(name) + "Slot", {250, y}, 66, kStarOff);
    Animator& an = animator(name, wt, Place::At({250, y}, {330, 70}));
    auto& stars = an.gameObject().AddComponent<StarRow>();
    stars._animator = &an;
    stars._stars = StarGlyphs(ui, an.transform(), "Star", {0, 0}, 66, kStarOff);
    stars._sound = &sfx;
    stars._starClip = c.sounds.star;
    return an;
  };
  result._starsTime = &row("StarsTime", "TIME", 500);
  result._starsDamage = &row("StarsDamage", "HULL", 420);
  result._stars = &row("StarsTotal", "RATING", 330);
  result._winTimeText = &ui.Label("TimeText", wt, Place::At({30, 230}, {560, 50}), "", 30,
                                  colors::kText, TextAnchor::MiddleLeft);
  result._winDamageText = &ui.Label("DamageText", wt, Place::At({30, 175}, {560, 50}), "", 30,
                                    colors::kText, TextAnchor::MiddleLeft);
  result._rewardText = &ui.Label("RewardText", wt, Place::At({30, 100}, {560, 60}), "", 38,
                                 colors::kGold, TextAnchor::MiddleLeft);
  result._rewardText->fontStyle = Text::FontStyle::Bold;

  Image& lose = ui.Panel("LosePanel", t, Place::At({50, 560}, {620, 360}), colors::kPanel);
  lose.gameObject().SetActive(false);
  result._loseGO = &lose.gameObject();
  Text& failed = ui.Label("Failed", lose.transform(), Place::At({0, 240}, {620, 90}),
                          "MISSION FAILED", 48, colors::kRedLight);
  failed.fontStyle = Text::FontStyle::Bold;
  result._loseText = &ui.Label("LoseText", lose.transform(), Place::At({0, 110}, {620, 80}), "", 34,
                               colors::kText);
  result._messages = {"Ship destroyed", "Cargo lost", "Battery empty"};
  const auto& d = c.balance.result.starDelays;
  result._delay1Trigger = d[0];
  result._delay2Trigger = d[1];
  result._delay3Trigger = d[2];
  result._delay4Trigger = d[3];

  GameObject& buttons = ui.Node(names::kResultButtons, t, Place::At({50, 200}, {620, 130}));
  buttons.SetActive(false);
  Button& menu = ui.MakeButton(names::kResultMenu, buttons.transform(),
                               Place::At({0, 0}, {280, 120}), colors::kRow, "MENU", 34);
  k.wire.OnClick(menu, *k.flow, "ToMenu", [flow = k.flow] { flow->ToMenu(); });
  Button& next = ui.MakeButton(names::kResultNext, buttons.transform(),
                               Place::At({340, 0}, {280, 120}), colors::kGreen, "NEXT", 34);
  k.wire.OnClick(next, *k.flow, "PlayCurrent", [flow = k.flow] { flow->PlayCurrent(); });
  Button& retry = ui.MakeButton(names::kResultRetry, buttons.transform(),
                                Place::At({340, 0}, {280, 120}), colors::kOrange, "RETRY", 34);
  k.wire.OnClick(retry, *k.flow, "PlayCurrent", [flow = k.flow] { flow->PlayCurrent(); });

  gate._result = &result;
  gate._buttons = &buttons;
  gate._next = &next.gameObject();
  gate._retry = &retry.gameObject();
  gate._animationSeconds = d[0] + d[1] + d[2] + d[3];
  k.result->onStart.Add(&gate, "Arm", [&gate] { gate.Arm(); });
  k.result->onEnd.Add(&gate, "Hide", [&gate] { gate.Hide(); });
}

}  // namespace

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
    k.game->_startState = k.menu;
    k.prepare->_nextState = k.play;
    k.play->_nextState = k.result;
    k.result->_nextState = k.menu;
    k.hangar->_nextState = k.menu;
  }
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
  k.play->onEnd.Add(k.controls, "Release", [ctl = k.controls] {
    ctl->Thruster(true, false);
    ctl->Thruster(false, false);
  });
  k.result->onStart.Add(k.music, "PlayInResult", [m = k.music] { m->PlayInResult(); });

  // ---- the interface
  Transform& root = ui.ScreenCanvas({kScreenW, kScreenH});
  BuildPlayHud(s, ui, root, c, k);
  BuildPrepare(ui, root, k);
  BuildResult(s, ui, root, c, k);
  BuildMenu(ui, root, c, k);
  BuildHangar(ui, root, c, k);
}

}  // namespace brickfield
