// The layout families of the shipped content, their armour against the balls the game
// has, and the one-line errors of a damaged families file.

#include "content/layout_families.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "content/idle_components.h"
#include "content/idle_scene.h"
#include "framework/health.h"
#include "game/balls.h"
#include "game/play_field.h"
#include "game/sets.h"
#include "platform/render.h"
#include "support/engine_fixture.h"
#include "support/files.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;

// Checks the layout families from both ends. ShippedFamiliesTest installs the real assets in an
// engine and compares the loaded layouts with what the spawners hold and with blocks built from
// their prefabs. It relies on one shared order: entry i of normalLayouts or bonusLayouts is prefab
// i of Sets or BonusSetsController, and block b of a layout is area b of the built set.
// DamagedFamilies needs no engine: it copies the layouts and the balance to a temporary folder,
// rewrites or removes families.json there and looks only at what LoadIdleContent returns or
// throws.
const fs::path kAssets = fs::path(__FILE__).parent_path() / ".." / ".." / "assets";

class ShippedFamiliesTest : public testing::EngineTest {
 protected:
  // The content is loaded in the initialiser list because the body hands it to InstallIdleGame,
  // and the scene is loaded by name only after that.
  ShippedFamiliesTest() : content(LoadIdleContent(kAssets)) {
    InstallIdleGame(engine, *content);
    engine.LoadScene(kIdleSceneName);
  }
  // Needs a layout that belongs to a family: the index is not checked, and a negative one would
  // become a huge size_t.
  const LayoutFamily& FamilyOf(const NamedLayout& l) const {
    return content->layoutFamilies[static_cast<std::size_t>(l.family)];
  }

  std::unique_ptr<IdleContent> content;
};

TEST_F(ShippedFamiliesTest, ThirtyOrMoreLayoutsOpenInFamiliesByRisingStage) {
  const auto& families = content->layoutFamilies;
  ASSERT_GE(families.size(), 4u);
  EXPECT_GE(content->normalLayouts.size() + content->bonusLayouts.size(), 30u);
  EXPECT_EQ(families[0].unlockStage, 0);
  // Keyed by family index. A family without layouts reads as 0 through operator[], so it fails the
  // minimum counts below instead of throwing.
  std::map<int, int> normalIn, bonusIn;
  for (const NamedLayout& l : content->normalLayouts) {
    ++normalIn[l.family];
    EXPECT_EQ(l.openFrom, FamilyOf(l).unlockStage) << l.name;
  }
  for (const NamedLayout& l : content->bonusLayouts) ++bonusIn[l.family];
  for (std::size_t f = 0; f < families.size(); ++f) {
    SCOPED_TRACE(families[f].name);
    if (f > 0) {
      // Strictly greater, so two families that share a stage fail too.
      EXPECT_GT(families[f].unlockStage, families[f - 1].unlockStage);
    }
    // Each family brings normal layouts; the later ones a bonus layout too, so a bonus stage
    // deep in a run shows something new.
    EXPECT_GE(normalIn[static_cast<int>(f)], 2);
    // This runs for family 0 as well, so the first family also needs a bonus layout.
    EXPECT_GE(bonusIn[static_cast<int>(f)], 1);
  }
  // The spawner draws from what the families open.
  const Sets* sets = scene().FindObjectOfType<Sets>();
  ASSERT_TRUE(sets);
  // Equal sizes are asserted first, as the loop indexes both lists with the same i.
  ASSERT_EQ(sets->_setsOpenFrom.size(), content->normalLayouts.size());
  for (std::size_t i = 0; i < sets->_setsOpenFrom.size(); ++i)
    EXPECT_EQ(sets->_setsOpenFrom[i], content->normalLayouts[i].openFrom);
  const auto* bonus = scene().FindObjectOfType<BonusSetsController>();
  ASSERT_EQ(bonus->_bonusSetsOpenFrom.size(), content->bonusLayouts.size());
}

