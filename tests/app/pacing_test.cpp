// The pacing report: its percentiles, the shard split, milestones read from a seeded run,
// and shards merged back into the table of one whole run.

#include "app/pacing.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <set>
#include <string>

#include "app/idle_session.h"
#include "app/milestones.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "support/files.h"
#include "support/idle_session.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;
using Times = std::vector<std::optional<double>>;
// An empty optional: the run never reached the milestone. Among the inputs it ranks after every
// time; as an expected result it means the percentile has no value.
constexpr std::optional<double> kNever;

TEST(PacingPercentile, InterpolatesAndCountsRunsThatNeverReachedAsLatest) {
  // The expected values follow linear interpolation at position p * (n - 1) of the sorted times.
  // For {1, 2, 3, never}, p 0.1 gives position 0.3, so 1 + 0.3 = 1.3, while p 0.9 gives 2.7,
  // between 3 and a run that never arrived, so there is no value. {1, 2, never} at 0.5 lands
  // exactly on position 1 and gives 2, untouched by the missing run.
  struct Case {
    Times values;
    double p;
    std::optional<double> expected;
  } cases[] = {
      {{3, 1, 2}, 0.5, 2},       // odd count: the middle one
      {{4, 1, 3, 2}, 0.5, 2.5},  // even count: between the middle two
      {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110}, 0.1, 20},
      {{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110}, 0.9, 100},
      {{0, 100}, 0.1, 10},
      {{5}, 0.9, 5},
      {{}, 0.5, kNever},
      {{1, 2, kNever}, 0.5, 2},               // a run that never got there is the latest
      {{1, kNever, kNever, 2}, 0.5, kNever},  // the median lies beside one that never did
      {{1, 2, 3, kNever}, 0.1, 1.3},
      {{1, 2, 3, kNever}, 0.9, kNever},
      {{kNever, kNever}, 0.1, kNever},
  };
  for (const Case& c : cases) {
    const auto got = pacing::Percentile(c.values, c.p);
    // Checked before either optional is dereferenced; a mismatch ends the test here, so the
    // comparison below runs only when both hold a value.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.p << " of " << c.values.size();
    if (got) {
      EXPECT_NEAR(*got, *c.expected, 1e-9) << c.p << " of " << c.values.size();
    }
  }
}

TEST(PacingShards, EverySeedIsInExactlyOneShard) {
  struct Case {
    // Includes more shards than games, where some shards must stay empty, and no games at all.
    int games, shards;
  } cases[] = {{20, 1}, {20, 3}, {20, 20}, {7, 10}, {1, 4}, {0, 2}};
  for (const Case& c : cases) {
    // A multiset keeps repeats, so a seed handed to two shards is counted twice instead of being
    // hidden.
    std::multiset<std::uint64_t> seen;
    for (int i = 0; i < c.shards; ++i)
      for (std::uint64_t s : pacing::ShardSeeds(100, c.games, i, c.shards)) seen.insert(s);
    // The total together with a count of one for each seed from 100 upwards rules out lost,
    // repeated and foreign seeds alike.
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(c.games)) << c.games << " in " << c.shards;
    for (int k = 0; k < c.games; ++k)
      EXPECT_EQ(seen.count(100 + static_cast<std::uint64_t>(k)), 1u) << k;
  }
  // Shard indexes start at 0, so index 5 of 5 is past the end and yields no seeds.
  EXPECT_TRUE(pacing::ShardSeeds(1, 5, 5, 5).empty());
}

TEST(PacingShards, ShardTextIsIndexOverCount) {
  // Starting at -1 lets the check for index 0 prove that the parser wrote it.
  int i = -1, n = -1;
  EXPECT_TRUE(pacing::ParseShard("0/4", &i, &n));
  EXPECT_EQ(i, 0);
  EXPECT_EQ(n, 4);
  EXPECT_TRUE(pacing::ParseShard("3/4", &i, &n));
  // The index must lie in 0 to count - 1, the count must be above zero, and nothing may follow the
  // number.
  for (const char* bad : {"4/4", "-1/4", "1/0", "1", "1/2x", "a/b", ""})
    EXPECT_FALSE(pacing::ParseShard(bad, &i, &n)) << bad;
}

