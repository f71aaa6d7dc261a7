#include "content/idle_scene.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>
#include <sstream>

#include "content/balance_reader.h"
#include "content/idle_components.h"
#include "content/ui_builder.h"
#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "framework/health.h"
#include "framework/input_controls.h"
#include "framework/value_widgets.h"
#include "game/analytics_controller.h"
#include "game/ball_movement.h"
#include "game/balls.h"
#include "game/bonuses.h"
#include "game/economy.h"
#include "game/enhancement_shop.h"
#include "game/offline_reward.h"
#include "game/play_field.h"
#include "game/prestige.h"
#include "game/run_start.h"
#include "game/sets.h"
#include "game/stage_health.h"
#include "game/stages.h"
#include "game/tabs_sounds.h"
#include "game/tier_panel.h"
#include "game/upgrade_shop.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {

using namespace idle_world;
namespace colors = ui_colors;

// ---- content files

namespace {

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ContentError(file.string() + ": cannot be read (missing or unreadable)");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The grid must fit the field beside the walls, mirrored either way about its centre.
constexpr int kMaxColumns = 9;
constexpr int kMaxRows = 8;

std::vector<NamedLayout> ReadLayouts(const std::filesystem::path& dir, const std::string& prefix) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.rfind(prefix, 0) == 0 && entry.path().extension() == ".txt")
      files.push_back(entry.path());
  }
  if (ec) throw ContentError(dir.string() + ": cannot be read (" + ec.message() + ")");
  std::sort(files.begin(), files.end());
  if (files.empty())
    throw ContentError(dir.string() + ": no layout named " + prefix + "*.txt (a set needs one)");
  std::vector<NamedLayout> out;
  for (const auto& file : files) {
    NamedLayout named{file.stem().string(), {}};
    try {
      named.layout = ParseLayout(ReadText(file), file.string());
    } catch (const LayoutError& e) {
      throw ContentError(e.what());
    }
    if (named.layout.columns > kMaxColumns || named.layout.rows > kMaxRows)
      throw ContentError(file.string() + ": grid is " + std::to_string(named.layout.columns) +
                         " x " + std::to_string(named.layout.rows) + ", the field holds at most " +
                         std::to_string(kMaxColumns) + " x " + std::to_string(kMaxRows));
    out.push_back(std::move(named));
  }
  return out;
}

// A short tone that fades out; `freqs` are played one after another.
std::shared_ptr<const AudioClip> Tone(std::string name, std::vector<float> freqs, float each) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  const int rate = clip->sampleRate;
  const int n = static_cast<int>(each * static_cast<float>(rate));
  for (float f : freqs)
    for (int i = 0; i < n; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(rate);
      const float fade = 1.0f - static_cast<float>(i) / static_cast<float>(n);
      clip->samples.push_back(0.3f * fade * std::sin(2 * std::numbers::pi_v<float> * f * t));
    }
  return clip;
}

}  // namespace

std::unique_ptr<IdleContent> LoadIdleContent(const std::filesystem::path& assetsDir) {
  auto c = std::make_unique<IdleContent>();
  c->assetsDir = assetsDir;
  try {
    c->balance = LoadBalance(assetsDir / "balance.json");
  } catch (const BalanceError& e) {
    throw ContentError(e.what());
  }
  c->normalLayouts = ReadLayouts(assetsDir / "layouts", "normal_");
  c->bonusLayouts = ReadLayouts(assetsDir / "layouts", "bonus_");
  c->buttonClip = Tone("button", {880.0f}, 0.06f);
  c->endGameClip = Tone("end_game", {784.0f, 659.0f, 523.0f}, 0.12f);
  c->openUrlClip = Tone("open_url", {660.0f, 990.0f}, 0.07f);
  return c;
}

void InstallIdleGame(Engine& engine, IdleContent& content) {
  if (!content.installed) {
    content.assets = MakeIdleAssets(engine.assets(), content.balance);
    content.installed = true;
  }
  engine.RegisterScene(kIdleSceneName, [&content](Scene& s) { BuildIdleScene(s, content); });
}

// ---- the scene

