/*
 * Builds small play fields in code and checks how sets of blocks are spawned on them, counted off
 * and replaced. LoadField assembles the field from LayoutDef descriptions, StartSpawn or SpawnSet
 * puts a set on it, and Break destroys blocks through their Health. StageListener links the
 * spawned set to the stage counter, so breaking the set's last block runs the whole chain up to
 * the next spawn inside that one call. The listener and the field's callbacks append to a shared
 * log, whose order several tests compare. Saved records must be in place before LoadField, because
 * loading the scene reads them.
 */
#include "game/sets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/data_variables.h"
#include "framework/health.h"
#include "framework/value_assets.h"
#include "game/play_field.h"
#include "game/stage_health.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/random.h"
#include "platform/render.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using ::testing::ElementsAre;

// Plain description that MakeLayout turns into a template. Positions are relative to the root,
// which spawns at the field's (0, 3), so a block at (0, 0) stands at world (0, 3).
struct LayoutDef {
  std::string name;
  /// Block positions in the set's local space.
  std::vector<glm::vec2> blocks;
  std::vector<glm::vec2> startPoints;
  // False builds the same objects but leaves the root without a Set, which the spawner has to
  // reject.
  bool withSet = true;
};

// Stands in for the stage counter: it listens to onSpawnSet and counts blocks as the real
// one does, and advances the counter at the set's last block.
class StageListener : public Component {
 public:
  IntData* stage = nullptr;
  std::vector<std::string>* log = nullptr;
  // Both counters hold whole numbers, so comparing them with == in UpdateCount is exact.
  float destroyed = 0;
  float all = 0;

  // Runs before a block under the start point is cleared away. The total therefore still includes
  // that block, and its removal arrives as an ordinary count: 8 blocks give all = 8 and then
  // destroyed = 1.
  void StartStage(Set* set) {
    set->OnDestroyArea.Add<&StageListener::UpdateCount>(this);
    all = static_cast<float>(set->GetCount());
    destroyed = 0;
    log->push_back("start stage " + std::to_string(stage->Count()));
  }

 private:
  // Called while the set announces a broken block, before the set lowers its own count. At the
  // last block the stage has thus advanced before the set finishes and the next one is spawned
  // with the new stage's health.
  void UpdateCount() {
    destroyed += 1;
    log->push_back("count");
    if (destroyed == all) {
      stage->SetCount(stage->Count() + 1);
      log->push_back("stage " + std::to_string(stage->Count()));
    }
  }
};

class SetsTest : public testing::EngineTest {
 protected:
  // The assets belong to the engine and not to a scene, so they survive repeated LoadField calls.
  // A stage set before loading is still in force when the field spawns.
  SetsTest() {
    Assets& assets = engine.assets();
    stage = &assets.Create<IntData>("stage");
    percent = &assets.Create<FloatWithEvent>("stagePercent");
    type = &assets.Create<SetType>("plain");
    // With this factor a block gets the set's health divided by the number of blocks, times 2.
    type->_healthFactor = 2;
    red = &assets.Create<ColorsSet>("red");
    blue = &assets.Create<ColorsSet>("blue");
  }

  // Returns a builder that makes a fresh copy of the layout in the scene at every call. The
  // description is captured by value because the template is used long after the argument is gone.
  Prefab MakeLayout(LayoutDef def) {
    return [this, def](Scene& s) -> GameObject& {
      GameObject& root = s.CreateObject(def.name);
      // The unusual depth of 2 lets tests see that mirroring and fitting to the screen change x
      // and y but leave z as the template had it.
      root.transform().SetLocalScale({1, 1, 2});
      Set* set = def.withSet ? &root.AddComponent<Set>() : nullptr;
      if (set) {
        set->_setType = type;
        set->_stagePercent = percent;
      }
      int i = 0;
      for (glm::vec2 p : def.blocks) {
        GameObject& o = s.CreateObject("Block" + std::to_string(i++), &root.transform());
        o.transform().SetLocalPosition({p, 0.0f});
        auto& h = o.AddComponent<Health>();
        h._active = true;
        o.AddComponent<SpriteRenderer>();
        // Squares 0.9 wide on a grid of spacing 1 leave a gap of 0.1, so a point can lie on one
        // block at most.
        o.AddComponent<PolygonCollider2D>(std::vector<glm::vec2>{
            {-0.45f, -0.45f}, {0.45f, -0.45f}, {0.45f, 0.45f}, {-0.45f, 0.45f}});
        auto& area = o.AddComponent<Area>();
        // Linked once the block's Health, renderer and collider are in place; the tests later
        // reach the Health through the Area.
        area.Link();
        if (set) set->_areas.push_back(&area);
      }
      // Start points are children of the root like the blocks, so mirroring the root moves both
      // together and a start point placed on a block stays on it.
      for (glm::vec2 p : def.startPoints) {
        GameObject& o = s.CreateObject("Start", &root.transform());
        o.transform().SetLocalPosition({p, 0.0f});
        if (set) set->_startPoints.push_back(&o.transform());
      }
      return root;
    };
  }

