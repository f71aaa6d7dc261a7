#pragma once

// A small idle-game scene built as the content builds it (src/content/idle_scene.cpp and
// idle_interface.cpp): the ball controller with its tiers, a set spawner with a one-block
// layout, a one-kind upgrade shop, the tier panel with its rows, the run start, and on
// request the enhancement shop and the bonus dropper with its four kinds, woken in the
// content's order and linked as the content links them (tests/content/idle_fixture_test.cpp
// holds the two together).
//
// It leaves out, on purpose: the camera, the field's walls and background, the stage counter's
// owner and bar, the money labels and collect button, prestige, the run reset, the offline
// reward, tabs and sounds, statistics, achievements, the purchase step, hints, hit effects and
// the settings page, and every part of the interface but the panel rows' labels and buttons.
// Its numbers are its own: three tiers with simple prices, one shop kind, enhancements of
// price 10 + 5 (level + 1), and balls that stand still unless a test gives them targets.

#include <string>
#include <vector>

#include "ball_fixtures.h"
#include "framework/data_variables.h"
#include "framework/health.h"
#include "framework/value_widgets.h"
#include "game/balls.h"
#include "game/bonuses.h"
#include "game/enhancement.h"
#include "game/enhancement_shop.h"
#include "game/play_field.h"
#include "game/run_start.h"
#include "game/sets.h"
#include "game/stage_health.h"
#include "game/tier_panel.h"
#include "game/upgrade_kinds.h"
#include "game/upgrade_shop.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield::testing {

/// The data assets of the idle scene, made once per engine.
struct IdleContent {
  Economy eco;
  IntData* stage = nullptr;
  IntData* crystalls = nullptr;
  IntData* shopPurchases = nullptr;
  BoolData* firstUpgrade = nullptr;
  UpgradeType* shopKind = nullptr;
  /// Extra offline reward minutes.
  IntData* idleBonusMinutes = nullptr;
  IntData* x2Earn = nullptr;
  Enhancement* sparks = nullptr;
  /// What the balls react to; the fixture's balls stand, so it may stay empty.
  EntitiesList* ballTargets = nullptr;
};

inline IdleContent MakeIdleContent(Assets& assets) {
  IdleContent c;
  c.eco = MakeEconomy(assets);
  c.stage = &assets.Create<IntData>("stage");
  c.crystalls = &assets.Create<IntData>("crystalls");
  c.shopPurchases = &assets.Create<IntData>("shopPurchases");
  c.firstUpgrade = &assets.Create<BoolData>("firstUpgrade");
  auto& kind = assets.Create<CreditsEarnType>("ShopCredits");
  kind._label = "Credits";
  kind._priceFactors = {10, 1.5f};
  kind._curIndex = &assets.Create<IntData>("ShopCreditsCount");
  kind._selectedIndex = &assets.Create<IntData>("ShopCreditsSelected");
  FloatData& factor = assets.Create<FloatData>("ShopCreditsFactor");
  factor._count = factor._startCount = 1;
  kind._factor = &factor;
  c.shopKind = &kind;
  c.idleBonusMinutes = &assets.Create<IntData>("idleBonusMinutes");
  c.x2Earn = &assets.Create<IntData>("x2Earn");
  c.ballTargets = &assets.Create<EntitiesList>("ballTargets");
  c.x2Earn->_count = c.x2Earn->_startCount = 1;
  c.sparks = &assets.Create<Enhancement>("SparkBonus");
  // Enhancements on sale: price 10 + 5 (level + 1), strength +10 per level, 10 levels.
  for (Enhancement* e :
       {c.eco.damageBonus, c.eco.speed, c.eco.cheapAdd, c.eco.cheapLevel, c.sparks}) {
    e->_name = e->name();
    e->_desc = "better";
    e->_maxLevel = 10;
    e->_priceBase = 10;
    e->_deltaPrice = 5;
    e->_deltaCount = 10;
    // Whole strings: a short literal assigned here trips a false -Wrestrict of g++ 12.
    e->_pref = std::string("+");
    e->_post = std::string("%");
  }
  return c;
}

