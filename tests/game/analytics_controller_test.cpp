/*
 * Checks two things: that a milestone event is logged once per flag, and that the analytics
 * service becomes ready through the controller. LogEventOnce gets a scene, a BoolData flag and an
 * event name; the tests compare its result with the recorded events and the stored preference.
 * Controller tests load a scene with one AnalyticsController and then run frames, because its
 * dependency check completes after the load. The failure test builds its own Engine, since it has
 * to supply a different analytics service.
 */
#include "game/analytics_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/data_variables.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

namespace ev = analytics_events;

class AnalyticsControllerTest : public testing::EngineTest {
 protected:
  // LoadData takes the value from the preference stored under the flag's name, so a test that
  // wants a flag already set must write the preference before calling this.
  BoolData& Flag(std::string name) {
    BoolData& flag = engine.assets().Create<BoolData>(std::move(name));
    flag.LoadData();
    return flag;
  }
  AnalyticsController& LoadController() {
    LoadScene([](Scene& s) { s.CreateObject("Analytics").AddComponent<AnalyticsController>(); });
    return *scene().FindObjectOfType<AnalyticsController>();
  }
};

TEST_F(AnalyticsControllerTest, EveryMilestoneIsLoggedOncePerFlag) {
  // The scene is empty on purpose: LogEventOnce works without an AnalyticsController in it.
  LoadScene([](Scene&) {});
  // Each caller's flag and event; the first ball and the first shop upgrade share a name.
  const std::vector<std::pair<std::string, std::string_view>> table = {
      {"merge1", ev::kMerge1},
      {"merge2", ev::kMerge2},
      {"merge3", ev::kMerge3},
      {"merge4", ev::kMerge4},
      {"firstBall", ev::kBuyFirstUpgrade},
      {"firstUpgrade", ev::kBuyFirstUpgrade},
      {"firstPrestige", ev::kFirstPrestige},
      {"level1", ev::kCompleteLevel1},
      {"level5", ev::kCompleteLevel5},
      {"level10", ev::kCompleteLevel10},
      {"level20", ev::kCompleteLevel20},
      {"level50", ev::kCompleteLevel50},
      {"level100", ev::kCompleteLevel100},
  };
  std::vector<BoolData*> flags;
  for (const auto& [flagName, event] : table) flags.push_back(&Flag(flagName));
  // Round 0 must log and return true, round 1 must log nothing and return false, so `round == 0`
  // is the expected result in both.
  for (int round = 0; round < 2; ++round)
    for (std::size_t i = 0; i < table.size(); ++i)
      EXPECT_EQ(LogEventOnce(scene(), *flags[i], table[i].second), round == 0) << table[i].first;

  for (const char* name : {"merge_1", "merge_2", "merge_3", "merge_4", "first_prestige",
                           "complete_level_1", "complete_level_5", "complete_level_10",
                           "complete_level_20", "complete_level_50", "complete_level_100"})
    EXPECT_EQ(analytics().Count(name), 1) << name;
  // Two flags lead to this name, and each logs it once. With the 11 names counted above that makes
  // 13 events, one per table row.
  EXPECT_EQ(analytics().Count("buy_first_upgrade"), 2);
  EXPECT_EQ(analytics().events.size(), table.size());
  for (BoolData* flag : flags) EXPECT_EQ(engine.prefs().GetInt(flag->name()), 1) << flag->name();
}

TEST_F(AnalyticsControllerTest, AFlagThatIsAlreadySetLogsNothing) {
  LoadScene([](Scene&) {});
  engine.prefs().SetInt("level5", 1);  // reported in an earlier run of this installation
  BoolData& level5 = Flag("level5");
  EXPECT_FALSE(LogEventOnce(scene(), level5, ev::kCompleteLevel5));
  EXPECT_TRUE(analytics().events.empty());
  EXPECT_TRUE(level5.Value());

  // Clearing the preference store makes it a new installation.
  engine.prefs().DeleteAll();
  // Reads the flag again from the emptied store, which turns it back to false.
  level5.LoadData();
  EXPECT_TRUE(LogEventOnce(scene(), level5, ev::kCompleteLevel5));
  EXPECT_EQ(analytics().Count("complete_level_5"), 1);
}