  // Fills rows of four from the bottom, with x running from -1.5 to 1.5. Block 6, for example,
  // lands at (6 % 4 - 1.5, 6 / 4) = (0.5, 1). The default start point at y = 5.5 is clear of the
  // small grids used here.
  static LayoutDef Grid(std::string name, int count, glm::vec2 start = {0.5f, 5.5f}) {
    LayoutDef def{std::move(name), {}, {start}};
    for (int i = 0; i < count; ++i)
      def.blocks.push_back({static_cast<float>(i % 4) - 1.5f, static_cast<float>(i / 4)});
    return def;
  }

  // The play field: a spawner at (0, 3) with its health set, bonus controller and a stage
  // listener wired to onSpawnSet.
  void LoadField(std::vector<LayoutDef> normal, std::vector<LayoutDef> bonus = {},
                 std::vector<ColorsSet*> colors = {}) {
    // With two colour sets the last one is not drawn, so by default every spawn reports red and
    // the expected logs are the same on each run.
    if (colors.empty()) colors = {red, blue};
    // The arguments are captured by reference, so the builder may run only while LoadField is
    // still on the stack.
    LoadScene([&, this](Scene& s) {
      GameObject& field = s.CreateObject("Field");
      field.transform().SetLocalPosition({0, 3, 0});
      health = &field.AddComponent<HealthSet>();
      bonusSets = &field.AddComponent<BonusSetsController>();
      // Turns on the saved record of played bonus layouts. The test for saving switched off has to
      // build its own scene for this reason.
      bonusSets->_saveActivated = true;
      for (const LayoutDef& d : bonus) bonusSets->_bonusSets.push_back(MakeLayout(d));
      sets = &field.AddComponent<Sets>();
      sets->_healthSet = health;
      sets->_stage = stage;
      sets->_bonusSetsC = bonusSets;
      sets->_colors = colors;
      for (const LayoutDef& d : normal) sets->_sets.push_back(MakeLayout(d));
      listener = &field.AddComponent<StageListener>();
      listener->stage = stage;
      listener->log = &events;
      sets->onSpawnSet.Add<&StageListener::StartStage>(listener);
      sets->onEndSet.Add([this] { events.push_back("end set"); });
      sets->onChangeColors.Add([this](ColorsSet* c) { events.push_back("colors " + c->name()); });
      sets->OnUpdateFreePosAction.Add([this](glm::vec3 p) {
        events.push_back("free pos");
        freePositions.push_back(p);
      });
    });
  }

  // Null before the first spawn, after StopSpawn and after a spawn that failed.
  Set* Live() const { return sets->_curSet.get(); }
  // Returns a copy, so a test can go on using the blocks of a set while breaking them, even once
  // the next set has taken its place. The pointers hold until the finished set is removed at the
  // end of the frame.
  std::vector<Area*> Blocks(Set* set) const {
    std::vector<Area*> out;
    for (const Ref<Area>& a : set->_areas) out.push_back(a.get());
    return out;
  }
  // Stage 0 gives negative health with the defaults: any hit from the armour up breaks.
  void Break(Area* area) { area->Health()->Damage(std::fabs(area->Health()->_maxHealth) + 1); }

  IntData* stage = nullptr;
  FloatWithEvent* percent = nullptr;
  SetType* type = nullptr;
  ColorsSet* red = nullptr;
  ColorsSet* blue = nullptr;
  HealthSet* health = nullptr;
  BonusSetsController* bonusSets = nullptr;
  Sets* sets = nullptr;
  StageListener* listener = nullptr;
  std::vector<std::string> events;
  std::vector<glm::vec3> freePositions;
};