struct IdleOptions {
  int tiers = 3;
  /// The first tier's configured starting level.
  int firstLevel = 1;
  bool enhancements = false;
  bool bonuses = false;
  /// The crystal bonus's object starts switched off.
  bool crystalBonusOff = false;
};

/// One row of the tier panel with its labels and buttons.
struct RowParts {
  ArrowsTierUI* row = nullptr;
  GameObject* content = nullptr;
};

struct ShopRowParts {
  EnhancementUI* row = nullptr;
  GameObject* info = nullptr;
  GameObject* max = nullptr;
};

/// What the builder made; filled again at every load of the scene.
struct IdleScene {
  Arrows* arrows = nullptr;
  std::vector<TierArrowBase*> tiers;
  HealthSet* health = nullptr;
  Sets* sets = nullptr;
  Upgrades* upgrades = nullptr;
  ArrowsTiersUI* panel = nullptr;
  std::vector<RowParts> rows;
  GameControl* control = nullptr;
  Enhancements* enhancements = nullptr;
  EnhancementsUI* enhancementsUI = nullptr;
  std::vector<ShopRowParts> shopRows;
  Bonuses* bonuses = nullptr;
  AfkEarnBonus* afk = nullptr;
  BallBonus* ballBonus = nullptr;
  CrystallBonus* crystal = nullptr;
  DoubleEarnAndDamageBonus* twice = nullptr;

  ArrowsTierUI& row(int tier) const { return *rows.at(static_cast<std::size_t>(tier - 1)).row; }
  TierArrowBase& tier(int t) const { return *tiers.at(static_cast<std::size_t>(t - 1)); }
};

inline Text& MakeLabel(Scene& s, const std::string& name, Transform* parent, bool active = true) {
  GameObject& o = s.CreateObject(name, parent);
  o.SetActive(active);
  return o.AddComponent<Text>();
}

/// A button with its caption on a child, so hiding the button hides the caption too.
inline Button& MakeButton(Scene& s, const std::string& name, Transform* parent, Text** caption,
                          bool active = true) {
  GameObject& o = s.CreateObject(name, parent);
  o.SetActive(active);
  Button& b = o.AddComponent<Button>();
  *caption = &MakeLabel(s, name + "Caption", &o.transform());
  return b;
}

/// A layout of one block with one start point apart from it, so the free position is
/// never taken by the block, whichever way the set is mirrored.
inline Prefab OneBlockLayout() {
  return [](Scene& s) -> GameObject& {
    GameObject& root = s.CreateObject("Layout");
    Set& set = root.AddComponent<Set>();
    GameObject& block = s.CreateObject("Block", &root.transform());
    block.transform().SetLocalPosition({-1, -1, 0});
    block.AddComponent<Health>()._active = true;
    block.AddComponent<SpriteRenderer>();
    block.AddComponent<PolygonCollider2D>(
        std::vector<glm::vec2>{{-0.45f, -0.45f}, {0.45f, -0.45f}, {0.45f, 0.45f}, {-0.45f, 0.45f}});
    Area& area = block.AddComponent<Area>();
    area.Link();
    set._areas.push_back(&area);
    GameObject& start = s.CreateObject("Start", &root.transform());
    start.transform().SetLocalPosition({1, 1, 0});
    set._startPoints.push_back(&start.transform());
    return root;
  };
}

