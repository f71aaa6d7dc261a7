// The game tests' small idle scene (tests/game/idle_fixture.h) held against the scene the
// content builds: the same components wake in the same order and carry the same links, so
// the fixture cannot drift from what ships. What the fixture leaves out is listed in its
// header; a link or an order that differs fails here.

#include "game/idle_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "content/idle_scene.h"

namespace brickfield {
namespace {

// Loads two idle scenes side by side, the shipped one and the small one used by the game tests,
// and compares them as plain text. Read turns the pointers between components into labelled lines,
// which makes scenes with different addresses comparable, and WakeOrder lists component kinds in
// hierarchy order. Both comparisons run from the fixture's side: whatever the fixture has must be
// found in the shipped scene, while extras there are ignored.
const std::filesystem::path kAssets =
    std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "assets";

// The tiers and rows both scenes have; the fixture makes three.
constexpr int kTiers = 3;

// Names the links of one scene: a component by its part in the scene, a data asset by the
// first link that named it, so that two links sharing one asset read "same as ...".
class Links {
 public:
  // Parts have to be registered before the links that point at them, or Link would take the
  // component for a data asset. A null part does no harm, because Link tests for null before it
  // looks anything up.
  void Part(const void* p, const std::string& name) { parts_[p] = name; }
  // The value depends on the order of calls. The first label to name an unregistered pointer reads
  // "set" and later ones refer back to it: if Arrows._money and Upgrades._money hold the same
  // pointer, the second line becomes "same as Arrows._money". Both scenes must therefore be read
  // by the same sequence of calls, each into a Links of its own.
  void Link(const std::string& label, const void* p) {
    std::string value;
    if (!p) {
      value = "not set";
    } else if (auto part = parts_.find(p); part != parts_.end()) {
      value = part->second;
    } else if (auto seen = assets_.find(p); seen != assets_.end()) {
      value = "same as " + seen->second;
    } else {
      assets_[p] = label;
      value = "set";
    }
    lines_[label] = value;
  }
  // Holds facts that are no pointer identity, such as a yes or no written as 1 or 0. It shares the
  // label space with Link, so a label used twice keeps the later value.
  void Count(const std::string& label, std::size_t n) { lines_[label] = std::to_string(n); }
  const std::map<std::string, std::string>& lines() const { return lines_; }

