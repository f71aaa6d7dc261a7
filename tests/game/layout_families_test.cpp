/*
 * Checks how layout families are announced and counted as sets spawn. Load builds a banner, four
 * families and one set for each; Spawn reports a set, reads the banner and waits it out. The seen
 * count is one past the highest family met and survives a reload once the stores are committed,
 * while the current family follows the last set that was not null.
 */
#include "game/layout_families.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/achievements.h"
#include "game/sets.h"
#include "platform/stores.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

class LayoutFamiliesTest : public testing::EngineTest {
 protected:
  void Load() {
    LoadScene([this](Scene& s) {
      GameObject& o = s.CreateObject("Field");
      toast = &o.AddComponent<AchievementToast>();
      toast->_showSeconds = 0.5f;
      families = &o.AddComponent<LayoutFamilies>();
      families->_families = {
          {"Base", 0, 0}, {"Lattices", 25, 0}, {"Plated", 50, 3}, {"Bastions", 100, 4}};
      families->_toast = toast;
      for (int f = 0; f < 4; ++f) {
        Set& set = s.CreateObject("Set" + std::to_string(f)).AddComponent<Set>();
        set._family = f;
        sets.push_back(&set);
      }
    });
  }
  // Spawns a set of `family` and lets any banner run out; returns what it showed.
  std::string Spawn(int family) {
    families->Spawned(sets[static_cast<std::size_t>(family)]);
    const std::string shown = toast->Showing();
    // Outlasts the half-second banner, so the next call reads its own text and not this one.
    RunSeconds(1);
    return shown;
  }

  AchievementToast* toast = nullptr;
  LayoutFamilies* families = nullptr;
  std::vector<Set*> sets;
};

TEST_F(LayoutFamiliesTest, EachFamilyIsAnnouncedOnceTheFirstTimeOneOfItsLayoutsPlays) {
  Load();
  EXPECT_EQ(families->Current(), -1);
  EXPECT_EQ(Spawn(0), "") << "the first family is the game itself";
  EXPECT_EQ(families->Seen(), 1);
  EXPECT_EQ(Spawn(1), "Lattices from stage 25");
  EXPECT_EQ(families->Current(), 1);
  EXPECT_EQ(Spawn(1), "");
  EXPECT_EQ(Spawn(0), "");
  EXPECT_EQ(families->Seen(), 2) << "an older family does not take the count back";
  EXPECT_EQ(families->Current(), 0);
  // A family met first past one never played (a save from before families) still shows.
  EXPECT_EQ(Spawn(3), "Bastions from stage 100, armour: tier 4+");
  // Family 3 moved the count from 2 to 4, which takes in family 2 as well, so that one stays
  // silent below.
  EXPECT_EQ(families->Seen(), 4);
  EXPECT_EQ(Spawn(2), "");

  // A restart remembers them.
  engine.CommitStores();
  // Load appends four new sets; without clearing, index 3 would still point into the old scene.
  sets.clear();
  Load();
  EXPECT_EQ(families->Seen(), 4);
  EXPECT_EQ(Spawn(3), "");
  EXPECT_EQ(families->Current(), 3);
}

TEST_F(LayoutFamiliesTest, WithoutABannerTheFamilyIsStillCounted) {
  Load();
  families->_toast = nullptr;
  scene().Destroy(*toast);
  RunFrames(1);
  families->Spawned(sets[2]);
  EXPECT_EQ(families->Seen(), 3);
  families->Spawned(nullptr);
  EXPECT_EQ(families->Current(), 2);
}

}  // namespace
}  // namespace brickfield
