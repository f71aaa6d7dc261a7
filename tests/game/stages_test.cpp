/*
 * Checks the stage counter, its milestones and the stage bar against real spawned sets. LoadField
 * wires a spawner to Stages and to a StageUI; breaking the live set then drives removed blocks
 * through Stages to the counter, the next spawn, the label and the bar. The counter, the fraction
 * and the milestone flags are engine assets shared by all of these parts. Saved preferences must
 * be set before LoadField, which loads them. A second, smaller fixture tests the bar's colours
 * with no spawner at all.
 */
#include "game/stages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/data_variables.h"
#include "framework/health.h"
#include "framework/value_assets.h"
#include "game/play_field.h"
#include "game/sets.h"
#include "game/stage_health.h"
#include "platform/physics.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The play field of a run: a spawner whose sets are `blocks` blocks each, wired to Stages
// as configuration wires them, and the stage bar.
class StagesTest : public testing::EngineTest {
 protected:
  StagesTest() {
    Assets& assets = engine.assets();
    stage = &assets.Create<IntData>("stage");
    // Must be switched on before a scene loads, or the saved stage would be neither read nor
    // written.
    stage->_saveActivated = stage->_loadActivated = true;
    percent = &assets.Create<FloatWithEvent>("stagePercent");
    type = &assets.Create<SetType>("plain");
    // Kept in this order because LoadField hands the flags to Stages by index.
    const char* names[] = {"level1", "level5", "level10", "level20", "level50", "level100"};
    for (const char* n : names) flags.push_back(&assets.Create<BoolData>(n));
  }

  // A row of blocks one unit apart at y = 3. The field is at the origin, so the height keeps the
  // start point away from (0, 0, 0), which the spawner would refuse as a free position.
  Prefab Layout(int blocks) {
    return [this, blocks](Scene& s) -> GameObject& {
      GameObject& root = s.CreateObject("Layout");
      Set& set = root.AddComponent<Set>();
      set._setType = type;
      set._stagePercent = percent;
      for (int i = 0; i < blocks; ++i) {
        GameObject& o = s.CreateObject("Block" + std::to_string(i), &root.transform());
        o.transform().SetLocalPosition({static_cast<float>(i), 3, 0});
        o.AddComponent<Health>()._active = true;
        o.AddComponent<PolygonCollider2D>(std::vector<glm::vec2>{
            {-0.45f, -0.45f}, {0.45f, -0.45f}, {0.45f, 0.45f}, {-0.45f, 0.45f}});
        Area& area = o.AddComponent<Area>();
        area.Link();
        set._areas.push_back(&area);
      }
      GameObject& start = s.CreateObject("Start", &root.transform());
      // On the first block, or clear of every block.
      start.transform().SetLocalPosition({0, startOnFirstBlock ? 3.0f : 6.0f, 0});
      set._startPoints.push_back(&start.transform());
      return root;
    };
  }