 private:
  // Both lookup maps are keyed by address and mean something only while that scene is loaded; the
  // lines hold text alone and can be compared across scenes.
  std::map<const void*, std::string> parts_;
  std::map<const void*, std::string> assets_;
  std::map<std::string, std::string> lines_;
};

// Returns null both when the scene has none and when it has several, so a duplicated component
// shows up as a missing one and is not picked at random.
template <class T>
T* One(Scene& s) {
  const std::vector<T*> all = s.FindObjectsOfType<T>(true);
  return all.size() == 1 ? all[0] : nullptr;
}

std::string TierName(int t) { return "tier " + std::to_string(t); }

// Registers the parts first, then records the links in a fixed order. Optional components are
// skipped when absent, which leaves their labels out and does not record them as "not set".
Links Read(Scene& s) {
  Links k;
  auto* arrows = One<Arrows>(s);
  auto* sets = One<Sets>(s);
  auto* health = One<HealthSet>(s);
  auto* bonusSets = One<BonusSetsController>(s);
  auto* shop = One<Upgrades>(s);
  auto* panel = One<ArrowsTiersUI>(s);
  auto* control = One<GameControl>(s);
  auto* enhancements = One<Enhancements>(s);
  auto* enhancementsUI = One<EnhancementsUI>(s);
  k.Part(arrows, "Arrows");
  k.Part(sets, "Sets");
  k.Part(health, "HealthSet");
  k.Part(bonusSets, "BonusSetsController");
  k.Part(shop, "Upgrades");
  k.Part(panel, "ArrowsTiersUI");
  k.Part(enhancementsUI, "EnhancementsUI");
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. The
  // failure is recorded here and the next line returns early, so that the pointers used below are
  // not null.
  EXPECT_TRUE(arrows && sets && health && bonusSets && shop && panel && control);
  if (!arrows || !sets || !shop || !panel || !control) return k;
  EXPECT_GE(arrows->_tierArrowBases.size(), static_cast<std::size_t>(kTiers));
  EXPECT_GE(panel->_tiersUI.size(), static_cast<std::size_t>(kTiers));
  for (int t = 1; t <= kTiers; ++t) {
    // Tiers count from 1 and the vectors from 0. The checked access throws if a scene has fewer
    // than three tiers, since the expectations above record that without stopping.
    k.Part(arrows->_tierArrowBases.at(static_cast<std::size_t>(t - 1)), TierName(t));
    k.Part(panel->_tiersUI.at(static_cast<std::size_t>(t - 1)), "row " + std::to_string(t));
  }

  // From here on the order decides which label becomes an asset's name. Moving a line changes the
  // "same as" texts, in both scenes alike.
  k.Link("Arrows._money", arrows->_money);
  k.Link("Arrows._uncollectedMoney", arrows->_uncollectedMoney);
  k.Link("Arrows._prestigeMoney", arrows->_prestigeMoney);
  k.Link("Arrows._factorEarn", arrows->_factorEarn);
  k.Link("Arrows._creditsBonus", arrows->_creditsBonus);
  k.Link("Arrows._buttonHoldSpeedUp", arrows->_buttonHoldSpeedUp);
  k.Link("Arrows._merge1", arrows->_merge1);
  k.Link("Arrows._merge2", arrows->_merge2);
  k.Link("Arrows._merge3", arrows->_merge3);
  k.Link("Arrows._merge4", arrows->_merge4);
  k.Link("Arrows._firstBall", arrows->_firstBall);
  for (int t = 1; t <= kTiers; ++t) {
    const TierArrowBase& tier = *arrows->_tierArrowBases[static_cast<std::size_t>(t - 1)];
    const std::string n = TierName(t) + ".";
    k.Link(n + "_factorDamage", tier._factorDamage);
    k.Link(n + "_factorDamagePrestige", tier._factorDamagePrestige);
    k.Link(n + "_x2DamageFactor", tier._x2DamageFactor);
    k.Link(n + "_factorDiscountAdd", tier._factorDiscountAdd);
    k.Link(n + "_factorDiscountUpgrade", tier._factorDiscountUpgrade);
    k.Link(n + "_damageBonus", tier._damageBonus);
    k.Link(n + "_cheapAddSparks", tier._cheapAddSparks);
    k.Link(n + "_cheapLevelUp", tier._cheapLevelUp);
    // The ball factory is something to call and not a shared object, so only its presence can be
    // compared.
    k.Count(n + "_pref", tier._pref ? 1 : 0);
    // Records which tiers are of the special first class, so a fixture that builds a tier with the
    // wrong class is noticed even when all its links agree.
    k.Count(n + "is the first tier", dynamic_cast<const TierArrowBegin*>(&tier) ? 1 : 0);
  }

  k.Link("Sets._healthSet", sets->_healthSet);
  k.Link("Sets._stage", sets->_stage);
  k.Link("Sets._bonusSetsC", sets->_bonusSetsC);
  // Only whether there are layouts is recorded: the fixture may have fewer than the shipped scene
  // without failing.
  k.Count("Sets._sets has layouts", sets->_sets.empty() ? 0 : 1);

  k.Link("Upgrades._curIndex", shop->_curIndex);
  k.Link("Upgrades._arrows", shop->_arrows);
  k.Link("Upgrades._money", shop->_money);
  k.Link("Upgrades._firstUpgrade", shop->_firstUpgrade);
  k.Count("Upgrades._types has kinds", shop->_types.empty() ? 0 : 1);

  // Compares the two vectors element by element, so the panel must hold the same tiers in the same
  // order, not just as many.
  k.Count("ArrowsTiersUI._tierArrowBases is the controller's",
          panel->_tierArrowBases == arrows->_tierArrowBases ? 1 : 0);
  k.Link("ArrowsTiersUI._upgrades", panel->_upgrades);
  for (int t = 1; t <= kTiers; ++t) {
    const ArrowsTierUI& row = *panel->_tiersUI[static_cast<std::size_t>(t - 1)];
    const std::string n = "row " + std::to_string(t) + ".";
    k.Count(n + "_firstTier", row._firstTier ? 1 : 0);
    // Tiers were registered as parts, so this line reads "tier 2" for a correctly wired second row
    // and names the wrong tier if rows are crossed.
    k.Link(n + "_tier", row._tier);
    k.Link(n + "_money", row._money);
    k.Link(n + "_content", row._content);
    k.Link(n + "_countT", row._countT);
    k.Link(n + "_levelT", row._levelT);
    k.Link(n + "_damageT", row._damageT);
    k.Link(n + "_upgradeButton", row._upgradeButton);
    k.Link(n + "_priceLevelUpT", row._priceLevelUpT);
    k.Link(n + "_addButton", row._addButton);
    k.Link(n + "_priceAddT", row._priceAddT);
    k.Link(n + "_unlockButton", row._unlockButton);
    k.Link(n + "_unlockT", row._unlockT);
  }

  if (enhancements && enhancementsUI) {
    k.Link("Enhancements._enhancementsUI", enhancements->_enhancementsUI);
    k.Link("Enhancements._crystalls", enhancements->_crystalls);
    k.Link("Enhancements._arrows", enhancements->_arrows);
    k.Link("Enhancements._soulSparksBonusIncrease", enhancements->_soulSparksBonusIncrease);
    k.Link("Enhancements._damageBonus", enhancements->_damageBonus);
    k.Link("Enhancements._speedBonus", enhancements->_speedBonus);
    k.Link("Enhancements._cheapAddSparks", enhancements->_cheapAddSparks);
    k.Link("Enhancements._cheapLevelUp", enhancements->_cheapLevelUp);
    // A comparison of sizes and not a number, so both scenes give 1 when rows and enhancements
    // match, however many each has.
    k.Count("Enhancements: one row per enhancement on sale",
            enhancements->_allEnhancements.size() == enhancementsUI->_enhancementUIs.size());
    for (std::size_t i = 0; i < enhancementsUI->_enhancementUIs.size(); ++i) {
      const EnhancementUI& row = *enhancementsUI->_enhancementUIs[i];
      // Every row is wired alike; one label stands for all of them.
      const std::string n = "enhancement row.";
      // The fields have different types, and as plain addresses they fit in one list. Only their
      // presence is recorded, because a label shared by several rows could not name a different
      // object for each.
      for (const auto& [field, p] : std::vector<std::pair<const char*, const void*>>{
               {"_nameText", row._nameText},
               {"_descText", row._descText},
               {"_countText", row._countText},
               {"_countProgressText", row._countProgressText},
               {"_buyButton", row._buyButton},
               {"_priceText", row._priceText},
               {"_buttonInfoGO", row._buttonInfoGO},
               {"_buttonMaxGO", row._buttonMaxGO},
               {"_imageBar", row._imageBar}})
        k.Count(n + field + " set", p ? 1 : 0);
    }
  }

  // Each bonus is read only if the scene has exactly one. If the fixture has it and the shipped
  // scene does not, the missing label makes the link test fail.
  if (auto* afk = One<AfkEarnBonus>(s)) {
    k.Link("AfkEarnBonus._bonusGO", afk->_bonusGO.get());
    k.Link("AfkEarnBonus._idleGainsBonusDuraction", afk->_idleGainsBonusDuraction);
  }
  if (auto* ball = One<BallBonus>(s)) {
    k.Link("BallBonus._bonusGO", ball->_bonusGO.get());
    k.Link("BallBonus._UIGO", ball->_UIGO);
    k.Link("BallBonus._restTimeText", ball->_restTimeText);
    k.Link("BallBonus._arrows", ball->_arrows);
    k.Count("BallBonus._ballPref", ball->_ballPref ? 1 : 0);
  }
  if (auto* crystal = One<CrystallBonus>(s)) {
    k.Link("CrystallBonus._bonusGO", crystal->_bonusGO.get());
    k.Link("CrystallBonus._countText", crystal->_countText);
    k.Link("CrystallBonus._crystalls", crystal->_crystalls);
  }
  if (auto* twice = One<DoubleEarnAndDamageBonus>(s)) {
    k.Link("DoubleEarnAndDamageBonus._bonusGO", twice->_bonusGO.get());
    k.Link("DoubleEarnAndDamageBonus._UIGO", twice->_UIGO);
    k.Link("DoubleEarnAndDamageBonus._restTimeText", twice->_restTimeText);
    k.Link("DoubleEarnAndDamageBonus._x2DamageFactor", twice->_x2DamageFactor);
    k.Link("DoubleEarnAndDamageBonus._x2EarnFactor", twice->_x2EarnFactor);
    k.Link("DoubleEarnAndDamageBonus._arrows", twice->_arrows);
  }

  k.Link("GameControl._arrows", control->_arrows);
  k.Link("GameControl._sets", control->_sets);
  k.Link("GameControl._upgrades", control->_upgrades);
  k.Link("GameControl._arrowsTiersUI", control->_arrowsTiersUI);
  k.Link("GameControl._stage", control->_stage);
  return k;
}

// The kinds of component the fixture builds, in the order the scene wakes them (hierarchy
// order); repeats of one kind count once.
std::vector<std::string> WakeOrder(Scene& s) {
  std::vector<std::string> out;
  auto add = [&out](const char* kind) {
    // Only neighbouring repeats merge: three tiers in a row give one entry, but a kind that
    // returns after another kind is listed again, so interleaving stays visible.
    if (out.empty() || out.back() != kind) out.push_back(kind);
  };
  // A std::function, because the lambda has to call itself by name. An object's own components
  // come first, in stored order, then its children depth first.
  std::function<void(Transform&)> walk = [&](Transform& t) {
    for (const auto& owned : t.gameObject().components()) {
      Component* c = owned.get();
      // Separate tests without else, as a component may match more than one kind. The casts also
      // accept derived classes, so the first tier's own class counts as TierArrowBase and every
      // specific bonus as BonusBase.
      if (dynamic_cast<Arrows*>(c)) add("Arrows");
      if (dynamic_cast<TierArrowBase*>(c)) add("TierArrowBase");
      if (dynamic_cast<HealthSet*>(c)) add("HealthSet");
      if (dynamic_cast<Sets*>(c)) add("Sets");
      if (dynamic_cast<BonusSetsController*>(c)) add("BonusSetsController");
      if (dynamic_cast<Upgrades*>(c)) add("Upgrades");
      if (dynamic_cast<ArrowsTiersUI*>(c)) add("ArrowsTiersUI");
      if (dynamic_cast<ArrowsTierUI*>(c)) add("ArrowsTierUI");
      if (dynamic_cast<EnhancementsUI*>(c)) add("EnhancementsUI");
      if (dynamic_cast<EnhancementUI*>(c)) add("EnhancementUI");
      if (dynamic_cast<Enhancements*>(c)) add("Enhancements");
      if (dynamic_cast<Bonuses*>(c)) add("Bonuses");
      if (dynamic_cast<BonusBase*>(c)) add("BonusBase");
      if (dynamic_cast<GameControl*>(c)) add("GameControl");
    }
    for (Transform* child : t.children()) walk(*child);
  };
  for (Transform* root : s.roots()) walk(*root);
  return out;
}

// The leading colons matter: inside brickfield, plain testing means the project's own namespace
// with the fixture helpers, not the one from GoogleTest.
class IdleFixtureTest : public ::testing::Test {
 protected:
  IdleFixtureTest() : content(LoadIdleContent(kAssets)), fixtureContent(MakeFixtureContent()) {
    InstallIdleGame(shipped, *content);
    shipped.LoadScene(kIdleSceneName);
    fixture.RegisterScene("Idle", [this](Scene& s) {
      // Enhancements and bonuses are switched on so that the optional parts of Read have something
      // to compare. The builder writes its pointers into built, which has to live as long as the
      // scene.
      testing::BuildIdleScene(s, fixtureContent, {.enhancements = true, .bonuses = true}, built);
    });
    fixture.LoadScene("Idle");
  }
  testing::IdleContent MakeFixtureContent() { return testing::MakeIdleContent(fixture.assets()); }