// The 600 is shared out as 600 / 12 * 2 = 100 for each block. The set is instantiated directly and
// initialised by hand, so its health doesn't depend on the stage formula.
TEST_F(SetsTest, TwelveBlocksOfFactorTwoShareASetHealthOf600) {
  LoadField({Grid("Normal", 12)});
  Set& set = *scene()
                  .Instantiate(MakeLayout(Grid("Twelve", 12)), {0, 0, 0}, glm::quat(1, 0, 0, 0))
                  .GetComponent<Set>();
  set.InitAreas(600);
  EXPECT_EQ(set._curCount, 12);
  EXPECT_EQ(set._startCount, 12);
  EXPECT_EQ(percent->Count(), 1.0f);
  for (Area* a : Blocks(&set)) {
    EXPECT_EQ(a->Health()->_maxHealth, 100.0f);
    EXPECT_EQ(a->Health()->_health, 100.0f);
  }
}

TEST_F(SetsTest, StartSpawnMakesTheFirstSetWithTheStageHealthAndAFreePosition) {
  LoadField({Grid("Normal", 8)});
  EXPECT_EQ(Live(), nullptr);
  sets->StartSpawn();
  Set* set = Live();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->gameObject().name(), "Normal");
  EXPECT_EQ(set->transform().position(), glm::vec3(0, 3, 0));
  // The same share-out as in Set::InitAreas, with the total taken from the field's own HealthSet
  // for stage 0 and 8 blocks.
  const float each = health->GetHealth(0, 8) / 8 * 2;
  for (Area* a : Blocks(set)) EXPECT_FLOAT_EQ(a->Health()->_maxHealth, each);
  // Colours come first, then the stage starts counting, and the free position is reported last,
  // when a block on the start point would already be gone.
  EXPECT_THAT(events, ElementsAre("colors red", "start stage 0", "free pos"));
  EXPECT_EQ(set->_colorsSet, red);
  ASSERT_EQ(freePositions.size(), 1u);
  EXPECT_EQ(sets->GetFreePos(), freePositions[0]);
  EXPECT_EQ(freePositions[0], set->_startPoints[0]->position());
  EXPECT_EQ(log().ErrorCount(), 0);
}

TEST_F(SetsTest, TheLastBlockAdvancesTheStageBeforeTheNextSetSpawns) {
  LoadField({Grid("Normal", 3)});
  sets->StartSpawn();
  Set* first = Live();
  // The Ref notices when the object is destroyed, which the raw pointer can't do.
  const Ref<Set> firstRef = first;
  const std::vector<Area*> blocks = Blocks(first);
  events.clear();

  Break(blocks[0]);
  Break(blocks[1]);
  EXPECT_THAT(events, ElementsAre("count", "count"));
  // The fraction is the share removed: one block of three is left, so 1 - 1/3. It starts at 1 when
  // the set is initialised and falls to a real share at the first broken block.
  EXPECT_FLOAT_EQ(percent->Count(), 1 - 1.0f / 3);
  EXPECT_FALSE(first->isFinish);
  events.clear();

  Break(blocks[2]);
  // All of this happens inside the last Break. The counter must move before "end set", or the
  // second set would be built with the health of stage 0.
  EXPECT_THAT(events, ElementsAre("count", "stage 1", "end set", "colors red", "start stage 1",
                                  "free pos"));
  EXPECT_TRUE(first->isFinish);
  Set* second = Live();
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  const float each = health->GetHealth(1, 3) / 3 * 2;
  for (Area* a : Blocks(second)) EXPECT_FLOAT_EQ(a->Health()->_maxHealth, each);
  EXPECT_TRUE(firstRef.alive());  // the finished set goes at the end of the frame
  RunFrames(1);
  EXPECT_FALSE(firstRef.alive());
  EXPECT_TRUE(sets->_curSet.alive());
}