  // The bar before the field, or after it as the idle scene builds them (the counter is
  // then loaded before the bar listens).
  void LoadField(int blocks, bool barLast = false) {
    LoadScene([this, blocks, barLast](Scene& s) {
      auto buildBar = [&] {
        GameObject& ui = s.CreateObject("StageBar");
        ui.AddComponent<RectTransform>();
        bar = &ui.AddComponent<Image>();
        label = &s.CreateObject("StageLabel", &ui.transform()).AddComponent<Text>();
        stageUI = &ui.AddComponent<StageUI>();
        stageUI->_stage = stage;
        stageUI->_percent = percent;
        stageUI->_stageT = label;
      };
      if (!barLast) buildBar();

      GameObject& field = s.CreateObject("Field");
      healthSet = &field.AddComponent<HealthSet>();
      stages = &field.AddComponent<Stages>();
      stages->_stage = stage;
      stages->_level1 = flags[0];
      stages->_level5 = flags[1];
      stages->_level10 = flags[2];
      stages->_level20 = flags[3];
      stages->_level50 = flags[4];
      stages->_level100 = flags[5];
      stages->onChangeState.Add([this](float f) { states.push_back(f); });
      stages->onChangeStage.Add([this](int n) { stageEvents.push_back(n); });
      sets = &field.AddComponent<Sets>();
      sets->_healthSet = healthSet;
      sets->_stage = stage;
      sets->_sets = {Layout(blocks)};
      bonus = &field.AddComponent<BonusSetsController>();
      // Bonus stages get a layout of the same size, so a test can pass through stage 10 without
      // its block counts changing.
      bonus->_bonusSets = {Layout(blocks)};
      sets->_bonusSetsC = bonus;
      // Records the counter as each new set is announced, which shows whether the stage had
      // advanced by then.
      sets->onSpawnSet.Add([this](Set*) { stagesSeenBySpawn.push_back(stage->Count()); });
      sets->onSpawnSet.Add<&Stages::StartStage>(stages);
      if (barLast) buildBar();
    });
  }

  Set& LiveSet() { return *sets->_curSet.get(); }

  // Breaks every block of the live set, as hits that empty their health would.
  void BreakLiveSet() {
    // The pointers are gathered first, because breaking the last block spawns the next set and
    // LiveSet would then return that one.
    std::vector<Area*> blocks;
    for (const Ref<Area>& a : LiveSet()._areas) blocks.push_back(a.get());
    for (Area* a : blocks) a->Health()->Damage(1e30f);
  }

  IntData* stage;
  FloatWithEvent* percent;
  SetType* type;
  std::vector<BoolData*> flags;
  HealthSet* healthSet = nullptr;
  Stages* stages = nullptr;
  Sets* sets = nullptr;
  BonusSetsController* bonus = nullptr;
  bool startOnFirstBlock = false;
  StageUI* stageUI = nullptr;
  Image* bar = nullptr;
  Text* label = nullptr;
  std::vector<float> states;
  std::vector<int> stageEvents;
  std::vector<int> stagesSeenBySpawn;
};

TEST_F(StagesTest, ASetOfEightReportsEachEighthAndAdvancesBeforeTheNextSpawn) {
  LoadField(8);
  // The first frame reports the stage and an empty bar.
  EXPECT_THAT(stageEvents, ElementsAre(0));
  EXPECT_THAT(states, ElementsAre(0.0f));
  // Drops the report made while loading, so that the list below starts with the spawn.
  states.clear();

  sets->StartSpawn();
  Set* first = &LiveSet();
  BreakLiveSet();

  // The leading 0 is the start of the stage, each block then adds 1/8 up to 1, and the final 0
  // comes from the next set, which is spawned before the last hit returns.
  EXPECT_THAT(states, ElementsAreArray<float>(
                          {0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1, 0}));
  EXPECT_EQ(stage->Count(), 1);
  EXPECT_EQ(engine.prefs().GetInt("stage"), 1);
  EXPECT_THAT(stageEvents, ElementsAre(0, 1));
  // The next set was spawned in the same call chain and already read the new count.
  EXPECT_THAT(stagesSeenBySpawn, ElementsAre(0, 1));
  EXPECT_NE(&LiveSet(), first);
  EXPECT_EQ(stages->_allCount, 8);
  // The counts already belong to the second set: eight blocks, none broken.
  EXPECT_EQ(stages->_destroyedCount, 0);
}

TEST_F(StagesTest, TheNewStageIsAnnouncedOnceTheCounterHoldsIt) {
  LoadField(2);
  std::vector<int> counterAtEvent;
  // Added after loading, so it misses the first report of stage 0. That is why this list has two
  // entries and stageEvents three.
  stages->onChangeStage.Add(
      [this, &counterAtEvent](int) { counterAtEvent.push_back(stage->Count()); });
  sets->StartSpawn();
  BreakLiveSet();
  BreakLiveSet();
  EXPECT_THAT(stageEvents, ElementsAre(0, 1, 2));
  EXPECT_THAT(counterAtEvent, ElementsAre(1, 2));
}

