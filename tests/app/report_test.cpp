// The balance report: its axes, the picture it writes, and the recorder that feeds it from
// a headless run.

#include "app/report.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "app/headless.h"
#include "app/idle_session.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "platform/engine.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;

// Tests the report from its arithmetic up to the finished file: axis steps and labels, the picture
// drawn from an invented timeline, and timelines recorded while the bot plays. The invented hour
// has known milestone times, so the pixel test can calculate the columns where marks must stand.
// Live sessions feed a recorder through the callback of Run. Scratch paths include the process id,
// which keeps test processes running side by side apart, and tests that write files remove them at
// the end.
fs::path Scratch(const std::string& name) {
  return fs::temp_directory_path() /
         ("brickfield_report_" + name + "_" + std::to_string(::getpid()));
}

// The raw step is rounded up to the next nice one: 36000 over 10 ticks is 3600, which becomes
// 5000, and 7 over 1 becomes 10. A range that is zero, negative or not a number gives 1.
TEST(ReportAxes, NiceStepsAreOneTwoOrFiveTimesAPowerOfTen) {
  struct Case {
    double range;
    int ticks;
    double step;
  } cases[] = {{10, 5, 2},        {1, 5, 0.2}, {10, 10, 1},
               {36000, 10, 5000}, {7, 1, 10},  {0.3, 3, 0.1},
               {0, 5, 1},         {-4, 5, 1},  {std::numeric_limits<double>::quiet_NaN(), 5, 1}};
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(report_axes::NiceStep(c.range, c.ticks), c.step)
        << c.range << " in " << c.ticks;
}

// A plain logarithm would give minus infinity for 0 and no number for negative money, neither of
// which can be placed on an axis.
TEST(ReportAxes, MoneyExponentIsZeroForAnythingBelowOneOrNotFinite) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float money;
    double exponent;
  } cases[] = {{0, 0},  {0.5f, 0}, {1, 0},    {1000, 3},
               {-5, 0}, {inf, 0},  {-inf, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases)
    EXPECT_NEAR(report_axes::MoneyExponent(c.money), c.exponent, 1e-6) << c.money;
}

// Suffixes run up to 100Qn at the 20th power. From the 21st on, and below zero, the label switches
// to exponent form, where a negative power keeps its own sign after the plus.
TEST(ReportAxes, PowerOfTenLabels) {
  struct Case {
    int power;
    const char* label;
  } cases[] = {{0, "1"},   {1, "10"},   {2, "100"},    {3, "1K"},     {6, "1M"},    {9, "1B"},
               {12, "1T"}, {15, "1Qd"}, {20, "100Qn"}, {21, "1E+21"}, {-1, "1E+-1"}};
  for (const Case& c : cases) EXPECT_EQ(report_axes::PowerOfTenLabel(c.power), c.label);
}

// The limit itself still counts as minutes: 7200 seconds gives "min" and 7201 gives "h".
TEST(ReportAxes, MinutesUpToTwoHoursThenHours) {
  EXPECT_STREQ(report_axes::TimeUnitFor(60).name, "min");
  EXPECT_STREQ(report_axes::TimeUnitFor(2 * 3600).name, "min");
  EXPECT_STREQ(report_axes::TimeUnitFor(2 * 3600 + 1).name, "h");
  EXPECT_DOUBLE_EQ(report_axes::TimeUnitFor(36000).seconds, 3600);
}

// A made-up run of an hour: stage and money rising, balls filling two tiers, a spark.
BalanceTimeline MadeUpHour() {
  BalanceTimeline t;
  t.seconds = 3600;
  // The loop includes 360, giving 361 samples from 0 to 3600 seconds. Money climbs from 1 to a
  // million, and the integer division raises the stage by one every 120 seconds, up to 30.
  for (int i = 0; i <= 360; ++i) {
    BalanceSample s;
    s.time = i * 10.0;
    s.stage = i / 12;
    s.money = std::pow(10.0f, static_cast<float>(i) / 60.0f);
    s.sparks = i > 300 ? 1 : 0;
    s.allSparks = s.sparks;
    s.ballsPerTier = {static_cast<float>(i % 10), static_cast<float>(i / 60), 0};
    t.samples.push_back(s);
  }
  // These times are set by hand, and the drawing test turns them into pixel columns. No prestige
  // time is set, so no red mark is expected.
  t.firstMergeAt = 1800;
  t.stage10At = 1440;
  return t;
}