// The armour is the damage of its tier's level-1 ball, so that tier, which a player has by
// then, breaks every plated block, and the tier below at level 1 does not.
TEST_F(ShippedFamiliesTest, PlatedBlocksTakeTheirTiersBallAndIgnoreTheTierBelow) {
  const auto* arrows = scene().FindObjectOfType<Arrows>();
  ASSERT_TRUE(arrows);
  int plated = 0;
  // The loop goes over pointers to the lists, so that the address can tell further down which
  // spawner holds the prefab.
  for (const auto* list : {&content->normalLayouts, &content->bonusLayouts})
    for (std::size_t i = 0; i < list->size(); ++i) {
      const NamedLayout& l = (*list)[i];
      SCOPED_TRACE(l.name);
      const LayoutFamily& family = FamilyOf(l);
      if (!l.layout.HasArmour()) continue;
      ++plated;
      // Also keeps the index of the tier below from going negative. Tiers count from 1 and the
      // vector from 0: armourTier 3 reads entry 2 for its own ball and entry 1 for the one below.
      ASSERT_GE(family.armourTier, 2) << "tier 1 is every player's first ball";
      const TierArrowBase* tier = arrows->_tierArrowBases[family.armourTier - 1];
      const TierArrowBase* below = arrows->_tierArrowBases[family.armourTier - 2];
      // The comparison is only meant for level-1 damage, so an upgraded tier would make the next
      // checks meaningless.
      ASSERT_EQ(tier->GetLevel(), 1);
      // Damage equal to the armour passes here, while the tier below must stay strictly under it.
      // The hits on real blocks further down confirm both.
      EXPECT_GE(tier->GetDamageArrow(), family.armour);
      EXPECT_LT(below->GetDamageArrow(), family.armour);

      const Prefab& tpl = list == &content->normalLayouts
                              ? scene().FindObjectOfType<Sets>()->_sets[i]
                              : scene().FindObjectOfType<BonusSetsController>()->_bonusSets[i];
      GameObject& copy = scene().Instantiate(tpl);
      Set* set = copy.GetComponent<Set>();
      ASSERT_TRUE(set);
      EXPECT_EQ(set->_family, l.family);
      // Must come before the hits, since the health read as `full` below is set up here.
      set->InitAreas(1e9f);
      ASSERT_EQ(set->_areas.size(), l.layout.blocks.size());
      for (std::size_t b = 0; b < set->_areas.size(); ++b) {
        Area* area = set->_areas[b].get();
        Health* health = area->Health();
        const bool armoured = l.layout.blocks[b].armoured;
        // Compares both ways: an armoured block without a plate fails, and so does a plain block
        // with one.
        EXPECT_EQ(area->GetComponent<ArmourPlate>() != nullptr, armoured);
        EXPECT_FLOAT_EQ(health->_armor,
                        armoured ? family.armour : content->balance.health.blockArmor);
        if (!armoured) continue;
        const float full = health->_health;
        health->Damage(below->GetDamageArrow());
        // Exact equality on floats is intended, as a blocked hit must leave the value untouched.
        // The next hit therefore still starts from full health.
        EXPECT_EQ(health->_health, full) << "the tier below bounces off";
        health->Damage(tier->GetDamageArrow());
        EXPECT_LT(health->_health, full);
      }
      // Each copy goes before the next layout is built, so the sets do not pile up in the scene.
      scene().Destroy(copy);
    }
  // Layouts without armour are skipped above, so without this count the test would pass having
  // checked nothing.
  EXPECT_GE(plated, 6);
}

TEST_F(ShippedFamiliesTest, APlatedBlocksRimGoesWithTheBlock) {
  const auto it = std::find_if(content->normalLayouts.begin(), content->normalLayouts.end(),
                               [](const NamedLayout& l) { return l.layout.HasArmour(); });
  ASSERT_NE(it, content->normalLayouts.end());
  // The position in normalLayouts doubles as the index of the matching prefab in _sets.
  const auto i = static_cast<std::size_t>(it - content->normalLayouts.begin());
  GameObject& copy = scene().Instantiate(scene().FindObjectOfType<Sets>()->_sets[i]);
  Set* set = copy.GetComponent<Set>();
  // The total grows with the number of blocks, 10 for each: a set of 12 gets 120.
  set->InitAreas(10.0f * static_cast<float>(set->_areas.size()));
  Area* plated = nullptr;
  for (const Ref<Area>& a : set->_areas)
    if (a->GetComponent<ArmourPlate>()) plated = a.get();
  ASSERT_TRUE(plated);
  const ArmourPlate* plate = plated->GetComponent<ArmourPlate>();
  // An empty list would let both loops over the parts pass without checking anything.
  ASSERT_FALSE(plate->_parts.empty());
  // The parts must be active before the hit, or finding them inactive afterwards would prove
  // nothing.
  for (const GameObject* part : plate->_parts) EXPECT_TRUE(part->activeInHierarchy());
  // Far above the plate's armour and the health handed out above, so one hit breaks the block. The
  // area is still read afterwards: its renderer is switched off.
  plated->Health()->Damage(1e9f);
  EXPECT_FALSE(plated->_spriteRenderer->enabled());
  for (const GameObject* part : plate->_parts) EXPECT_FALSE(part->activeInHierarchy());
}

// ---- a damaged families file

class DamagedFamilies : public ::testing::Test {
 protected:
  // Works on copies, so the cases can delete and overwrite files without touching the shipped
  // assets.
  DamagedFamilies() : dir_("families") {
    fs::copy(kAssets / "layouts", dir() / "layouts");
    fs::copy(kAssets / "balance.json", dir() / "balance.json");
  }
  const fs::path& dir() const { return dir_.path(); }
  // Replaces an existing file whole. Binary mode keeps the line ends of the grids as written.
  void Write(const fs::path& rel, const std::string& text) const {
    std::ofstream(dir() / rel, std::ios::binary) << text;
  }

 private:
  testing::TempDir dir_;
};