namespace {

// The reference screen: 720 x 1280 canvas pixels, y up. The field is 9 x 8 world units
// (648 x 576 pixels) between the top bar and the panels below.
constexpr float kScreenW = 720;
constexpr float kScreenH = 1280;
constexpr float kTopBarH = 104;
constexpr float kFieldTopPx = kScreenH - kTopBarH;
constexpr float kFieldBottomPx = kFieldTopPx - 2 * 4.0f * kPixelsPerUnit;
constexpr float kCollectBarH = 70;
constexpr float kPanelH = kFieldBottomPx - kCollectBarH - 6;
constexpr float kTabBarH = 72;

// Listens to a button's click with an operation of a component.
template <class R, class F>
void OnClick(Button& button, R& receiver, const char* op, F f) {
  button.onClick.Add(&receiver, op, std::function<void()>(std::move(f)));
}

struct Built {
  // Logic.
  Arrows* arrows = nullptr;
  std::vector<TierArrowBase*> tiers;
  Sets* sets = nullptr;
  Stages* stages = nullptr;
  Money* money = nullptr;
  Upgrades* upgrades = nullptr;
  Enhancements* enhancements = nullptr;
  Prestige* prestige = nullptr;
  RunReset* runReset = nullptr;
  OfflineReward* offline = nullptr;
  Sound* sound = nullptr;
  CrystallBonus* crystal = nullptr;
  BallBonus* ballBonus = nullptr;
  DoubleEarnAndDamageBonus* doubleBonus = nullptr;
  AfkEarnBonus* afkBonus = nullptr;
};

void MakeCamera(Scene& s) {
  GameObject& o = s.CreateObject("MainCamera");
  o.SetTag("MainCamera");
  // The field's centre sits halfway between the top bar and the panels.
  const float fieldCentrePx = (kFieldTopPx + kFieldBottomPx) / 2;
  o.transform().SetPosition({0.0f, (kScreenH / 2 - fieldCentrePx) / kPixelsPerUnit, -10.0f});
  auto& cam = o.AddComponent<Camera>();
  cam.orthographic = true;
  cam.orthographicSize = kScreenH / 2 / kPixelsPerUnit;
  cam.backgroundColor = colors::kBackground;
}

void MakeField(Scene& s, const IdleAssets& a) {
  s.physics().IgnoreLayerCollision(kBallLayer, kBallLayer);
  GameObject& bg = s.CreateObject("FieldBackground");
  bg.transform().SetPosition({0, 0, 1});
  auto& back = bg.AddComponent<SpriteRenderer>();
  back.size = {2 * kFieldHalf.x, 2 * kFieldHalf.y};
  back.color = Color::FromBytes(30, 36, 60);
  back.sortingOrder = -10;

  const float t = kWallThickness;
  const glm::vec2 h{kFieldHalf.x, 4.0f};
  auto wall = [&](const char* name, glm::vec2 centre, glm::vec2 size) {
    GameObject& o = s.CreateObject(name);
    o.SetTag("Wall");
    o.SetLayer(kWallLayer);
    o.transform().SetPosition(glm::vec3(centre, 0.0f));
    o.AddComponent<BoxCollider2D>(size);
    o.AddComponent<SolidEntity>()._entityType = a.wallKind;
    auto& sprite = o.AddComponent<SpriteRenderer>();
    sprite.size = size;
    sprite.color = Color::FromBytes(58, 68, 110);
    sprite.sortingOrder = -5;
  };
  wall("WallLeft", {-h.x - t / 2, 0}, {t, 2 * h.y + 2 * t});
  wall("WallRight", {h.x + t / 2, 0}, {t, 2 * h.y + 2 * t});
  wall("WallBottom", {0, -h.y - t / 2}, {2 * h.x + 2 * t, t});
  wall("WallTop", {0, h.y + t / 2}, {2 * h.x + 2 * t, t});
}

}  // namespace

