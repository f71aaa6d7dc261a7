/*
 * Exercises two analytics sinks. The recording one is driven by hand: a dependency check is queued
 * and reports back only from a later Poll, and events are tallied by name. The file one writes
 * into a temporary directory, and its lines are read back and parsed as JSON, while a capturing
 * log shows whether it reported an error.
 */
#include "platform/analytics.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/log.h"
#include "support/files.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;
using Status = AnalyticsSink::Status;

// A check completes on the second Poll after it was started. The one started before poll 1 reports
// at poll 2, the one started after poll 1 at poll 3, and poll 4 adds nothing.
TEST(AnalyticsSinkTest, DependencyCheckCompletesOnALaterFrame) {
  RecordingAnalytics sink;
  std::vector<std::string> done;
  auto check = [&](std::string name) {
    // The name is captured by value because the lambda runs after check has returned and its
    // parameter is gone.
    sink.CheckDependencies([&done, name](Status s) {
      EXPECT_EQ(s, Status::Available);
      done.push_back(name);
    });
  };
  check("before poll 1");
  sink.Poll();
  check("after poll 1");
  EXPECT_TRUE(done.empty()) << "never in the frame that started it";
  sink.Poll();
  EXPECT_EQ(done, std::vector<std::string>{"before poll 1"});
  sink.Poll();
  EXPECT_EQ(done, (std::vector<std::string>{"before poll 1", "after poll 1"}));
  sink.Poll();
  EXPECT_EQ(done.size(), 2u) << "each check completes once";
}

// The outer completion runs in poll 2 and starts the inner check there. That poll does not count
// for the inner one: poll 3 leaves it waiting and poll 4 completes it.
TEST(AnalyticsSinkTest, CheckStartedFromACompletionWaitsForLaterPolls) {
  RecordingAnalytics sink;
  int outer = 0, inner = 0;
  sink.CheckDependencies([&](Status) {
    ++outer;
    sink.CheckDependencies([&](Status) { ++inner; });
  });
  sink.Poll();
  sink.Poll();
  EXPECT_EQ(outer, 1);
  EXPECT_EQ(inner, 0);
  sink.Poll();
  EXPECT_EQ(inner, 0);
  sink.Poll();
  EXPECT_EQ(inner, 1);
}

TEST(AnalyticsSinkTest, RecordingCountsEventsByName) {
  RecordingAnalytics sink;
  sink.LogEvent("buy_first_upgrade");
  sink.LogEvent("merge_1");
  sink.LogEvent("buy_first_upgrade");
  EXPECT_EQ(sink.Count("buy_first_upgrade"), 2);
  EXPECT_EQ(sink.Count("merge_1"), 1);
  EXPECT_EQ(sink.Count("merge_2"), 0);
}

class FileAnalyticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    log_.SetCapture(true);
  }
  std::vector<std::string> Lines(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  testing::TempDir temp_{"analytics"};
  fs::path dir_;
  Log log_;
};

TEST_F(FileAnalyticsTest, AppendsOneJsonLinePerEvent) {
  fs::path file = dir_ / "analytics.jsonl";
  // The temporary stream closes at the end of the statement, so this line is on disk before the
  // sink opens the file. It survives only if the sink appends instead of truncating.
  std::ofstream(file) << "{\"time\":1,\"event\":\"earlier run\"}\n";
  auto now = std::chrono::duration_cast<std::chrono::seconds>(
                 std::chrono::system_clock::now().time_since_epoch())
                 .count();
  {
    FileAnalytics sink(file, log_);
    sink.LogEvent("complete_level_5");
    // The quotes and the newline must be escaped in the output. A raw newline would split this
    // event in two and break the count of three lines.
    sink.LogEvent("odd \"name\"\n");
  }
  auto lines = Lines(file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "{\"time\":1,\"event\":\"earlier run\"}");
  EXPECT_EQ(lines[1].rfind("{\"time\":", 0), 0u) << lines[1];
  auto first = nlohmann::json::parse(lines[1]);
  EXPECT_EQ(first["event"], "complete_level_5");
  ASSERT_TRUE(first["time"].is_number());
  EXPECT_NEAR(first["time"].get<double>(), static_cast<double>(now), 5.0);
  EXPECT_EQ(nlohmann::json::parse(lines[2])["event"], "odd \"name\"\n");
  EXPECT_EQ(log_.ErrorCount(), 0);
}

TEST_F(FileAnalyticsTest, UnopenableFileGivesOneErrorAndDropsEvents) {
  // A regular file stands where the path needs a directory, so opening fails whatever the
  // permissions are.
  std::ofstream(dir_ / "file") << "x";
  fs::path file = dir_ / "file" / "analytics.jsonl";
  FileAnalytics sink(file, log_);
  EXPECT_EQ(log_.ErrorCount(), 1);
  EXPECT_TRUE(log_.ContainsError(file.string()));
  sink.LogEvent("merge_1");
  sink.LogEvent("merge_2");
  EXPECT_EQ(log_.ErrorCount(), 1);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace brickfield