// A minimal valid file over two layouts, which the cases break one way each.
std::string Families(const std::string& second, const std::string& first = "") {
  // `first` continues the layout list of family Base and `second` continues the list of families,
  // so a non-empty argument must begin with a comma. Families("") yields Base alone with its two
  // layouts.
  return R"({"families": [{"name": "Base", "unlockStage": 0, "layouts": ["normal_01_wall", )"
         R"("bonus_01_vault")" +
         first + "]}" + second + "]}";
}

TEST_F(DamagedFamilies, EachFaultIsOneLineNamingTheFileAndTheProblem) {
  // Only two layouts, so that the file names every one.
  for (const auto& e : fs::directory_iterator(dir() / "layouts")) {
    // This also deletes the copied families.json, which is written anew below.
    const std::string n = e.path().filename().string();
    if (n != "normal_01_wall.txt" && n != "bonus_01_vault.txt") fs::remove(e.path());
  }
  // A third layout, with armoured 'A' blocks, which the cases can leave out, misplace or put in a
  // family without a tier.
  Write("layouts/normal_02_plate.txt", "AA#\n.S.\n");
  const std::string plate = R"(, {"name": "Plate", "unlockStage": 50, "armourTier": 3, )"
                            R"("layouts": ["normal_02_plate"]})";
  Write("layouts/families.json", Families(plate));
  ASSERT_NO_THROW(LoadIdleContent(dir())) << "the valid file the cases start from";

  struct Case {
    const char* what;
    std::string text;
    const char* problem;
  };
  // Each text should trip only the fault it names. The replace(1, 0, ...) inserts the extra field
  // just after the opening brace. The order cases list a layout "x" that is not on disk, so the
  // stage order has to be reported ahead of it. The last case gives Late an armourTier, so its
  // plated layout is not what gets reported.
  const std::vector<Case> cases = {
      {"not JSON", "{\"families\": [", "not valid JSON"},
      {"no families", R"({"families": []})", "needs at least 1"},
      {"an unknown field", Families(plate).replace(1, 0, R"("extra": 1, )"), "extra"},
      {"out of order",
       Families(plate + R"(, {"name": "Early", "unlockStage": 40, "layouts": ["x"]})"),
       "40 is not after the 50 of 'Plate'"},
      {"the same stage twice",
       Families(plate + R"(, {"name": "Twin", "unlockStage": 50, "layouts": ["x"]})"),
       "50 is not after the 50"},
      {"a first family after stage 0",
       std::string(R"({"families": [{"name": "Base", "unlockStage": 5, "layouts": )") +
           R"(["normal_01_wall", "bonus_01_vault", "normal_02_plate"]}]})",
       "must open at stage 0, not 5"},
      {"a layout not on disk", Families(plate, R"(, "normal_77_gone")"),
       "'normal_77_gone' is not a layout"},
      {"a layout twice", Families(plate, R"(, "normal_01_wall")"),
       "'normal_01_wall' is already in family 'Base'"},
      {"a layout in no family", Families(""), "'normal_02_plate' is in no family"},
      {"armour without a tier",
       Families(R"(, {"name": "Plate", "unlockStage": 50, "layouts": ["normal_02_plate"]})"),
       "has armoured blocks ('A') but family 'Plate' sets no armourTier"},
      {"a tier the balance lacks",
       Families(R"(, {"name": "Plate", "unlockStage": 50, "armourTier": 99, )"
                R"("layouts": ["normal_02_plate"]})"),
       "armourTier"},
      {"no bonus layout by stage 10",
       R"({"families": [{"name": "Base", "unlockStage": 0, "layouts": ["normal_01_wall"]}, )"
       R"({"name": "Late", "unlockStage": 20, "armourTier": 2, "layouts": ["bonus_01_vault", )"
       R"("normal_02_plate"]}]})",
       "no bonus layout opens by stage 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case overwrites the same file, so none depends on the one before.
    Write("layouts/families.json", c.text);
    try {
      LoadIdleContent(dir());
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const ContentError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("families.json"), std::string::npos) << m;
      // Only a fragment of the message is compared, so the wording around it may change.
      EXPECT_NE(m.find(c.problem), std::string::npos) << m;
      EXPECT_EQ(m.find('\n'), std::string::npos) << m;
    }
  }
}

TEST_F(DamagedFamilies, WithoutTheFileEveryLayoutOpensAtOnceUnplated) {
  // Only the families file goes; all the shipped layouts stay, including those with armoured
  // blocks.
  fs::remove(dir() / "layouts" / "families.json");
  // A plated grid without a family is played plain, as every layout then is.
  const auto content = LoadIdleContent(dir());
  EXPECT_TRUE(content->layoutFamilies.empty());
  for (const auto* list : {&content->normalLayouts, &content->bonusLayouts})
    for (const NamedLayout& l : *list) {
      EXPECT_EQ(l.openFrom, 0) << l.name;
      // Holds for grids with 'A' blocks too: with no family there is no tier to take armour from.
      EXPECT_EQ(l.armour, 0) << l.name;
    }
}

}  // namespace
}  // namespace brickfield