void BuildIdleScene(Scene& s, const IdleContent& c) {
  const Balance& b = c.balance;
  const IdleAssets& a = c.assets;
  UiBuilder ui(s);
  Built k;

  // World and logic first: their objects wake before the interface that shows them.
  MakeCamera(s);
  s.CreateObject("EventSystem").AddComponent<EventSystem>();
  {
    GameObject& gameO = s.CreateObject("Game");
    auto& game = gameO.AddComponent<Game>();
    game._startState = &s.CreateObject("Play", &gameO.transform()).AddComponent<GameState>();
  }
  s.CreateObject("AnalyticsController").AddComponent<AnalyticsController>();
  {
    GameObject& o = s.CreateObject("Sound");
    auto& source = o.AddComponent<AudioSource>();
    k.sound = &o.AddComponent<Sound>();
    k.sound->_audioSource = &source;
    k.sound->_playButton = c.buttonClip;
    k.sound->_endGame = c.endGameClip;
    k.sound->_openUrl = c.openUrlClip;
  }
  MakeField(s, a);

  // Play field: set health, bonus layouts, stage counting, the spawner.
  GameObject& fieldO = s.CreateObject("PlayField");
  auto& healthSet = fieldO.AddComponent<HealthSet>();
  {
    const HealthBalance& h = b.health;
    healthSet._factor1 = healthSet._factor1Default = h.factor1;
    healthSet._factor2 = healthSet._factor2Default = h.factor2;
    healthSet._factor3 = healthSet._factor3Default = h.factor3;
    healthSet._factor4 = healthSet._factor4Default = h.factor4;
    healthSet._factor5 = healthSet._factor5Default = h.factor5;
    healthSet._finalFactor = healthSet._finalFactorDefault = h.finalFactor;
    healthSet._bonusMultiple = h.bonusMultiple;
  }
  auto& bonusSets = fieldO.AddComponent<BonusSetsController>();
  for (const NamedLayout& l : c.bonusLayouts)
    bonusSets._bonusSets.push_back(SetTemplate(b, a, l, a.bonusSet));
  bonusSets._saveActivated = true;
  k.stages = &fieldO.AddComponent<Stages>();
  k.stages->_stage = a.stage;
  k.stages->_level1 = a.level1;
  k.stages->_level5 = a.level5;
  k.stages->_level10 = a.level10;
  k.stages->_level20 = a.level20;
  k.stages->_level50 = a.level50;
  k.stages->_level100 = a.level100;
  auto& painter = fieldO.AddComponent<SetPainter>();
  GameObject& spawnerO = s.CreateObject("Spawner", &fieldO.transform());
  spawnerO.transform().SetPosition(kSetOrigin);
  k.sets = &spawnerO.AddComponent<Sets>();
  k.sets->_healthSet = &healthSet;
  for (const NamedLayout& l : c.normalLayouts)
    k.sets->_sets.push_back(SetTemplate(b, a, l, a.normalSet));
  k.sets->_colors = a.palettes;
  k.sets->_stage = a.stage;
  k.sets->_bonusSetsC = &bonusSets;
  k.sets->onSpawnSet.Add<&Stages::StartStage>(k.stages);
  k.sets->onSpawnSet.Add<&SetPainter::Paint>(&painter);

  // Balls.
  GameObject& arrowsO = s.CreateObject("Arrows");
  k.arrows = &arrowsO.AddComponent<Arrows>();
  {
    Arrows& ar = *k.arrows;
    ar._money = a.money;
    ar._speedUpTime = b.balls.speedUpTime;
    ar._speedUpFactor = b.balls.speedUpFactor;
    ar._uncollectedMoney = a.uncollectedMoney;
    ar._prestigeMoney = a.moneyPrestige;
    ar._factorEarn = a.factorEarn;
    ar._creditsBonus = a.creditsBonus;
    ar._buttonHoldSpeedUp = a.buttonHoldSpeedUp;
    ar._merge1 = a.merge[0];
    ar._merge2 = a.merge[1];
    ar._merge3 = a.merge[2];
    ar._merge4 = a.merge[3];
    ar._firstBall = a.firstBall;
    ar._maxTier = 1;
  }
  for (std::size_t i = 0; i < b.tiers.size(); ++i) {
    const int tier = static_cast<int>(i) + 1;
    GameObject& o = s.CreateObject(idle_names::TierObject(tier), &arrowsO.transform());
    TierArrowBase& t = tier == 1 ? static_cast<TierArrowBase&>(o.AddComponent<TierArrowBegin>())
                                 : o.AddComponent<TierArrow>();
    const TierBalance& tb = b.tiers[i];
    t._maxCount = tb.maxCount;
    t._pref = BallTemplate(b, a, tier);
    t._priceAddFactors = tb.priceAdd;
    t._priceUpgradeFactors = tb.priceUpgrade;
    t._addDamageFactors = tb.damage;
    t._factorDamage = a.factorDamage;
    t._factorDamagePrestige = a.factorDamagePrestige;
    t._x2DamageFactor = a.x2DamageFactor;
    t._factorDiscountAdd = a.factorDiscountAdd;
    t._factorDiscountUpgrade = a.factorDiscountUpgrade;
    t._damageBonus = a.damageBonus;
    t._cheapAddSparks = a.cheapAddSparks;
    t._cheapLevelUp = a.cheapLevelUp;
    k.arrows->_tierArrowBases.push_back(&t);
    k.tiers.push_back(&t);
  }
  k.sets->_arrows = k.arrows;

  // Economy and progression.
  GameObject& moneyO = s.CreateObject("Money");
  k.money = &moneyO.AddComponent<Money>();
  k.money->_money = a.money;
  k.money->_uncollectedMoney = a.uncollectedMoney;
  k.money->_crystalls = a.crystalls;
  k.money->_reloadSave = b.economy.uncollectedSaveSeconds;

  k.upgrades = &s.CreateObject("Upgrades").AddComponent<Upgrades>();
  k.upgrades->_curIndex = a.upgradesBought;
  k.upgrades->_arrows = k.arrows;
  k.upgrades->_money = a.money;
  k.upgrades->_types = a.upgradeKinds;
  k.upgrades->_firstUpgrade = a.firstUpgrade;

  k.enhancements = &s.CreateObject("Enhancements").AddComponent<Enhancements>();
  {
    Enhancements& en = *k.enhancements;
    en._allEnhancements = a.allEnhancements;
    en._crystalls = a.crystalls;
    en._arrows = k.arrows;
    en._soulSparksBonusIncrease = a.soulSparksBonusIncrease;
    en._damageBonus = a.damageBonus;
    en._speedBonus = a.speedBonus;
    en._cheapAddSparks = a.cheapAddSparks;
    en._cheapLevelUp = a.cheapLevelUp;
  }

  GameObject& prestigeO = s.CreateObject("Prestige");
  k.prestige = &prestigeO.AddComponent<Prestige>();
  {
    Prestige& p = *k.prestige;
    p._factorDamagePrestige = a.factorDamagePrestige;
    p._moneyPrestige = a.moneyPrestige;
    p._countSpark = a.countSpark;
    p._allCountSpark = a.allCountSpark;
    p.addCountDamage = b.prestige.damagePerSpark;
    p._multiple1 = b.prestige.sparkPriceScale;
    p._multiple2 = b.prestige.sparkPriceExponent;
    p._soulSparksBonusIncrease = a.soulSparksBonusIncrease;
    p._firstPrestige = a.firstPrestige;
  }
  k.runReset = &prestigeO.AddComponent<RunReset>();
  k.runReset->_assets = &a;
  k.runReset->_tiers = k.tiers;

  k.offline = &s.CreateObject("OfflineReward").AddComponent<OfflineReward>();
  k.offline->_arrows = k.arrows;
  k.offline->_idleGainsDuraction = a.idleGainsDuraction;
  k.offline->_idleGainIncrease = a.idleGainIncrease;
  k.offline->_idleGainsBonusDuraction = a.idleGainsBonusDuraction;
  k.offline->_money = a.money;
  k.offline->_reloadSave = b.economy.offlineSaveSeconds;

  // Bonuses: the dropper and its four kinds, in the order the drop draws from (the last
  // one drops only when it is the only one free).
  GameObject& bonusesO = s.CreateObject("Bonuses");
  {
    auto& drops = bonusesO.AddComponent<Bonuses>();
    drops._commonChance = b.bonuses.commonChance;
    drops._correctChance = b.bonuses.correctChance;
    drops._reload = b.bonuses.checkSeconds;
    Transform& parent = bonusesO.transform();
    k.crystal = &s.CreateObject(idle_names::kBonusKinds[0], &parent).AddComponent<CrystallBonus>();
    k.crystal->_duration = b.bonuses.crystalPauseMinutes;
    k.crystal->_crystalls = a.crystalls;
    k.crystal->_addCount = b.bonuses.crystalCount;
    k.ballBonus = &s.CreateObject(idle_names::kBonusKinds[1], &parent).AddComponent<BallBonus>();
    k.ballBonus->_duration = b.bonuses.ballSeconds;
    k.ballBonus->_ballPref = BonusBallTemplate(b, a);
    k.ballBonus->_factorDamage = b.bonuses.ballDamageFactor;
    k.ballBonus->_arrows = k.arrows;
    k.doubleBonus = &s.CreateObject(idle_names::kBonusKinds[2], &parent)
                         .AddComponent<DoubleEarnAndDamageBonus>();
    k.doubleBonus->_duration = b.bonuses.doubleMinutes;
    k.doubleBonus->_x2DamageFactor = a.x2DamageFactor;
    k.doubleBonus->_x2EarnFactor = a.x2EarnFactor;
    k.doubleBonus->_arrows = k.arrows;
    k.doubleBonus->_durationMinute = b.bonuses.secondsPerMinute;
    k.afkBonus = &s.CreateObject(idle_names::kBonusKinds[3], &parent).AddComponent<AfkEarnBonus>();
    k.afkBonus->_idleGainsBonusDuraction = a.idleGainsBonusDuraction;
    k.afkBonus->_addCount = b.bonuses.offlineMinutes;
  }

  auto& control = s.CreateObject("GameControl").AddComponent<GameControl>();
  control._arrows = k.arrows;
  control._sets = k.sets;
  control._upgrades = k.upgrades;
  control._stage = a.stage;

  // ---- the interface

  GameObject& canvasO = s.CreateObject("Canvas");
  canvasO.AddComponent<RectTransform>();
  auto& canvas = canvasO.AddComponent<Canvas>();
  canvas.scaleMode = Canvas::ScaleMode::ScaleWithScreenSize;
  canvas.referenceResolution = {kScreenW, kScreenH};
  // The world camera fits the height, so the interface does too.
  canvas.matchWidthOrHeight = 1.0f;
  Transform& root = canvasO.transform();
  const auto click = [&](Button& button) {
    OnClick(button, *k.sound, "PlayButton", [snd = k.sound] { snd->PlayButton(); });
  };

  // Top bar: money, stage, crystals.
  Image& topBar = ui.Panel("TopBar", root, Place::Top(kTopBarH), colors::kPanel, "");
  auto& moneyUI = topBar.gameObject().AddComponent<MoneyUI>();
  moneyUI._money = a.money;
  moneyUI._uncollectedMoney = a.uncollectedMoney;
  moneyUI._crystalls = a.crystalls;
  ui.Panel("CoinIcon", topBar.transform(), Place::At({16, 44}, {36, 36}), colors::kGold, "circle");
  moneyUI._moneyT = &ui.Label("MoneyText", topBar.transform(), Place::At({60, 40}, {230, 44}), "0",
                              28, colors::kGold, TextAnchor::MiddleLeft);
  ui.Panel("CrystalIcon", topBar.transform(), Place::At({668, 44}, {36, 36}), colors::kCrystal,
           "diamond");
  moneyUI._crystallsT =
      &ui.Label("CrystalsText", topBar.transform(), Place::At({470, 40}, {190, 44}), "0", 28,
                colors::kCrystal, TextAnchor::MiddleRight);
  auto& stageUI = topBar.gameObject().AddComponent<StageUI>();
  Text& stageText = ui.Label("StageText", topBar.transform(), Place::At({300, 40}, {120, 44}), "#0",
                             30, colors::kText);
  stageText.fontStyle = Text::FontStyle::Bold;
  ui.Panel("StageBarBack", topBar.transform(), Place::At({20, 12}, {680, 18}),
           Color::FromBytes(20, 24, 40));
  Image& stageBar =
      ui.Panel("StageBar", topBar.transform(), Place::At({20, 12}, {680, 18}), colors::kGreen);
  stageBar.type = Image::Type::Filled;
  stageBar.fillMethod = Image::FillMethod::Horizontal;
  stageBar.SetFillAmount(0);
  stageUI._indicator = &stageBar;
  stageUI._changeColor = true;
  stageUI._beginColor = colors::kGreen;
  stageUI._endColor = colors::kOrange;
  stageUI._stage = a.stage;
  stageUI._percent = a.stagePercent;
  stageUI._stageT = &stageText;
  k.sets->onChangeColors.Add<&StageUI::SetColors>(&stageUI);
  k.stages->onChangeState.Add<&StageUI::SetPercent>(&stageUI);

  // Bonus pickups float over the lower part of the field; running bonuses show a chip.
  GameObject& fieldUI = ui.Node("FieldOverlay", root,
                                Place::At({kScreenW / 2 - 4.5f * kPixelsPerUnit, kFieldBottomPx},
                                          {9 * kPixelsPerUnit, 8 * kPixelsPerUnit}));
  const Color pickupColors[] = {colors::kCrystal, colors::kGold, colors::kPurple, colors::kBlue};
  const char* pickupCaptions[] = {"+0", "BALL", "x2", "ZZZ"};
  Button* pickups[4] = {};
  for (int i = 0; i < 4; ++i) {
    Button& p = ui.MakeButton(idle_names::kPickups[i], fieldUI.transform(),
                              Place::At({48 + 150.0f * static_cast<float>(i), 40}, {96, 96}),
                              pickupColors[i], pickupCaptions[i], 24, colors::kBackground);
    static_cast<Image*>(p.targetGraphic.get())->sprite = "circle";
    p.gameObject().SetActive(false);
    click(p);
    pickups[i] = &p;
  }
  k.crystal->_bonusGO = &pickups[0]->gameObject();
  k.crystal->_countText = UiBuilder::Caption(*pickups[0]);
  OnClick(*pickups[0], *k.crystal, "Apply", [x = k.crystal] { x->Apply(); });
  k.ballBonus->_bonusGO = &pickups[1]->gameObject();
  OnClick(*pickups[1], *k.ballBonus, "Apply", [x = k.ballBonus] { x->Apply(); });
  k.doubleBonus->_bonusGO = &pickups[2]->gameObject();
  OnClick(*pickups[2], *k.doubleBonus, "Apply", [x = k.doubleBonus] { x->Apply(); });
  k.afkBonus->_bonusGO = &pickups[3]->gameObject();
  OnClick(*pickups[3], *k.afkBonus, "Apply", [x = k.afkBonus] { x->Apply(); });
  auto chip = [&](const char* name, float x, Color color, const char* title) -> Text& {
    Image& panel = ui.Panel(name, fieldUI.transform(),
                            Place::At({x, 8 * kPixelsPerUnit - 52}, {150, 44}), color);
    ui.Label(std::string(name) + "Title", panel.transform(), Place::At({8, 0}, {70, 44}), title, 18,
             colors::kBackground, TextAnchor::MiddleLeft)
        .fontStyle = Text::FontStyle::Bold;
    Text& rest =
        ui.Label(std::string(name) + "Time", panel.transform(), Place::At({70, 0}, {74, 44}), "",
                 18, colors::kBackground, TextAnchor::MiddleRight);
    panel.gameObject().SetActive(false);
    return rest;
  };
  k.ballBonus->_restTimeText = &chip("BallBonusPanel", 8, colors::kGold, "BALL");
  k.ballBonus->_UIGO = &k.ballBonus->_restTimeText->transform().parent()->gameObject();
  k.doubleBonus->_restTimeText = &chip("DoubleBonusPanel", 490, colors::kPurple, "x2");
  k.doubleBonus->_UIGO = &k.doubleBonus->_restTimeText->transform().parent()->gameObject();

  // Collect and boost, between the field and the panels.
  Button& collect = ui.MakeButton(idle_names::kCollect, root,
                                  Place::At({16, kPanelH + 4}, {470, kCollectBarH - 8}),
                                  colors::kGreen, "collect \n0", 22);
  moneyUI._collectB = &collect;
  moneyUI._uncollectedMoneyT = UiBuilder::Caption(collect);
  OnClick(collect, *k.money, "CollectMoney", [m = k.money] { m->CollectMoney(); });
  click(collect);
  Button& boost = ui.MakeButton(idle_names::kSpeedUp, root,
                                Place::At({500, kPanelH + 4}, {204, kCollectBarH - 8}),
                                colors::kOrange, "BOOST\nhold", 20);
  auto& hold = boost.gameObject().AddComponent<MyButton>();
  hold.onPress.Add(k.arrows, "SpeedUp", [ar = k.arrows] { ar->SpeedUp(); });

  // The panels: four pages over a tab bar.
  Image& panel = ui.Panel("BottomPanel", root, Place::Bottom(kPanelH), colors::kPanel, "");
  auto& tabs = panel.gameObject().AddComponent<Tabs>();
  const Place pagePlace = Place::At({0, kTabBarH + 4}, {kScreenW, kPanelH - kTabBarH - 8});
  const char* pageNames[] = {"BallsPage", "ShopPage", "BoostsPage", "PrestigePage"};
  const char* tabCaptions[] = {"Balls", "Shop", "Boosts", "Prestige"};
  GameObject* pages[4] = {};
  for (int i = 0; i < 4; ++i) {
    pages[i] = &ui.Node(pageNames[i], panel.transform(), pagePlace);
    // Pages after the first wake when first shown, after the logic has filled them.
    if (i > 0) pages[i]->SetActive(false);
    Button& tb =
        ui.MakeButton(idle_names::kTabButtons[i], panel.transform(),
                      Place::At({4 + 179.0f * static_cast<float>(i), 4}, {175, kTabBarH - 8}),
                      colors::kRow, tabCaptions[i], 22);
    Image& marker = ui.Panel(std::string(idle_names::kTabButtons[i]) + "Marker", tb.transform(),
                             Place::At({12, 2}, {151, 6}), colors::kGold, "");
    marker.SetEnabled(i == 0);
    auto& tab = tb.gameObject().AddComponent<Tab>();
    tab._image = &marker;
    tab._content = pages[i];
    tabs._tabs.push_back(&tab);
    OnClick(tb, tabs, "Switch", [&tabs, i] { tabs.Switch(i); });
    click(tb);
  }
  const float pageW = kScreenW;
  const float pageH = kPanelH - kTabBarH - 8;

  // Balls page: one row per tier, tier 1 at the top.
  auto& tiersUI = pages[0]->AddComponent<ArrowsTiersUI>();
  tiersUI._tierArrowBases = k.tiers;
  tiersUI._upgrades = k.upgrades;
  control._arrowsTiersUI = &tiersUI;
  const int tierCount = static_cast<int>(k.tiers.size());
  const float rowH = std::floor(pageH / static_cast<float>(tierCount));
  for (int t = 1; t <= tierCount; ++t) {
    const std::string n = "Tier" + std::to_string(t);
    GameObject& rowO =
        ui.Node(idle_names::TierRow(t), pages[0]->transform(),
                Place::At({8, pageH - rowH * static_cast<float>(t)}, {pageW - 16, rowH - 4}));
    auto& row = rowO.AddComponent<ArrowsTierUI>();
    row._firstTier = t == 1;
    row._tier = k.tiers[static_cast<std::size_t>(t - 1)];
    row._money = a.money;
    Image& content = ui.Panel(n + "Content", rowO.transform(), Place::Fill(), colors::kRow);
    content.gameObject().SetActive(false);
    row._content = &content.gameObject();
    Transform& ct = content.transform();
    const float h = rowH - 4;
    ui.Panel(n + "Icon", ct, Place::At({10, h / 2 - 14}, {28, 28}), TierColor(t), "circle");
    ui.Label(n + "Name", ct, Place::At({44, h / 2}, {90, h / 2}), "Tier " + std::to_string(t), 15,
             colors::kDim, TextAnchor::LowerLeft);
    row._levelT = &ui.Label(n + "Level", ct, Place::At({44, 0}, {100, h / 2}), "level 1", 16,
                            colors::kText, TextAnchor::UpperLeft);
    Text& damageCaption = ui.Label(n + "DamageCaption", ct, Place::At({146, h / 2}, {90, h / 2}),
                                   "damage", 13, colors::kDim, TextAnchor::LowerCenter);
    row._damageT = &ui.Label(n + "Damage", ct, Place::At({146, 0}, {90, h / 2}), "0", 17,
                             colors::kText, TextAnchor::UpperCenter);
    Text& countCaption = ui.Label(n + "CountCaption", ct, Place::At({236, h / 2}, {70, h / 2}),
                                  "balls", 13, colors::kDim, TextAnchor::LowerCenter);
    row._countT = &ui.Label(idle_names::TierCount(t), ct, Place::At({236, 0}, {70, h / 2}), "0", 17,
                            colors::kText, TextAnchor::UpperCenter);
    // The figures stay hidden until the tier first holds a ball.
    row._levelT->gameObject().SetActive(false);
    row._damageT->gameObject().SetActive(false);
    row._countT->gameObject().SetActive(false);
    damageCaption.gameObject().SetActive(false);
    countCaption.gameObject().SetActive(false);
    const Place upgradePlace = Place::At({312, 3}, {186, h - 6});
    const Place addPlace = Place::At({504, 3}, {188, h - 6});
    Button& upgrade = ui.MakeButton(idle_names::TierUpgrade(t), ct, upgradePlace, colors::kBlue,
                                    "level up \n0", 15);
    row._upgradeButton = &upgrade;
    row._priceLevelUpT = UiBuilder::Caption(upgrade);
    upgrade.gameObject().SetActive(false);
    // What the panel does not show itself appears with the figures.
    auto& follow = content.gameObject().AddComponent<ShowWithSource>();
    follow._source = &row._levelT->gameObject();
    follow._targets = {&upgrade.gameObject(), &damageCaption.gameObject(),
                       &countCaption.gameObject()};
    OnClick(upgrade, *k.arrows, "UpgradeArrows", [ar = k.arrows, t] { ar->UpgradeArrows(t); });
    click(upgrade);
    Button& add = ui.MakeButton(idle_names::TierAdd(t), ct, addPlace,
                                t == 1 ? colors::kGreen : colors::kPurple,
                                t == 1 ? "add one \n0" : "merge \n0/10", 15);
    row._addButton = &add;
    row._priceAddT = UiBuilder::Caption(add);
    if (t > 1) {
      // Until the row unlocks, its unlock button takes the merge button's place.
      add.gameObject().SetActive(false);
      follow._targets.push_back(&add.gameObject());
    }
    if (t == 1)
      OnClick(add, *k.arrows, "AddArrow", [ar = k.arrows] { ar->AddArrow(1); });
    else
      OnClick(add, *k.arrows, "Merge", [ar = k.arrows, t] { ar->Merge(t); });
    click(add);
    // Drawn over the merge button while the row is locked.
    Button& unlock =
        ui.MakeButton(idle_names::TierUnlock(t), ct, addPlace, colors::kPurple, "merge \n0/10", 15);
    row._unlockButton = &unlock;
    row._unlockT = UiBuilder::Caption(unlock);
    unlock.interactable = false;
    if (t > 1) {
      OnClick(unlock, *k.arrows, "Merge", [ar = k.arrows, t] { ar->Merge(t); });
      OnClick(unlock, row, "Merge", [r = &row] { r->Merge(); });
    }
    click(unlock);
    tiersUI._tiersUI.push_back(&row);
  }

  // Shop page: the queue of offers; only the head can be bought.
  auto& upgradesUI = pages[1]->AddComponent<UpgradesUI>();
  upgradesUI._upgrades = k.upgrades;
  upgradesUI._money = a.money;
  k.upgrades->onUpdate.Add<&UpgradesUI::UpdateData>(&upgradesUI);
  constexpr int kSlots = 5;
  const float slotH = std::floor(pageH / kSlots);
  for (int i = 0; i < kSlots; ++i) {
    const std::string n = "ShopSlot" + std::to_string(i + 1);
    GameObject& slotO =
        ui.Node(n, pages[1]->transform(),
                Place::At({8, pageH - slotH * static_cast<float>(i + 1)}, {pageW - 16, slotH - 6}));
    auto& slot = slotO.AddComponent<UpgradeUI>();
    const float h = slotH - 6;
    ui.Panel(n + "Back", slotO.transform(), Place::Fill(), i == 0 ? colors::kRow : colors::kPanel);
    slot._icoImage = &ui.Panel(n + "Icon", slotO.transform(), Place::At({12, h / 2 - 24}, {48, 48}),
                               colors::kGold, "coin");
    slot._nameUpgrade =
        &ui.Label(n + "Name", slotO.transform(), Place::At({72, h / 2}, {380, h / 2}), "", 20,
                  colors::kText, TextAnchor::LowerLeft);
    slot._nameUpgrade->fontStyle = Text::FontStyle::Bold;
    slot._description =
        &ui.Label(n + "Description", slotO.transform(), Place::At({72, 4}, {380, h / 2 - 4}), "",
                  16, colors::kDim, TextAnchor::UpperLeft);
    Button& buy = ui.MakeButton(i == 0 ? idle_names::kShopBuy : n + "Button", slotO.transform(),
                                Place::At({pageW - 16 - 200, 6}, {188, h - 12}),
                                i == 0 ? colors::kGreen : colors::kRow, "UPGRADE \n0", 16);
    slot._upgradeButton = &buy;
    slot._upgradeButtonT = UiBuilder::Caption(buy);
    if (i == 0) {
      OnClick(buy, *k.upgrades, "Upgrade", [u = k.upgrades] { u->Upgrade(0); });
      click(buy);
    } else {
      // Later offers are shown, not sold: only the head of the queue can be bought.
      buy.interactable = false;
    }
    upgradesUI._upgradesUI.push_back(&slot);
  }

  // Boosts page: the enhancements bought with crystals.
  auto& enhancementsUI = pages[2]->AddComponent<EnhancementsUI>();
  k.enhancements->_enhancementsUI = &enhancementsUI;
  const int enhancementCount = static_cast<int>(a.allEnhancements.size());
  const float enH = std::floor(pageH / static_cast<float>(enhancementCount));
  for (int i = 0; i < enhancementCount; ++i) {
    const std::string n = "Enhancement" + std::to_string(i + 1);
    Image& rowBack =
        ui.Panel(n + "Row", pages[2]->transform(),
                 Place::At({8, pageH - enH * static_cast<float>(i + 1)}, {pageW - 16, enH - 4}),
                 colors::kRow);
    auto& row = rowBack.gameObject().AddComponent<EnhancementUI>();
    Transform& rt = rowBack.transform();
    const float h = enH - 4;
    row._nameText = &ui.Label(n + "Name", rt, Place::At({12, h / 2}, {250, h / 2}), "", 16,
                              colors::kText, TextAnchor::LowerLeft);
    row._nameText->fontStyle = Text::FontStyle::Bold;
    row._descText = &ui.Label(n + "Desc", rt, Place::At({12, 0}, {300, h / 2}), "", 12,
                              colors::kDim, TextAnchor::UpperLeft);
    row._countText = &ui.Label(n + "Count", rt, Place::At({318, h / 2}, {100, h / 2}), "", 17,
                               colors::kGold, TextAnchor::LowerCenter);
    row._countProgressText = &ui.Label(n + "Progress", rt, Place::At({418, h / 2}, {100, h / 2}),
                                       "0/0", 14, colors::kDim, TextAnchor::LowerCenter);
    ui.Panel(n + "BarBack", rt, Place::At({328, 8}, {180, 10}), Color::FromBytes(20, 24, 40));
    Image& bar = ui.Panel(n + "Bar", rt, Place::At({328, 8}, {180, 10}), colors::kCrystal);
    bar.type = Image::Type::Filled;
    bar.SetFillAmount(0);
    auto& imageBar = bar.gameObject().AddComponent<ImageBar>();
    imageBar._image = &bar;
    row._imageBar = &imageBar;
    Button& buy =
        ui.MakeButton(idle_names::EnhancementBuy(i), rt,
                      Place::At({pageW - 16 - 168, 2}, {156, h - 4}), colors::kBlue, "", 16);
    row._buyButton = &buy;
    GameObject& info = ui.Node(n + "Info", buy.transform(), Place::Fill());
    ui.Panel(n + "Gem", info.transform(), Place::At({14, (h - 4) / 2 - 9}, {18, 18}),
             colors::kCrystal, "diamond");
    row._priceText = &ui.Label(idle_names::EnhancementPrice(i), info.transform(),
                               Place::At({36, 0}, {110, h - 4}), "0", 18, colors::kText);
    row._buttonInfoGO = &info;
    Text& maxT = ui.Label(n + "Max", buy.transform(), Place::Fill(), "MAX", 18, colors::kGold);
    maxT.fontStyle = Text::FontStyle::Bold;
    maxT.gameObject().SetActive(false);
    row._buttonMaxGO = &maxT.gameObject();
    OnClick(buy, *k.enhancements, "Upgrade", [en = k.enhancements, i] { en->Upgrade(i); });
    click(buy);
    enhancementsUI._enhancementUIs.push_back(&row);
  }

  // Prestige page.
  {
    Transform& pt = pages[3]->transform();
    Prestige& p = *k.prestige;
    Text& title = ui.Label("PrestigeTitle", pt, Place::At({20, pageH - 56}, {680, 48}), "Prestige",
                           30, colors::kGold);
    title.fontStyle = Text::FontStyle::Bold;
    ui.Label("PrestigeHint", pt, Place::At({20, pageH - 96}, {680, 36}),
             "Cash in 10 or more sparks for a permanent damage bonus. The run starts over.", 15,
             colors::kDim);
    auto stat = [&](const char* name, float y, const char* caption) -> Text& {
      ui.Label(std::string(name) + "Caption", pt, Place::At({60, y}, {360, 36}), caption, 20,
               colors::kText, TextAnchor::MiddleLeft);
      return ui.Label(name, pt, Place::At({420, y}, {240, 36}), "0", 22, colors::kGold,
                      TextAnchor::MiddleRight);
    };
    p._uncollectedText = &stat("SparksText", pageH - 144, "Sparks this run");
    p._currentBonus = &stat("BonusText", pageH - 184, "Damage bonus");
    p._collectedSparks = &stat("CashedInText", pageH - 224, "Sparks cashed in");
    ui.Panel("SparkBarBack", pt, Place::At({60, pageH - 250}, {600, 14}),
             Color::FromBytes(20, 24, 40));
    Image& sparkBar =
        ui.Panel("SparkBar", pt, Place::At({60, pageH - 250}, {600, 14}), colors::kOrange);
    sparkBar.type = Image::Type::Filled;
    sparkBar.SetFillAmount(0);
    auto& sparkProgress = sparkBar.gameObject().AddComponent<ImageBar>();
    sparkProgress._image = &sparkBar;
    p.onChangePercent.Add<&ImageBar::SetPercent>(&sparkProgress);
    p._waitMessageGO = &ui.Label("PrestigeWait", pt, Place::At({20, 92}, {680, 32}),
                                 "Gather 10 sparks to prestige", 18, colors::kDim)
                            .gameObject();
    p._readyMessageGO = &ui.Label("PrestigeReady", pt, Place::At({20, 92}, {680, 32}),
                                  "Ready! Start over stronger", 18, colors::kGreen)
                             .gameObject();
    p._readyMessageGO->SetActive(false);
    Button& reset = ui.MakeButton(idle_names::kPrestige, pt, Place::At({160, 14}, {400, 70}),
                                  colors::kOrange, "PRESTIGE", 28);
    reset.interactable = false;
    p._resetGame = &reset;
    // The run's progress is cleared before the prestige reloads the scene.
    OnClick(reset, *k.runReset, "ResetRun", [r = k.runReset] { r->ResetRun(); });
    OnClick(reset, p, "ResetGame", [pp = &p] { pp->ResetGame(); });
    OnClick(reset, *k.sound, "EndGame", [snd = k.sound] { snd->EndGame(); });
  }

  // The offline reward: a card over everything, shown when there is a reward.
  {
    Image& dim = ui.Panel(idle_names::kOfflinePanel, root, Place::Fill(), Color{0, 0, 0, 0.6f}, "");
    Image& card = ui.Panel("OfflineCard", dim.transform(),
                           Place::At({60, kScreenH / 2 - 180}, {600, 360}), colors::kPanel);
    Text& title = ui.Label("OfflineTitle", card.transform(), Place::At({20, 280}, {560, 60}),
                           "Welcome back!", 34, colors::kText);
    title.fontStyle = Text::FontStyle::Bold;
    ui.Label("OfflineHint", card.transform(), Place::At({20, 240}, {560, 36}),
             "Your balls kept breaking bricks while you were away", 17, colors::kDim);
    ui.Panel("OfflineCoin", card.transform(), Place::At({150, 160}, {56, 56}), colors::kGold,
             "circle");
    k.offline->_moneyText =
        &ui.Label("OfflineRewardText", card.transform(), Place::At({216, 150}, {300, 76}), "0", 44,
                  colors::kGold, TextAnchor::MiddleLeft);
    Button& take = ui.MakeButton(idle_names::kOfflineCollect, card.transform(),
                                 Place::At({150, 30}, {300, 80}), colors::kGreen, "COLLECT", 28);
    OnClick(take, *k.offline, "Collect", [o = k.offline] { o->Collect(); });
    click(take);
    dim.gameObject().SetActive(false);
    k.offline->_uiGO = &dim.gameObject();
  }
}

}  // namespace brickfield