TEST(PacingTable, CountsNewMilestonesPerHourAndPrestigeGaps) {
  MilestoneTimes a, b;
  a.seed = 1;
  b.seed = 2;
  // Three hours of play give the table three hourly entries.
  a.seconds = b.seconds = 3 * 3600;
  a.times = {{"first merge", 100}, {"stage 10", 200}, {"tier 3", 7300}};
  b.times = {{"first merge", 300}, {"stage 10", kNever}, {"tier 3", kNever}};
  a.prestiges = {1000, 1600, 2400, 2900};  // gaps 600, 800, 500: median 600
  b.prestiges = {5000};
  const PacingTable t = pacing::MakeTable({a, b});
  // Looks a row up by name. The lambda returns a value, so it cannot use ASSERT; a missing name
  // records a failure and yields an empty row.
  const auto row = [&](const std::string& name) {
    for (const PacingRow& r : t.rows)
      if (r.name == name) return r;
    ADD_FAILURE() << "no row " << name;
    return PacingRow{};
  };
  EXPECT_EQ(row("first merge").reached, 2);
  EXPECT_NEAR(*row("first merge").median, 200, 1e-9);
  EXPECT_EQ(row("stage 10").reached, 1);
  // With one time and one run that never arrived, the median falls halfway between them and so has
  // no value.
  EXPECT_FALSE(row("stage 10").median);
  // A milestone that neither run lists still gets a row, with nobody counted as reaching it.
  EXPECT_EQ(row("tier 8").reached, 0);
  // One prestige makes no gap: that run counts as one that never got there.
  EXPECT_EQ(row("prestige gap").reached, 1);
  // The gaps are 600 for a and none for b. The tenth percentile sits at position 0.1, already
  // between the two, so even it is empty.
  EXPECT_FALSE(row("prestige gap").p10);
  const PacingRow gapOfA = pacing::MakeTable({a}).rows.back();
  ASSERT_EQ(gapOfA.name, "prestige gap");
  ASSERT_TRUE(gapOfA.median);
  EXPECT_NEAR(*gapOfA.median, 600, 1e-9);
  ASSERT_EQ(t.hours.size(), 3u);
  // In the first hour a reaches two milestones and b one, hence a fewest of 1 and a median of 1.5.
  EXPECT_EQ(t.hours[0].fewest, 1);  // b: first merge only
  EXPECT_NEAR(t.hours[0].median, 1.5, 1e-9);
  // Prestiges do not count as milestones here: b's at 5000 s falls in this hour, yet both runs are
  // listed with none.
  EXPECT_EQ(t.hours[1].runsWithNone, 2);
  // Only a's "tier 3" at 7300 s falls in the third hour, which starts at 7200 s.
  EXPECT_EQ(t.hours[2].runsWithNone, 1);
}

TEST(PacingTable, GamesReadBackFromTheirJsonLines) {
  MilestoneTimes g;
  g.seed = 42;
  g.seconds = 600;
  g.times = {{"first merge", 120}, {"tier 8", kNever}};
  g.prestiges = {300, 500};
  testing::TempDir dir("pacing_lines");
  const fs::path file = dir.path() / "shard.jsonl";
  // The blank second line must be skipped by the reader. The temporary stream closes at the end of
  // the statement, so the text is on disk before it is read.
  std::ofstream(file) << g.Json().dump() << "\n\n";
  std::vector<MilestoneTimes> games;
  std::string why;
  ASSERT_TRUE(pacing::ReadGames({file.string()}, &games, &why)) << why;
  ASSERT_EQ(games.size(), 1u);
  EXPECT_EQ(games[0].seed, 42u);
  EXPECT_EQ(games[0].At("first merge"), std::optional<double>(120));
  EXPECT_FALSE(games[0].At("tier 8"));
  EXPECT_EQ(games[0].prestiges, g.prestiges);

  // Valid JSON that lacks the other fields is refused too, and the reason names the file and the
  // line, counted from 1.
  std::ofstream(file) << g.Json().dump() << "\n{\"seed\": 1}\n";
  games.clear();
  EXPECT_FALSE(pacing::ReadGames({file.string()}, &games, &why));
  EXPECT_NE(why.find("shard.jsonl:2"), std::string::npos) << why;
  EXPECT_FALSE(pacing::ReadGames({(dir.path() / "none").string()}, &games, &why));
}

// The milestones of a seeded bot game agree with what the bot itself counted.
TEST(MilestoneTracker, ReadsTheMilestonesOfASeededRun) {
  testing::TempDir dir("pacing_tracker");
  RunOptions o;
  o.seed = 7;
  o.dataDir = dir.path().string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.bot = true;
  auto game = testing::OpenQuietGame(o);
  ASSERT_TRUE(game);
  game->Start();
  MilestoneTracker tracker(*game);
  // The tracker sees the game only through this callback, so its times are those of the polls, not
  // of the events themselves.
  game->Run(900, [&] { tracker.Observe(); });
  const MilestoneTimes& t = tracker.times();
  EXPECT_NEAR(t.seconds, 900, 1e-6);
  // Each known milestone has an entry, reached or not.
  ASSERT_EQ(t.times.size(), PacingMilestones().size());
  const double merged = game->bot()->stats().firstMergeAt;
  ASSERT_GT(merged, 0) << "the bot did not merge in 15 minutes";
  // Polled each second: the merge shows at the first poll after it.
  ASSERT_TRUE(t.At("first merge"));
  EXPECT_GE(*t.At("first merge"), merged);
  // Up to one second of polling delay, with half a second of slack.
  EXPECT_LT(*t.At("first merge"), merged + 1.5);
  EXPECT_EQ(t.At("tier 2"), t.At("first merge"));
  ASSERT_TRUE(t.At("stage 10"));
  // Polls fall on whole seconds, so a recorded time has no fraction.
  EXPECT_EQ(*t.At("stage 10"), std::floor(*t.At("stage 10")));
  EXPECT_FALSE(t.At("tier 8"));
  EXPECT_FALSE(t.At("stage 200"));
  // Bought implies it could be afforded first.
  if (t.At("first boost bought")) {
    ASSERT_TRUE(t.At("first boost affordable"));
    EXPECT_LE(*t.At("first boost affordable"), *t.At("first boost bought"));
  }
}