TEST_F(SetsTest, ABlockIsAnnouncedBeforeTheSetCountsItOff) {
  LoadField({Grid("Normal", 3)});
  sets->StartSpawn();
  Set* first = Live();
  const std::vector<Area*> blocks = Blocks(first);
  std::vector<int> seen;
  // Reads the count from inside the announcement, where the block being broken is still included;
  // `after` reads it once the hit has returned.
  first->OnDestroyArea.Add([&] { seen.push_back(first->_curCount); });
  std::vector<int> after;
  for (Area* a : blocks) {
    Break(a);
    after.push_back(first->_curCount);
  }
  EXPECT_THAT(seen, ElementsAre(3, 2, 1));
  EXPECT_THAT(after, ElementsAre(2, 1, 0));
}

TEST_F(SetsTest, AFinishedSetsBlocksStopCounting) {
  LoadField({Grid("Normal", 2)});
  sets->StartSpawn();
  Set* first = Live();
  const std::vector<Area*> blocks = Blocks(first);
  Break(blocks[0]);
  Break(blocks[1]);
  Set* second = Live();
  events.clear();

  // No frame has run since the finish, so the old blocks still exist and can be called. Their late
  // removals must reach neither the listener nor the new set.
  for (Area* a : blocks) a->NeedRemoved();  // configured calls after the finish
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Live(), second);
  EXPECT_EQ(first->_curCount, 0);
  EXPECT_EQ(stage->Count(), 1);
}

TEST_F(SetsTest, AStartPointOnABlockRemovesItAndCountsIt) {
  LoadField({Grid("Normal", 8, {0.5f, 1.0f})});  // (0.5, 1) is a block's centre
  sets->StartSpawn();
  Set* set = Live();
  EXPECT_EQ(set->GetCount(), 7);
  // The block under the start point lowers the current count but not the starting count, so the
  // fraction begins at 1 - 7/8 = 0.125.
  EXPECT_EQ(set->_curCount, 7);
  EXPECT_EQ(set->_startCount, 8);
  EXPECT_FLOAT_EQ(percent->Count(), 1 - 7.0f / 8);
  EXPECT_THAT(events, ElementsAre("colors red", "start stage 0", "count", "free pos"));
  EXPECT_EQ(listener->destroyed, 1);
  // The cleared block stays a child until the frame ends, so the children are counted after one
  // frame.
  RunFrames(1);
  EXPECT_EQ(set->transform().childCount(), 8);  // 7 blocks and the start point
}

// In the spawn that follows a finished set, that set's last block still collides: it is not
// a block of the new set and must not be counted as one.
TEST_F(SetsTest, TheOldSetsLastBlockAtTheStartPointIsNotCounted) {
  // Stage 9 plays the single-block layout; breaking that block makes it 10, a bonus stage. The
  // block and Ring's start point both lie at world (0, 3), which mirroring doesn't change since
  // both are at the root's origin.
  stage->SetCount(9);
  LoadField({LayoutDef{"Single", {{0, 0}}, {{0, 2}}}},
            {LayoutDef{"Ring", {{0, -2}, {2, 0}}, {{0, 0}}}});
  sets->StartSpawn();
  Break(Blocks(Live())[0]);  // stage 10: the bonus layout's start point lies on that block
  Set* ring = Live();
  ASSERT_EQ(ring->gameObject().name(), "Ring");
  EXPECT_EQ(ring->_curCount, 2);
  EXPECT_EQ(ring->GetCount(), 2);
  // StartStage reset this to 0 for Ring, so a 1 here would mean that the old block was counted
  // against the new set.
  EXPECT_EQ(listener->destroyed, 0);
  EXPECT_EQ(stage->Count(), 10);
}

TEST_F(SetsTest, ABallOverTheStartPointDoesNotHideTheBlockThere) {
  LoadField({LayoutDef{"OnBlock", {{0, 0}, {1, 0}}, {{0, 0}}}});
  GameObject& ball = scene().CreateObject("Ball");
  ball.transform().SetPosition({0, 3, 0});
  ball.AddComponent<Rigidbody2D>();
  ball.AddComponent<CircleCollider2D>(0.2f);
  // Confirms that something already occupies the start point before the spawn. A lookup that
  // stopped at the first collider found could return the ball and miss the block.
  ASSERT_NE(scene().physics().OverlapPoint({0, 3}), nullptr);
  sets->StartSpawn();
  EXPECT_EQ(Live()->_curCount, 1);
  EXPECT_EQ(listener->destroyed, 1);
}