TEST_F(StagesTest, ABlockClearedFromTheStartPointCountsAsRemoved) {
  startOnFirstBlock = true;
  LoadField(3);
  states.clear();
  sets->StartSpawn();
  // The stage starts with all three blocks counted, and the one under the start point is then
  // reported as broken, giving 1/3 before any hit.
  EXPECT_THAT(states, ElementsAre(0.0f, 1.0f / 3));
  EXPECT_EQ(stages->_allCount, 3);
  EXPECT_EQ(stages->_destroyedCount, 1);
}

// The stage is the counter's value while the set is played, counted from 0, so the number in the
// event is one higher: finishing stage 4 completes level 5.
struct MilestoneCase {
  int stage;
  const char* event;  // null: no milestone
};

TEST_F(StagesTest, MilestonesAreLoggedOnceAtTheirStageEnds) {
  // One block in each set means that a single break ends a stage.
  LoadField(1);
  sets->StartSpawn();
  const MilestoneCase cases[] = {
      {0, "complete_level_1"},
      {1, nullptr},
      {4, "complete_level_5"},
      {9, "complete_level_10"},
      {10, nullptr},
      {19, "complete_level_20"},
      {49, "complete_level_50"},
      {99, "complete_level_100"},
      {100, nullptr},
  };
  for (const MilestoneCase& c : cases) {
    SCOPED_TRACE(c.stage);
    analytics().events.clear();
    // Moves the counter while a set is already in play. The milestone is judged by the counter's
    // value when the set ends, not by the value it was spawned with.
    stage->SetCount(c.stage);
    BreakLiveSet();
    if (c.event)
      EXPECT_THAT(analytics().events, ElementsAre(c.event));
    else
      EXPECT_THAT(analytics().events, IsEmpty());
    EXPECT_EQ(stage->Count(), c.stage + 1);
  }
  for (BoolData* flag : flags) EXPECT_EQ(engine.prefs().GetInt(flag->name()), 1) << flag->name();

  // The counter set back (the flags stay): the same stage ends log nothing again.
  analytics().events.clear();
  // The flags alone hold the events back here, since the counter passes through the same values as
  // before.
  for (int s : {0, 4, 99}) {
    stage->SetCount(s);
    BreakLiveSet();
  }
  EXPECT_THAT(analytics().events, IsEmpty());
}

TEST_F(StagesTest, SavedCounterAndFlagsAreLoadedWhenEnabled) {
  engine.prefs().SetInt("stage", 41);
  engine.prefs().SetInt("level1", 1);
  LoadField(1);
  // The counter was loaded from the preferences, as was the one flag stored there; a flag with no
  // entry stays false.
  EXPECT_EQ(stage->Count(), 41);
  EXPECT_TRUE(flags[0]->Value());
  EXPECT_FALSE(flags[1]->Value());
  // The bar's label heard the load.
  EXPECT_EQ(label->text, "#41");
  EXPECT_THAT(stageEvents, ElementsAre(41));

  sets->StartSpawn();
  BreakLiveSet();
  EXPECT_EQ(label->text, "#42");
}

TEST_F(StagesTest, ABarMadeAfterTheCounterLoadedShowsTheLoadedStage) {
  // Built in steps: g++ 12 warns falsely (-Wrestrict) on "#" + std::to_string.
  auto labelOf = [](int stage) {
    std::string label = "#";
    label += std::to_string(stage);
    return label;
  };
  for (const int saved : {0, 10}) {
    SCOPED_TRACE(saved);
    engine.prefs().SetInt("stage", saved);
    LoadField(1, /*barLast=*/true);
    // Gives the late bar a frame in which to read the counter for itself, as the change that came
    // with loading happened before it was listening.
    RunFrames(1);
    EXPECT_EQ(label->text, labelOf(saved));
    sets->StartSpawn();
    BreakLiveSet();
    EXPECT_EQ(label->text, labelOf(saved + 1));
  }
}