// Converts the picture to 32 bits per pixel, because At reads each pixel as one Uint32. If loading
// fails, s stays null and must be checked before At is used.
struct Pixels {
  SDL_Surface* s = nullptr;
  explicit Pixels(const fs::path& file) {
    SDL_Surface* loaded = IMG_Load(file.c_str());
    if (loaded) s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
  }
  ~Pixels() { SDL_FreeSurface(s); }
  SDL_Color At(int x, int y) const {
    // The pitch is a row's length in bytes and may include padding, so the row is found through a
    // byte pointer before pixels are indexed.
    const auto* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
    Uint32 p = reinterpret_cast<const Uint32*>(row)[x];
    SDL_Color c;
    SDL_GetRGBA(p, s->format, &c.r, &c.g, &c.b, &c.a);
    return c;
  }
  // Pixels of the colour in column x between rows y0 and y1.
  int CountInColumn(int x, int y0, int y1, SDL_Color want) const {
    // Row y0 is included and y1 is not; alpha is ignored in the comparison.
    int n = 0;
    for (int y = y0; y < y1; ++y) {
      const SDL_Color c = At(x, y);
      if (c.r == want.r && c.g == want.g && c.b == want.b) ++n;
    }
    return n;
  }
};

TEST(BalanceReport, DrawsThePanelsAndMarksTheMilestonesReached) {
  const fs::path file = Scratch("drawn") += ".png";
  std::string error;
  ASSERT_TRUE(SaveBalanceReport(MadeUpHour(), file, &error, 1400, 1600)) << error;
  Pixels png(file);
  ASSERT_TRUE(png.s) << IMG_GetError();
  EXPECT_EQ(png.s->w, 1400);
  EXPECT_EQ(png.s->h, 1600);
  // The plot spans x 120 to 1400 - 170; the marks are dashed columns two pixels wide.
  const int plotW = 1400 - 120 - 170;
  // The plot is 1400 - 120 - 170 = 1110 pixels wide. Half of it puts the merge at 120 + 555 = 675,
  // and 1440 / 3600 = 0.4 puts stage 10 at 120 + 444 = 564.
  const int mergeX = 120 + plotW / 2;                        // 1800 s of 3600
  const int stage10X = 120 + static_cast<int>(plotW * 0.4);  // 1440 s
  const SDL_Color green{40, 150, 80, 255}, blue{40, 110, 200, 255}, red{210, 50, 50, 255};
  // The marks are dashed, so only part of the 1390 rows can have the colour.
  EXPECT_GT(png.CountInColumn(mergeX, 110, 1500, green), 500);
  EXPECT_GT(png.CountInColumn(stage10X, 110, 1500, blue), 500);
  int redInPlots = 0;
  for (int x = 120; x < 120 + plotW; x += 3) redInPlots += png.CountInColumn(x, 110, 1500, red);
  EXPECT_EQ(redInPlots, 0) << "a prestige mark for a run without a prestige";
  fs::remove(file);
}

// A run that recorded nothing is not an error: saving must succeed and leave a file.
TEST(BalanceReport, EmptyTimelineStillDrawsAxes) {
  const fs::path file = Scratch("empty") += ".png";
  std::string error;
  EXPECT_TRUE(SaveBalanceReport(BalanceTimeline{}, file, &error)) << error;
  EXPECT_TRUE(fs::exists(file));
  fs::remove(file);
}