TEST_F(SetsTest, MirroringFlipsXOrYOrBothAndNeverNeither) {
  LoadField({Grid("Normal", 4)});
  std::map<std::string, int> seen;
  for (int i = 0; i < 600; ++i) {
    Set& set = *scene()
                    .Instantiate(MakeLayout(Grid("Mirror", 4)), {0, 0, 0}, glm::quat(1, 0, 0, 0))
                    .GetComponent<Set>();
    // Mirroring is drawn during initialisation, so each round needs a fresh copy that has been
    // through InitAreas.
    set.InitAreas(40);
    const glm::vec3 s = set.transform().localScale();
    ASSERT_EQ(s.z, 2.0f);
    seen[std::string(s.x < 0 ? "x" : "") + (s.y < 0 ? "y" : "")]++;
    scene().Destroy(set.gameObject());
    // Destroyed sets go at the end of a frame. Running one every 50 rounds keeps them from piling
    // up without paying for 600 frames.
    if (i % 50 == 0) RunFrames(1);
  }
  EXPECT_EQ(seen.count(""), 0u);
  for (const char* k : {"x", "y", "xy"}) {
    SCOPED_TRACE(k);
    // Three equally likely outcomes over 600 draws give about 200 each, with a standard deviation
    // near 11.5. The limits of 150 and 250 leave more than four deviations on either side.
    EXPECT_GT(seen[k], 150);
    EXPECT_LT(seen[k], 250);
  }
}

TEST_F(SetsTest, EveryNormalLayoutCanBeDrawn) {
  LoadField({Grid("A", 4), Grid("B", 4)});
  // Lets SpawnSet work without StartSpawn, which would add a spawn of its own and shift the number
  // of draws.
  sets->_activated = true;
  std::map<std::string, int> seen;
  for (int i = 0; i < 100; ++i) {
    sets->SpawnSet();
    seen[Live()->gameObject().name()]++;
    scene().Destroy(Live()->gameObject());
    RunFrames(1);
  }
  // Two layouts over 100 draws give about 50 each, so 25 is a loose lower limit.
  EXPECT_GT(seen["A"], 25);
  EXPECT_GT(seen["B"], 25);
}

// Layouts that open by stage: the draw runs over the open ones, and with every layout open
// it makes the very draws of the whole list, so a game without unlock stages plays as before.
TEST_F(SetsTest, NormalLayoutsAreDrawnAmongThoseOpenAtTheStage) {
  // Plays 60 spawns at a fixed stage and returns the layout names. The generator is reseeded after
  // loading, so two runs differ only if the draws themselves do. The stages used, 5 and 39, aren't
  // multiples of ten, which keeps bonus layouts out.
  auto play = [this](std::vector<int> openFrom, int at) {
    LoadField({Grid("A", 4), Grid("B", 4), Grid("C", 4)});
    sets->_setsOpenFrom = std::move(openFrom);
    stage->SetCount(at);
    sets->_activated = true;
    engine.random() = Random(99);
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
      sets->SpawnSet();
      names.push_back(Live()->gameObject().name());
      scene().Destroy(Live()->gameObject());
      RunFrames(1);
    }
    return names;
  };
  auto count = [](const std::vector<std::string>& names, const std::string& name) {
    return std::count(names.begin(), names.end(), name);
  };
  const std::vector<std::string> whole = play({}, 5);
  // An entry is the first stage at which its layout may be drawn, so 5 is open at stage 5, while
  // the 6 used below is not.
  EXPECT_EQ(play({0, 0, 5}, 5), whole) << "open at exactly its stage";
  EXPECT_EQ(play({0, 0}, 5), whole) << "a short list leaves the rest open";

  const std::vector<std::string> early = play({0, 0, 6}, 5);
  EXPECT_EQ(count(early, "C"), 0);
  EXPECT_GT(count(early, "A"), 15);
  EXPECT_GT(count(early, "B"), 15);
  // With B alone open at stage 39, every one of the 60 spawns has to be B.
  EXPECT_EQ(count(play({40, 0, 40}, 39), "B"), 60);
  EXPECT_EQ(log().ErrorCount(), 0);

  LoadField({Grid("A", 4)});
  sets->_setsOpenFrom = {1};
  stage->SetCount(0);
  sets->StartSpawn();
  EXPECT_FALSE(Live());
  EXPECT_EQ(log().ErrorCount(), 1) << "none open is the error of no layouts";
}