TEST_F(StagesTest, BarFollowsTheSharedFractionAndGlides) {
  LoadField(8);
  // The two ends are applied at once, while a value in between becomes a target that the bar
  // glides to.
  stageUI->SetPercent(0);
  EXPECT_EQ(bar->fillAmount(), 0.0f);

  // At 60 frames a second and speed 10 every frame closes a sixth of the distance.
  stageUI->SetPercent(0.5f);
  EXPECT_EQ(bar->fillAmount(), 0.0f);
  RunFrames(1);
  // Each frame adds (target - fill) * 10 / 60. From 0 toward 0.5 that is 0.0833, and the second
  // frame adds a sixth of the remaining 0.4167 to reach about 0.1528.
  EXPECT_NEAR(bar->fillAmount(), 0.5f / 6, 1e-6);
  RunFrames(1);
  EXPECT_NEAR(bar->fillAmount(), 0.5f / 6 + (0.5f - 0.5f / 6) / 6, 1e-6);
  RunSeconds(3);
  EXPECT_NEAR(bar->fillAmount(), 0.5f, 1e-4);

  stageUI->SetPercent(1);
  EXPECT_EQ(bar->fillAmount(), 1.0f);

  // The live set writes the fraction; the bar takes it as its target.
  sets->StartSpawn();
  EXPECT_EQ(stageUI->_targetScale, 1.0f);  // InitAreas starts the fraction at 1
  LiveSet()._areas[0]->Health()->Damage(1e30f);
  // One block of eight is gone, so the fraction drops from its starting 1 to 1 - 7/8.
  EXPECT_EQ(stageUI->_targetScale, 0.125f);

  // SetState moves the target and leaves the gliding to later frames; SetEmpty and SetFull below
  // change the fill directly.
  stageUI->SetState(false);
  EXPECT_EQ(stageUI->_targetScale, 0.0f);
  stageUI->SetState(true);
  EXPECT_EQ(stageUI->_targetScale, 1.0f);
  stageUI->SetEmpty();
  EXPECT_EQ(bar->fillAmount(), 0.0f);
  stageUI->SetFull();
  EXPECT_EQ(bar->fillAmount(), 1.0f);
}

TEST_F(StagesTest, ALongFrameTakesTheBarToItsTargetAndNoFurther) {
  struct Case {
    float dt;
    float fill;  // after one frame from 0 toward 0.5
  };
  // Speed 10: from a tenth of a second on, one frame covers the whole distance.
  const Case cases[] = {{0.05f, 0.25f}, {0.1f, 0.5f}, {0.2f, 0.5f}, {0.3f, 0.5f}};
  LoadField(8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    dt = c.dt;
    // Jumps the fill back to 0, so that every case starts from the same place.
    stageUI->SetPercent(0);
    stageUI->SetPercent(0.5f);
    RunFrames(1);
    EXPECT_FLOAT_EQ(bar->fillAmount(), c.fill);
    // And back down from full: never below the target.
    stageUI->SetPercent(1);
    stageUI->SetPercent(0.5f);
    RunFrames(1);
    // The way down mirrors the way up: at 0.05 the bar falls from 1 to 0.75, which is 1 - 0.25.
    EXPECT_FLOAT_EQ(bar->fillAmount(), 1 - c.fill);
  }
}

TEST_F(StagesTest, DisabledBarNoLongerListens) {
  LoadField(8);
  stage->SetCount(3);
  EXPECT_EQ(label->text, "#3");
  stageUI->SetEnabled(false);
  stage->SetCount(4);
  // The label and the target have separate sources, so both are changed to show that the disabled
  // bar hears neither.
  percent->SetCount(0.75f);
  EXPECT_EQ(label->text, "#3");
  EXPECT_NE(stageUI->_targetScale, 0.75f);
}