TEST(BalanceReport, RefusesABadSizeAndAnUnwritableFileLeavingNothing) {
  std::string error;
  EXPECT_FALSE(SaveBalanceReport(MadeUpHour(), Scratch("tiny") += ".png", &error, 10, 10));
  EXPECT_NE(error.find("size"), std::string::npos) << error;

  const fs::path file = Scratch("nofolder") / "deeper" / "report.png";
  // Cleared so that the check below can pass only on a message from the second call.
  error.clear();
  EXPECT_FALSE(SaveBalanceReport(MadeUpHour(), file, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(fs::exists(file.parent_path()));
}

// The expectation here reports a failure to open but does not stop the test, so callers assert on
// the returned pointer.
std::unique_ptr<IdleSession> BotGame(const fs::path& dir) {
  RunOptions o;
  o.seed = 3;
  o.dataDir = dir.string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.bot = true;
  std::string error;
  auto game = IdleSession::Open(o, &error, nullptr);
  EXPECT_TRUE(game) << error;
  if (game) game->engine().log().SetVerbose(false);
  return game;
}

TEST(BalanceRecorder, SamplesTheRunAndFindsTheFirstMerge) {
  const fs::path dir = Scratch("recorder");
  // A save left in this folder could already contain a merge, which would spoil the check on
  // mergedBefore.
  fs::remove_all(dir);
  {
    auto game = BotGame(dir);
    ASSERT_TRUE(game);
    game->Start();
    // 600 seconds divided into 100 intervals gives a sample every 6 seconds.
    BalanceRecorder recorder(*game, 600, 100);
    game->Run(600, [&] { recorder.Observe(); });
    const BalanceTimeline& t = recorder.timeline();
    EXPECT_NEAR(t.seconds, 600, 1e-3);
    // One sample at the start and one every 6 s.
    EXPECT_GE(t.samples.size(), 100u);
    EXPECT_LE(t.samples.size(), 102u);
    EXPECT_FALSE(t.mergedBefore);
    EXPECT_GT(t.firstMergeAt, 0) << "the bot merges within ten minutes";
    // A negative time means that the milestone was not reached.
    EXPECT_LT(t.firstPrestigeAt, 0);
    EXPECT_EQ(t.samples.back().stage, game->content().assets.stage->Count());
    for (std::size_t i = 1; i < t.samples.size(); ++i)
      ASSERT_GT(t.samples[i].time, t.samples[i - 1].time);
  }
  // The session's scope has ended by now, so the folder is no longer in use when it is removed.
  fs::remove_all(dir);
}

TEST(BalanceRecorder, MilestonesReachedBeforeTheRunAreMarkedSo) {
  const fs::path dir = Scratch("before");
  fs::remove_all(dir);
  {
    auto game = BotGame(dir);
    ASSERT_TRUE(game);
    // Set before Start, so the run begins beyond stage 10. The recorder must then report time 0
    // together with the flag that tells this apart from a milestone reached during the run.
    game->engine().prefs().SetInt("Stage", 12);
    game->Start();
    BalanceRecorder recorder(*game, 10);
    game->Run(1, [&] { recorder.Observe(); });
    EXPECT_TRUE(recorder.timeline().stage10Before);
    EXPECT_EQ(recorder.timeline().stage10At, 0);
  }
  fs::remove_all(dir);
}

// The program's --report: the run's picture written beside its summary.
TEST(BalanceReport, HeadlessRunWritesTheReport) {
  const fs::path dir = Scratch("run");
  const fs::path file = Scratch("run") += ".png";
  fs::remove_all(dir);
  RunOptions o;
  o.seed = 3;
  o.seconds = 60;
  o.dataDir = dir.string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.bot = true;
  o.idle.report = file.string();
  // Takes the summary that the run prints, keeping it out of the test's output.
  std::FILE* out = std::tmpfile();
  EXPECT_EQ(RunHeadless(o, out), 0);
  std::fclose(out);
  EXPECT_TRUE(fs::exists(file));
  // Existence alone would also accept an empty file; the lower bound on the size rules that out.
  EXPECT_GT(fs::file_size(file), 10000u);
  fs::remove(file);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace brickfield