TEST_F(SetsTest, BonusLayoutsOpenByStageAndNewOnesAreShownFirst) {
  LoadField({Grid("Normal", 4)},
            {Grid("Bonus0", 4), Grid("Bonus1", 4), Grid("Late0", 4), Grid("Late1", 4)});
  // The first two are open from the start and the Late pair from stage 50. The loop visits
  // multiples of ten, so each of its ten spawns asks for a bonus layout.
  bonusSets->_bonusSetsOpenFrom = {0, 0, 50, 50};
  sets->StartSpawn();
  std::vector<std::string> spawned;
  for (int s = 10; s <= 100; s += 10) {
    stage->SetCount(s);
    sets->SpawnSet();
    spawned.push_back(Live()->gameObject().name());
  }
  // Before stage 50 only the first two play, each once before either again; the last open
  // one is then not drawn again, as for the whole list.
  EXPECT_THAT(std::vector<std::string>(spawned.begin(), spawned.begin() + 4),
              ElementsAre("Bonus0", "Bonus1", "Bonus0", "Bonus0"));
  // The layouts opened at 50 come next, unseen ones first.
  EXPECT_EQ(spawned[4], "Late0");
  EXPECT_EQ(spawned[5], "Late1");
  // With all four seen and open, the last one is left out of the draw again.
  for (std::size_t i = 6; i < spawned.size(); ++i) EXPECT_NE(spawned[i], "Late1");
  EXPECT_EQ(engine.saves().LoadBoolArray("BonusSetsList"),
            (std::vector<bool>{true, true, true, true}));
  EXPECT_EQ(bonusSets->GetNextSet(), &bonusSets->_bonusSets[0]) << "no stage: all open";
}

TEST_F(SetsTest, ABonusStageWithNoBonusLayoutOpenIsAnError) {
  LoadField({Grid("Normal", 4)}, {Grid("Late", 4)});
  bonusSets->_bonusSetsOpenFrom = {20};
  stage->SetCount(10);
  sets->StartSpawn();
  // A bonus stage doesn't fall back to a normal layout: nothing is spawned, and the record below
  // stays unmarked.
  EXPECT_FALSE(Live());
  EXPECT_EQ(log().ErrorCount(), 1);
  EXPECT_EQ(engine.saves().LoadBoolArray("BonusSetsList"), (std::vector<bool>{false}));
}

TEST_F(SetsTest, TheLastColourSetIsDrawnOnlyWhenItIsTheOnlyOne) {
  struct Case {
    std::vector<ColorsSet*> colors;
    ColorsSet* always;
  };
  // With {red, blue} the last is left out and red comes every time; with {blue} the same rule
  // would leave nothing, so blue is used.
  for (const Case& c : std::vector<Case>{{{red, blue}, red}, {{blue}, blue}}) {
    LoadField({Grid("Normal", 4)}, {}, c.colors);
    sets->_activated = true;
    for (int i = 0; i < 30; ++i) {
      sets->SpawnSet();
      ASSERT_EQ(Live()->_colorsSet, c.always);
    }
  }
}

TEST_F(SetsTest, EveryTenthStageSpawnsABonusLayoutUnseenOnesFirst) {
  LoadField({Grid("Normal", 4)}, {Grid("Bonus0", 4), Grid("Bonus1", 4), Grid("Bonus2", 4)});
  sets->StartSpawn();
  std::vector<std::string> spawned = {Live()->gameObject().name()};
  for (int s : {10, 20, 30, 31}) {
    stage->SetCount(s);
    sets->SpawnSet();
    spawned.push_back(Live()->gameObject().name());
  }
  // Stage 0 plays a normal layout although 0 is a multiple of ten.
  EXPECT_EQ(spawned[0], "Normal");
  EXPECT_EQ(spawned[4], "Normal");
  // Among several unseen layouts the last unseen one is not drawn, so the last of the list
  // comes third; the first two are the other two, in either order.
  EXPECT_NE(spawned[1], "Bonus2");
  EXPECT_NE(spawned[1], spawned[2]);
  EXPECT_NE(spawned[2], "Bonus2");
  EXPECT_EQ(spawned[3], "Bonus2");
  EXPECT_EQ(engine.saves().LoadBoolArray("BonusSetsList"), (std::vector<bool>{true, true, true}));
  // The last spawn was at stage 31, so its four blocks share the health for that stage.
  EXPECT_FLOAT_EQ(Blocks(Live())[0]->Health()->_maxHealth, health->GetHealth(31, 4) / 4 * 2);
}