  Engine shipped{EngineConfig{.seed = 42, .captureLog = true}};
  // Members are constructed in the order they are declared, and making fixtureContent uses this
  // engine's assets. The engine must stay above it.
  Engine fixture{EngineConfig{.seed = 42, .captureLog = true}};
  std::unique_ptr<IdleContent> content;
  testing::IdleContent fixtureContent;
  testing::IdleScene built;
};

TEST_F(IdleFixtureTest, EveryLinkTheFixtureMakesIsTheContentsLink) {
  const Links ours = Read(*fixture.scene());
  const Links theirs = Read(*shipped.scene());
  ASSERT_FALSE(ours.lines().empty());
  for (const auto& [label, value] : ours.lines()) {
    auto it = theirs.lines().find(label);
    // Fatal, because the next line dereferences the iterator.
    ASSERT_NE(it, theirs.lines().end()) << label;
    EXPECT_EQ(value, it->second) << label;
  }
}

TEST_F(IdleFixtureTest, TheFixtureWakesItsComponentsInTheContentsOrder) {
  const std::vector<std::string> ours = WakeOrder(*fixture.scene());
  std::vector<std::string> theirs;
  // The content wakes more kinds of component; the fixture's must come in the same order.
  for (const std::string& kind : WakeOrder(*shipped.scene()))
    if (std::find(ours.begin(), ours.end(), kind) != ours.end()) theirs.push_back(kind);
  EXPECT_EQ(ours, theirs);
}

}  // namespace
}  // namespace brickfield