class StageBarColourTest : public testing::EngineTest {
 protected:
  // Builds a bar with neither counter nor fraction assigned; the tests drive it through
  // SetPercent. Red and blue as end colours make the mix easy to read from the channels.
  StageUI& LoadBar(bool changeColor, bool startEmpty) {
    LoadScene([=, this](Scene& s) {
      GameObject& o = s.CreateObject("Bar");
      o.AddComponent<RectTransform>();
      bar = &o.AddComponent<Image>();
      StageUI& ui = o.AddComponent<StageUI>();
      ui._changeColor = changeColor;
      ui._startEmpty = startEmpty;
      ui._beginColor = Color{1, 0, 0, 1};
      ui._endColor = Color{0, 0, 1, 1};
    });
    return *scene().FindObjectOfType<StageUI>();
  }
  Image* bar = nullptr;
};

TEST_F(StageBarColourTest, TakesTheImageOfItsObjectAndStartsInTheBeginColour) {
  StageUI& ui = LoadBar(true, true);
  // No indicator was configured, so the bar took the Image on its own object.
  EXPECT_EQ(ui._indicator, bar);
  EXPECT_EQ(bar->fillAmount(), 0.0f);
  // An empty bar still begins in the begin colour, although target 0 gives the end colour once it
  // has been set and a frame has run.
  EXPECT_EQ(bar->color, (Color{1, 0, 0, 1}));
}

TEST_F(StageBarColourTest, ColourIsMidwayAtHalfTargetAndFollowsNewColourSets) {
  StageUI& ui = LoadBar(true, false);
  ui.SetPercent(0.5f);
  RunFrames(1);
  // The colour follows the target and not the fill: after one frame it is already the exact
  // middle, while the bar itself is still gliding.
  EXPECT_EQ(bar->color, (Color{0.5f, 0, 0.5f, 1}));
  ui.SetPercent(0);
  RunFrames(1);
  EXPECT_EQ(bar->color, (Color{0, 0, 1, 1}));  // the end colour at target 0

  ColorsSet& greens = engine.assets().Create<ColorsSet>("greens");
  // The first entry becomes the begin colour and the last the end colour. Halfway, green is (1 +
  // 0.2) / 2 = 0.6; the white in the middle isn't used, or red and blue would rise above 0.
  greens._colors = {Color{0, 1, 0, 1}, Color{1, 1, 1, 1}, Color{0, 0.2f, 0, 1}};
  ui.SetColors(&greens);
  EXPECT_EQ(ui._colorsSet, &greens);
  ui.SetPercent(0.5f);
  RunFrames(1);
  EXPECT_NEAR(bar->color.r, 0.0f, 1e-6);
  EXPECT_NEAR(bar->color.g, 0.6f, 1e-6);
  EXPECT_NEAR(bar->color.b, 0.0f, 1e-6);

  // An empty colour set is stored but changes no colour.
  ColorsSet& none = engine.assets().Create<ColorsSet>("none");
  ui.SetColors(&none);
  RunFrames(1);
  // Still 0.6, because the begin and end colours taken from the previous set stay in use.
  EXPECT_NEAR(bar->color.g, 0.6f, 1e-6);
}

TEST_F(StageBarColourTest, WithoutColourChangeTheColourIsLeftAlone) {
  StageUI& ui = LoadBar(false, false);
  bar->color = Color::gray;
  ui.SetPercent(0.5f);
  RunFrames(5);
  EXPECT_EQ(bar->color, Color::gray);
  EXPECT_LT(bar->fillAmount(), 1.0f);  // it glided all the same
  // The bar starts full and keeps 5/6 of the remaining distance each frame, so after five frames
  // it stands near 0.5 + 0.5 * 0.402 = 0.70.
  EXPECT_GT(bar->fillAmount(), 0.5f);
}

}  // namespace
}  // namespace brickfield