#ifndef __EMSCRIPTEN__
// The program itself; standard output read whole.
std::string Program(const std::string& args, int* code = nullptr) {
  // The arguments pass through the shell, so quotes meant for the program need escaping. Error
  // output is dropped and cannot mix with the text compared.
  const std::string command = std::string(BRICKFIELD_GAME) + " " + args + " 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string text;
  // The character is held as an int so that EOF stays distinct from a 0xFF byte.
  for (int ch; (ch = std::fgetc(pipe)) != EOF;) text.push_back(static_cast<char>(ch));
  const int status = pclose(pipe);
  if (code) *code = WEXITSTATUS(status);
  return text;
}

// The table without its title line, which says where the games came from.
std::string Body(const std::string& table) {
  const auto nl = table.find('\n');
  return nl == std::string::npos ? "" : table.substr(nl + 1);
}

TEST(PacingRun, ShardsMergeIntoTheTableOfOneRunAndEachGameIsItsSeedAlone) {
  testing::TempDir dir("pacing_run");
  const std::string a = (dir.path() / "a.jsonl").string();
  const std::string b = (dir.path() / "b.jsonl").string();
  // Plays seeds 5, 6 and 7. Split in two, shard 0 takes 5 and 7, and shard 1 takes 6.
  const std::string play = "--pacing 3 --seconds 240 --seed-base 5 --jobs 2";
  int code = -1;
  const std::string whole = Program(play, &code);
  EXPECT_EQ(code, 0);
  ASSERT_NE(whole.find("first merge"), std::string::npos) << whole;
  Program(play + " --shard 0/2 --out " + a, &code);
  EXPECT_EQ(code, 0);
  // Without --out the shard's lines go to standard output; saving them by hand covers the second
  // way of passing a shard to the merge.
  const std::string lines = Program(play + " --shard 1/2");
  std::ofstream(b) << lines;
  const std::string merged = Program("--pacing-merge " + a + " " + b, &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Body(merged), Body(whole));

  // Shard 1 of 2 holds seed 6 alone; its milestones are those of seed 6 played by itself.
  const auto line = nlohmann::json::parse(lines, nullptr, false);
  // Parsing with exceptions off turns bad text into a non-object. Text after the first object also
  // fails to parse, so this proves the shard printed a single game.
  ASSERT_TRUE(line.is_object()) << lines;
  EXPECT_EQ(line["seed"], 6);
  const auto alone =
      nlohmann::json::parse(Program("--headless --bot --json --seconds 240 --seed 6 --data-dir " +
                                    (dir.path() / "alone").string()),
                            nullptr, false);
  ASSERT_TRUE(alone.is_object());
  EXPECT_EQ(alone["milestones"], line["milestones"]);
  EXPECT_EQ(alone["prestiges"], line["prestiges"]);
}

TEST(PacingRun, ABadOverrideStopsBeforeAnyGameInOneLine) {
  // After C++ and shell unescaping the second value reaches the program as "ten" in double quotes,
  // a string where a number belongs.
  for (const char* set : {"tiers.99.maxCount=3", "tiers.1.maxCount=\\\"ten\\\"", "nothing=1"}) {
    int code = -1;
    const std::string out = Program(std::string("--pacing 2 --seconds 5 --set ") + set, &code);
    EXPECT_EQ(code, 2) << set;
    // Standard output stays empty, so no table was printed.
    EXPECT_EQ(out, "") << set;
  }
  // A good one plays, and the title says it was in force.
  int code = -1;
  const std::string out =
      Program("--pacing 1 --seconds 5 --set prestige.sparkPriceScale=1000", &code);
  EXPECT_EQ(code, 0);
  EXPECT_NE(out.find("prestige.sparkPriceScale=1000"), std::string::npos) << out;
}
#endif

}  // namespace
}  // namespace brickfield