TEST_F(SetsTest, OnceAllAreSeenTheLastBonusLayoutIsNotDrawnAgain) {
  LoadField({Grid("Normal", 4)}, {Grid("Bonus0", 4), Grid("Bonus1", 4), Grid("Bonus2", 4)});
  std::map<const Prefab*, int> seen;
  // Three calls go through the three unseen layouts once each, which brings the controller to the
  // state where all are seen. Layouts are told apart by their address in the configured list.
  for (int i = 0; i < 3; ++i) seen[bonusSets->GetNextSet()]++;
  ASSERT_EQ(seen.size(), 3u);
  seen.clear();
  for (int i = 0; i < 200; ++i) seen[bonusSets->GetNextSet()]++;
  EXPECT_EQ(seen.count(&bonusSets->_bonusSets[2]), 0u);
  // The draw now runs over the first two, about 100 times each in 200 calls.
  EXPECT_GT(seen[&bonusSets->_bonusSets[0]], 50);
  EXPECT_GT(seen[&bonusSets->_bonusSets[1]], 50);
}

TEST_F(SetsTest, ASingleBonusLayoutIsAlwaysTheOne) {
  LoadField({Grid("Normal", 4)}, {Grid("Only", 4)});
  // Leaving out the last layout doesn't apply when it is the only one; it can be played again and
  // again.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(bonusSets->GetNextSet(), &bonusSets->_bonusSets[0]);
  EXPECT_EQ(engine.saves().LoadBoolArray("BonusSetsList"), (std::vector<bool>{true}));
}