TEST_F(AnalyticsControllerTest, EventIsLoggedBeforeTheFlagIsSet) {
  LoadScene([](Scene&) {});
  BoolData& flag = Flag("firstBall");
  // 99 is a count this test cannot reach, so the check also fails if the callback never runs.
  std::size_t loggedWhenSet = 99;
  flag.onChanged.Add([&](bool) { loggedWhenSet = analytics().events.size(); });
  LogEventOnce(scene(), flag, ev::kBuyFirstUpgrade);
  EXPECT_EQ(loggedWhenSet, 1u);
}

TEST_F(AnalyticsControllerTest, MilestoneLookups) {
  EXPECT_EQ(ev::MergeEvent(1), "merge_1");
  EXPECT_EQ(ev::MergeEvent(4), "merge_4");
  // Both neighbours of the range 1 to 4 give an empty name.
  EXPECT_TRUE(ev::MergeEvent(5).empty());
  EXPECT_TRUE(ev::MergeEvent(0).empty());
  std::vector<int> stages;
  for (const auto& m : ev::kStageMilestones) stages.push_back(m.stage);
  // Stages count from zero: stage 4 belongs to complete_level_5 and stage 99 to
  // complete_level_100. The order matters too, as the entries are read by index below.
  EXPECT_EQ(stages, (std::vector<int>{0, 4, 9, 19, 49, 99}));
  EXPECT_EQ(ev::kStageMilestones[1].event, "complete_level_5");
  EXPECT_EQ(ev::kStageMilestones[5].event, "complete_level_100");
}

TEST_F(AnalyticsControllerTest, ServiceIsReadyOnALaterFrame) {
  AnalyticsController& controller = LoadController();
  EXPECT_FALSE(controller._init);
  EXPECT_EQ(controller._analyticsApp, nullptr);
  RunFrames(3);
  EXPECT_TRUE(controller._init);
  EXPECT_EQ(controller._analyticsApp, &engine.analytics());
  EXPECT_EQ(log().ErrorCount(), 0);
}

TEST_F(AnalyticsControllerTest, ACheckCompletingAfterTheSceneIsGoneIsIgnored) {
  LoadController();
  // No frame has run yet, so the first controller's check is still pending when the reload is
  // requested.
  engine.ReloadScene();
  RunFrames(1);  // the first controller is destroyed before its check completes
  AnalyticsController& second = *scene().FindObjectOfType<AnalyticsController>();
  RunFrames(3);
  EXPECT_TRUE(second._init);
  EXPECT_EQ(log().ErrorCount(), 0);
}

// A service whose dependencies are missing.
class UnavailableAnalytics : public RecordingAnalytics {
 public:
  void CheckDependencies(std::function<void(Status)> done) override {
    // Only the status is replaced; the base class still decides when the check completes. `done`
    // is captured by copy because it may be called after this function has returned.
    AnalyticsSink::CheckDependencies([done](Status) { done(Status::Unavailable); });
  }
};

TEST(AnalyticsControllerFailureTest, UnavailableServiceLogsAnErrorAndEventsStillGo) {
  Engine engine(
      EngineConfig{.analytics = std::make_unique<UnavailableAnalytics>(), .captureLog = true});
  engine.RegisterScene(
      "Test", [](Scene& s) { s.CreateObject("Analytics").AddComponent<AnalyticsController>(); });
  Scene& scene = engine.LoadScene("Test");
  engine.RunFrames(3);
  auto& controller = *scene.FindObjectOfType<AnalyticsController>();
  EXPECT_FALSE(controller._init);
  EXPECT_EQ(controller._analyticsApp, nullptr);
  EXPECT_TRUE(engine.log().ContainsError("analytics dependencies"));
  EXPECT_TRUE(engine.log().ContainsError("Unavailable"));

  // The controller is not initialised at this point, yet the event is recorded: LogEventOnce does
  // not wait for `_init`.
  BoolData& flag = engine.assets().Create<BoolData>("firstPrestige");
  EXPECT_TRUE(LogEventOnce(scene, flag, ev::kFirstPrestige));
  EXPECT_EQ(static_cast<RecordingAnalytics&>(engine.analytics()).Count("first_prestige"), 1);
}

}  // namespace
}  // namespace brickfield