inline void BuildIdleScene(Scene& s, const IdleContent& c, const IdleOptions& opt, IdleScene& out) {
  out = IdleScene{};
  const Economy& e = c.eco;
  // In the content's order: the play field, the balls, the shops and bonuses, the run start,
  // then the interface.
  const Prefab ball = BallPrefab(
      BallDef{.startDirection = {0, 1, 0}, .entities = c.ballTargets, .activated = false});

  GameObject& field = s.CreateObject("Field");
  field.transform().SetLocalPosition({0, 3, 0});
  out.health = &field.AddComponent<HealthSet>();
  BonusSetsController& bonusSets = field.AddComponent<BonusSetsController>();
  bonusSets._bonusSets = {OneBlockLayout()};
  Sets& sets = field.AddComponent<Sets>();
  sets._healthSet = out.health;
  sets._stage = c.stage;
  sets._sets = {OneBlockLayout()};
  sets._bonusSetsC = &bonusSets;
  out.sets = &sets;

  GameObject& controllerObject = s.CreateObject("Arrows");
  Arrows& arrows = controllerObject.AddComponent<Arrows>();
  Wire(arrows, e);
  out.arrows = &arrows;
  for (int t = 1; t <= opt.tiers; ++t) {
    const std::string name = "Tier" + std::to_string(t);
    // Damage t + (level - 1); prices 10 + 5k to add, 50 + 20 level + 2 level^2 to level up.
    TierArrowBase* tier = t == 1
                              ? static_cast<TierArrowBase*>(&MakeTier<TierArrowBegin>(
                                    s, name, e, ball, {static_cast<float>(t), 1}))
                              : &MakeTier<TierArrow>(s, name, e, ball, {static_cast<float>(t), 1});
    if (t == 1) tier->_curLevel = opt.firstLevel;
    out.tiers.push_back(tier);
  }
  arrows._tierArrowBases = out.tiers;

  Upgrades& shop = s.CreateObject("Shop").AddComponent<Upgrades>();
  shop._curIndex = c.shopPurchases;
  shop._arrows = &arrows;
  shop._money = e.money;
  shop._types = {c.shopKind};
  shop._firstUpgrade = c.firstUpgrade;
  out.upgrades = &shop;

  const std::vector<Enhancement*> all{e.damageBonus, e.speed, e.cheapAdd, e.cheapLevel, c.sparks};
  Enhancements* shopE = nullptr;
  if (opt.enhancements) {
    shopE = &s.CreateObject("Enhancements").AddComponent<Enhancements>();
    shopE->_allEnhancements = all;
    shopE->_crystalls = c.crystalls;
    shopE->_arrows = &arrows;
    shopE->_soulSparksBonusIncrease = c.sparks;
    shopE->_damageBonus = e.damageBonus;
    shopE->_speedBonus = e.speed;
    shopE->_cheapAddSparks = e.cheapAdd;
    shopE->_cheapLevelUp = e.cheapLevel;
    out.enhancements = shopE;
  }

  if (opt.bonuses) {
    GameObject& dropper = s.CreateObject("Bonuses");
    out.bonuses = &dropper.AddComponent<Bonuses>();
    Transform* in = &dropper.transform();
    auto pickup = [&](const std::string& name) -> GameObject& {
      GameObject& o = s.CreateObject(name + "Pickup");
      o.AddComponent<Button>();
      o.SetActive(false);
      return o;
    };
    auto panelOf = [&](const std::string& name, Text** label) -> GameObject& {
      GameObject& o = s.CreateObject(name + "Panel");
      *label = &MakeLabel(s, "RestTime", &o.transform());
      o.SetActive(false);
      return o;
    };

    auto& afk = s.CreateObject("AfkBonus", in).AddComponent<AfkEarnBonus>();
    afk._bonusGO = &pickup("Afk");
    afk._idleGainsBonusDuraction = c.idleBonusMinutes;
    out.afk = &afk;

    auto& ballB = s.CreateObject("BallBonus", in).AddComponent<BallBonus>();
    ballB._duration = 3;
    ballB._bonusGO = &pickup("Ball");
    ballB._UIGO = &panelOf("Ball", &ballB._restTimeText);
    ballB._ballPref = ball;
    ballB._arrows = &arrows;
    out.ballBonus = &ballB;

    auto& crystal = s.CreateObject("CrystallBonus", in).AddComponent<CrystallBonus>();
    crystal._duration = 2;
    crystal._bonusGO = &pickup("Crystall");
    crystal._countText = &MakeLabel(s, "CrystallCount", &crystal._bonusGO->transform());
    crystal._crystalls = c.crystalls;
    if (opt.crystalBonusOff) crystal.gameObject().SetActive(false);
    out.crystal = &crystal;

    auto& twice = s.CreateObject("DoubleBonus", in).AddComponent<DoubleEarnAndDamageBonus>();
    twice._duration = 5;
    twice._bonusGO = &pickup("Double");
    twice._UIGO = &panelOf("Double", &twice._restTimeText);
    twice._x2DamageFactor = e.x2;
    twice._x2EarnFactor = c.x2Earn;
    twice._arrows = &arrows;
    out.twice = &twice;
  }

  GameControl& control = s.CreateObject("GameControl").AddComponent<GameControl>();
  control._arrows = &arrows;
  control._sets = &sets;
  control._upgrades = &shop;
  control._stage = c.stage;
  out.control = &control;

  GameObject& panelObject = s.CreateObject("TiersPanel");
  ArrowsTiersUI& panel = panelObject.AddComponent<ArrowsTiersUI>();
  panel._tierArrowBases = out.tiers;
  panel._upgrades = &shop;
  out.panel = &panel;
  for (int t = 1; t <= opt.tiers; ++t) {
    GameObject& rowObject = s.CreateObject("Row" + std::to_string(t), &panelObject.transform());
    ArrowsTierUI& row = rowObject.AddComponent<ArrowsTierUI>();
    row._firstTier = t == 1;
    row._tier = out.tiers[static_cast<std::size_t>(t - 1)];
    row._money = e.money;
    GameObject& content = s.CreateObject("Content", &rowObject.transform());
    content.SetActive(false);
    row._content = &content;
    Transform* in = &content.transform();
    // A locked row hides its figures and shows the unlock button.
    row._countT = &MakeLabel(s, "Count", in, false);
    row._levelT = &MakeLabel(s, "Level", in, false);
    row._damageT = &MakeLabel(s, "Damage", in, false);
    row._upgradeButton = &MakeButton(s, "Upgrade", in, &row._priceLevelUpT);
    row._addButton = &MakeButton(s, "Add", in, &row._priceAddT);
    row._unlockButton = &MakeButton(s, "Unlock", in, &row._unlockT);
    panel._tiersUI.push_back(&row);
    out.rows.push_back({&row, &content});
  }

  control._arrowsTiersUI = &panel;

  // The shop's page after the shop, as the content builds it.
  if (opt.enhancements) {
    GameObject& shopPanel = s.CreateObject("EnhancementsPanel");
    EnhancementsUI& ui = shopPanel.AddComponent<EnhancementsUI>();
    for (std::size_t i = 0; i < all.size(); ++i) {
      GameObject& r = s.CreateObject("Enhancement" + std::to_string(i), &shopPanel.transform());
      EnhancementUI& row = r.AddComponent<EnhancementUI>();
      row._nameText = &MakeLabel(s, "Name", &r.transform());
      row._descText = &MakeLabel(s, "Desc", &r.transform());
      row._countText = &MakeLabel(s, "Strength", &r.transform());
      row._countProgressText = &MakeLabel(s, "Progress", &r.transform());
      Text* caption = nullptr;
      row._buyButton = &MakeButton(s, "Buy", &r.transform(), &caption);
      row._priceText = caption;
      GameObject& info = s.CreateObject("Info", &r.transform());
      GameObject& max = s.CreateObject("Max", &r.transform());
      max.SetActive(false);
      row._buttonInfoGO = &info;
      row._buttonMaxGO = &max;
      GameObject& bar = s.CreateObject("Bar", &r.transform());
      bar.AddComponent<Image>().type = Image::Type::Filled;
      row._imageBar = &bar.AddComponent<ImageBar>();
      ui._enhancementUIs.push_back(&row);
      out.shopRows.push_back({&row, &info, &max});
    }
    shopE->_enhancementsUI = &ui;
    out.enhancementsUI = &ui;
  }
}

/// An engine with the idle content; Start loads the scene, whose first frame runs the
/// start sequence, and Restart loads it again as a new run does.
class IdleTest : public EngineTest {
 protected:
  IdleTest() : content(MakeIdleContent(engine.assets())) {}

  IdleScene& Start(IdleOptions opt = {}) {
    options = opt;
    LoadScene([this](Scene& s) { BuildIdleScene(s, content, options, idle); }, "Idle");
    return idle;
  }
  IdleScene& Restart() {
    engine.LoadScene("Idle");
    return idle;
  }

  FloatData& money() { return *content.eco.money; }
  PrefStore& prefs() { return engine.prefs(); }

  IdleContent content;
  IdleOptions options;
  IdleScene idle;
};

}  // namespace brickfield::testing