// In the record, true at a position marks that layout as played. With two layouts the next choice
// is certain: if both are unplayed the last is left out, giving 0, and otherwise the single
// unplayed one is taken.
TEST_F(SetsTest, TheBonusRecordIsLoadedPositionByPosition) {
  struct Case {
    const char* what;
    std::optional<std::vector<bool>> saved;
    std::vector<bool> isOpen;
    int next;
    std::vector<bool> savedAfter;
  };
  const std::vector<Case> cases = {
      {"first start", std::nullopt, {false, false}, 0, {true, false}},
      {"shorter record", std::vector<bool>{true}, {true, false}, 1, {true, true}},
      // Entries beyond the configured layouts are kept in the record but never played.
      {"longer record",
       std::vector<bool>{false, true, true, false, true},
       {false, true},
       0,
       {true, true, true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The record is read while the field loads, so it has to be cleared or written before
    // LoadField. Deleting it also keeps one case from leaking into the next.
    engine.saves().Delete("BonusSetsList");
    if (c.saved) engine.saves().Save("BonusSetsList", *c.saved);
    LoadField({Grid("Normal", 4)}, {Grid("Bonus0", 4), Grid("Bonus1", 4)});
    EXPECT_EQ(bonusSets->_isOpen, c.isOpen);
    if (!c.saved) {  // a first start writes the all-false record at once
      EXPECT_EQ(engine.saves().LoadBoolArray("BonusSetsList"), c.isOpen);
    }
    EXPECT_EQ(bonusSets->GetNextSet(), &bonusSets->_bonusSets[static_cast<std::size_t>(c.next)]);
    EXPECT_EQ(engine.saves().LoadBoolArray("BonusSetsList"), c.savedAfter);
  }
}

TEST_F(SetsTest, WithSavingOffTheRecordStartsAllFalseAndIsNeverWritten) {
  engine.saves().Save("BonusSetsList", std::vector<bool>{true, true});
  // Built without LoadField, which would switch saving on.
  engine.RegisterScene("Off", [this](Scene& s) {
    bonusSets = &s.CreateObject("Field").AddComponent<BonusSetsController>();
    bonusSets->_bonusSets = {MakeLayout(Grid("Bonus0", 4)), MakeLayout(Grid("Bonus1", 4))};
  });
  engine.LoadScene("Off");
  EXPECT_EQ(bonusSets->_isOpen, (std::vector<bool>{false, false}));
  bonusSets->GetNextSet();
  // The call marked a layout in memory. Had it been written, the record would now hold a false, so
  // an unchanged pair of trues shows that nothing was saved.
  EXPECT_EQ(engine.saves().LoadBoolArray("BonusSetsList"), (std::vector<bool>{true, true}));
}

TEST_F(SetsTest, StopSpawnRemovesTheSetUntilStartSpawn) {
  LoadField({Grid("Normal", 4)});
  sets->StartSpawn();
  const Ref<Set> first = Live();
  sets->StopSpawn();
  EXPECT_EQ(Live(), nullptr);
  // After StopSpawn a direct SpawnSet has no effect; StartSpawn is needed to switch spawning back
  // on.
  sets->SpawnSet();
  EXPECT_EQ(Live(), nullptr);
  RunFrames(1);
  EXPECT_FALSE(first.alive());
  EXPECT_EQ(scene().Find("Normal"), nullptr);

  stage->SetCount(4);
  events.clear();
  sets->StartSpawn();
  ASSERT_NE(Live(), nullptr);
  EXPECT_THAT(events, ElementsAre("colors red", "start stage 4", "free pos"));
}

TEST_F(SetsTest, ATemplateWithoutASetStopsTheSpawn) {
  LoadField({LayoutDef{"Loose", {{0, 0}}, {{0, 1}}, false}});
  sets->StartSpawn();
  EXPECT_TRUE(log().ContainsError("Need Set component"));
  EXPECT_EQ(Live(), nullptr);
  // The spawn gives up before any callback runs, so neither colours nor a stage start are
  // announced.
  EXPECT_TRUE(events.empty());
  EXPECT_NE(scene().Find("Loose"), nullptr);  // the copy stays
}

TEST_F(SetsTest, AFreePositionAtZeroIsAnErrorAndMovesNoBall) {
  LoadField({LayoutDef{"Centred", {{1, 1}}, {{0, 0}}}});
  // With the field at the origin the start point falls on exactly (0, 0, 0), the value that
  // GetFreePos also returns when there is no position. It is therefore refused, though the set
  // itself stays.
  scene().Find("Field")->transform().SetLocalPosition({0, 0, 0});
  sets->StartSpawn();
  EXPECT_TRUE(log().ContainsError("Need free position"));
  EXPECT_NE(Live(), nullptr);
  EXPECT_EQ(sets->GetFreePos(), glm::vec3(0.0f));
  EXPECT_TRUE(freePositions.empty());
}

TEST_F(SetsTest, MissingLayoutListsAreErrorsNotCrashes) {
  LoadField({});
  sets->StartSpawn();
  EXPECT_TRUE(log().ContainsError("Need sets"));
  stage->SetCount(10);
  // StartSpawn failed to make a set but left spawning switched on, so this call gets as far as
  // looking for bonus layouts.
  sets->SpawnSet();
  EXPECT_TRUE(log().ContainsError("Need bonus sets"));
  EXPECT_EQ(Live(), nullptr);
}

TEST_F(SetsTest, WidthByScreenFitsTheSetToTheVisibleWidth) {
  // A camera of half-height 5 shows 10 units of height and 10 * 720 / 1280 = 5.625 of width. The
  // fit takes the full width and 0.8 of the height, which is 8.
  engine.input().screen().SetSize(720, 1280);
  WidthByScreen* fit = nullptr;
  LoadField({Grid("Normal", 4)});
  GameObject& cam = scene().CreateObject("Camera");
  auto& camera = cam.AddComponent<Camera>();
  camera.orthographicSize = 5;
  fit = &cam.AddComponent<WidthByScreen>();
  fit->_camera = &camera;
  fit->_partOfHeightScreen = 0.8f;
  sets->onSpawnSet.Add<&WidthByScreen::UpdateWidth>(fit);
  sets->StartSpawn();  // before the fitter's first frame
  // The fitted size replaces x and y, so the sign left by mirroring is gone, while z keeps the
  // template's 2.
  EXPECT_EQ(Live()->transform().localScale(), glm::vec3(5.625f, 8.0f, 2.0f));
  RunFrames(1);
  EXPECT_FLOAT_EQ(fit->_width, 5.625f);
  EXPECT_FLOAT_EQ(fit->_height, 8.0f);
}

}  // namespace
}  // namespace brickfield
