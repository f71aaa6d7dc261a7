/*
 * Plays many seeded bot games as child processes, or reads the results of earlier runs, and
 * condenses their milestone times into one table of percentiles. RunPacing picks the path:
 * ReadGames for merging, otherwise ShardSeeds chooses the seeds and PlayGames runs them through
 * StartGame and FinishGame. Both paths end in a list of MilestoneTimes sorted by seed. A shard
 * writes that list as JSON lines for a later merge; the other runs pass it to MakeTable, whose
 * table is printed and, on request, drawn as a picture.
 */
#include "app/pacing.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

#include "app/report.h"
#include "content/idle_scene.h"
#include "platform/log.h"

#ifndef __EMSCRIPTEN__
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace brickfield {

namespace {

std::string FormatAt(const std::optional<double>& seconds) {
  // The unit changes with size to keep the columns short: 119 gives "119 s", 300 gives "5.0 min"
  // and 7200 gives "2.00 h".
  if (!seconds) return "-";
  char buf[32];
  if (*seconds < 120)
    std::snprintf(buf, sizeof buf, "%.0f s", *seconds);
  else if (*seconds < 2 * 3600)
    std::snprintf(buf, sizeof buf, "%.1f min", *seconds / 60);
  else
    std::snprintf(buf, sizeof buf, "%.2f h", *seconds / 3600);
  return buf;
}

PacingRow RowOf(std::string name, const std::vector<std::optional<double>>& values) {
  PacingRow row;
  row.name = std::move(name);
  // `runs` counts the absent values as well, so reached / runs shows how many games got there.
  row.runs = static_cast<int>(values.size());
  row.reached = static_cast<int>(
      std::count_if(values.begin(), values.end(), [](const auto& v) { return v.has_value(); }));
  row.p10 = pacing::Percentile(values, 0.1);
  row.median = pacing::Percentile(values, 0.5);
  row.p90 = pacing::Percentile(values, 0.9);
  return row;
}

std::optional<double> MedianGap(const std::vector<double>& prestiges) {
  std::vector<std::optional<double>> gaps;
  // Starts at the second prestige, since a gap needs two. Prestiges at 100, 400 and 600 give gaps
  // of 300 and 200 and a median of 250; with fewer than two the game has no gap and counts as not
  // reached in its row.
  for (std::size_t i = 1; i < prestiges.size(); ++i)
    gaps.emplace_back(prestiges[i] - prestiges[i - 1]);
  if (gaps.empty()) return std::nullopt;
  return pacing::Percentile(gaps, 0.5);
}

}  // namespace

namespace pacing {

std::optional<double> Percentile(const std::vector<std::optional<double>>& values, double p) {
  if (values.empty()) return std::nullopt;
  constexpr double kNever = std::numeric_limits<double>::infinity();
  std::vector<double> sorted;
  sorted.reserve(values.size());
  // Infinity stands in for an absent time, so games that never got there sort to the end and push
  // the upper percentiles out instead of being ignored.
  for (const auto& v : values) sorted.push_back(v.value_or(kNever));
  std::sort(sorted.begin(), sorted.end());
  // The quantile's position between the first and last index. For 10, 20, 30, 40 and p = 0.1 it is
  // 0.3, so the result lies three tenths of the way from 10 to 20, which is 13.
  const double at = std::clamp(p, 0.0, 1.0) * static_cast<double>(sorted.size() - 1);
  const auto lo = static_cast<std::size_t>(std::floor(at));
  const auto hi = static_cast<std::size_t>(std::ceil(at));
  // Only the upper neighbour needs testing, as the list is sorted. Leaving here also keeps
  // infinity out of the arithmetic below, where infinity minus infinity would give NaN. For 10, 20
  // and one absent value the median is 20, but p = 0.9 lands at 1.8, next to the absent one, and
  // is absent.
  if (std::isinf(sorted[hi])) return std::nullopt;
  return sorted[lo] + (at - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

std::vector<std::uint64_t> ShardSeeds(std::uint64_t base, int games, int shard, int shards) {
  std::vector<std::uint64_t> seeds;
  if (shards <= 0 || shard < 0 || shard >= shards) return seeds;
  // With base 1, ten games and three shards, shard 1 takes k = 1, 4, 7 and so seeds 2, 5, 8.
  for (int k = shard; k < games; k += shards) seeds.push_back(base + static_cast<std::uint64_t>(k));
  return seeds;
}

bool ParseShard(const std::string& text, int* shard, int* shards) {
  int i = 0, n = 0;
  char end = 0;
  // The trailing %c is there to catch leftovers: "1/4" converts two fields and passes, while
  // "1/4x" converts three and is refused. The outputs are written only after every check, so they
  // keep their values on failure.
  if (std::sscanf(text.c_str(), "%d/%d%c", &i, &n, &end) != 2 || n < 1 || i < 0 || i >= n)
    return false;
  *shard = i;
  *shards = n;
  return true;
}

PacingTable MakeTable(const std::vector<MilestoneTimes>& games) {
  PacingTable table;
  table.runs = static_cast<int>(games.size());
  // The longest game sets the length, and with it the number of hours listed below.
  for (const MilestoneTimes& g : games) table.seconds = std::max(table.seconds, g.seconds);
  // The table's own milestones first, in order; any other a file names after them.
  std::vector<std::string> names;
  for (const Milestone& m : PacingMilestones()) names.push_back(m.name);
  for (const MilestoneTimes& g : games)
    for (const auto& [name, at] : g.times)
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  for (const std::string& name : names) {
    std::vector<std::optional<double>> values;
    values.reserve(games.size());
    // At is absent both for a milestone not reached and for one the game's file does not name, so
    // either way the game counts as a run that missed it.
    for (const MilestoneTimes& g : games) values.push_back(g.At(name));
    table.rows.push_back(RowOf(name, values));
  }
  std::vector<std::optional<double>> gaps;
  gaps.reserve(games.size());
  // One median per game before the percentiles are taken over games, so a game with many prestiges
  // weighs no more than one with few.
  for (const MilestoneTimes& g : games) gaps.push_back(MedianGap(g.prestiges));
  table.rows.push_back(RowOf("prestige gap", gaps));

  // Rounds a part hour up to a whole one. The tiny subtraction keeps a length that floating point
  // puts just above a full hour from adding an empty row: 36000 seconds gives 10 hours.
  const int hours = static_cast<int>(std::ceil(table.seconds / 3600 - 1e-9));
  std::vector<std::vector<int>> counts(static_cast<std::size_t>(std::max(0, hours)),
                                       std::vector<int>(games.size(), 0));
  for (std::size_t r = 0; r < games.size(); ++r)
    for (const auto& [name, at] : games[r].times)
      if (at) {
        // Hour h covers 3600h up to, but not including, 3600(h + 1), so a time of 3599 counts in
        // the first hour and 3600 in the second. The test on the next line keeps the index inside
        // the table.
        const auto h = static_cast<std::size_t>(std::max(0.0, *at) / 3600);
        if (h < counts.size()) ++counts[h][r];
      }
  for (const std::vector<int>& perRun : counts) {
    PacingHour hour;
    // Counts are wrapped as optionals only to reuse Percentile. All are present, so the fallback
    // of 0 is needed just for an empty list of games.
    std::vector<std::optional<double>> values(perRun.begin(), perRun.end());
    hour.median = Percentile(values, 0.5).value_or(0);
    hour.fewest = perRun.empty() ? 0 : *std::min_element(perRun.begin(), perRun.end());
    hour.runsWithNone = static_cast<int>(std::count(perRun.begin(), perRun.end(), 0));
    table.hours.push_back(hour);
  }
  return table;
}

bool ReadGames(const std::vector<std::string>& files, std::vector<MilestoneTimes>* games,
               std::string* why) {
  for (const std::string& file : files) {
    std::ifstream in(file);
    if (!in) {
      *why = file + ": cannot be read";
      return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      MilestoneTimes game;
      std::string problem;
      // With exceptions turned off, bad text comes back as a discarded value, so it can be
      // reported with its file and line number.
      const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
      if (j.is_discarded())
        problem = "not JSON";
      else
        MilestoneTimes::FromJson(j, &game, &problem);
      // FromJson gives a reason whenever it returns false, so an empty `problem` is proof that the
      // line was read.
      if (!problem.empty()) {
        *why = file;
        why->append(":").append(std::to_string(number)).append(": ").append(problem);
        return false;
      }
      games->push_back(std::move(game));
    }
  }
  // Shards take seeds in turn, so files read one after another are out of order: 1, 4, 7 then 2,
  // 5, 8. Sorting restores the order of a single run.
  std::sort(games->begin(), games->end(),
            [](const MilestoneTimes& a, const MilestoneTimes& b) { return a.seed < b.seed; });
  return true;
}

}  // namespace pacing

std::string PacingTable::Text() const {
  std::ostringstream s;
  if (!title.empty()) s << title << "\n";
  char line[160];
  std::snprintf(line, sizeof line, "%-24s %9s %10s %10s %10s\n", "milestone", "reached", "p10",
                "median", "p90");
  s << line;
  for (const PacingRow& r : rows) {
    const std::string reached = std::to_string(r.reached) + "/" + std::to_string(r.runs);
    std::snprintf(line, sizeof line, "%-24s %9s %10s %10s %10s\n", r.name.c_str(), reached.c_str(),
                  FormatAt(r.p10).c_str(), FormatAt(r.median).c_str(), FormatAt(r.p90).c_str());
    s << line;
  }
  if (!hours.empty()) {
    s << "new milestones per hour (median run / fewest / runs with none):\n";
    for (std::size_t h = 0; h < hours.size(); ++h) {
      std::snprintf(line, sizeof line, "  hour %2zu: %4.1f / %d / %d\n", h + 1, hours[h].median,
                    hours[h].fewest, hours[h].runsWithNone);
      s << line;
    }
  }
  return s.str();
}

#ifndef __EMSCRIPTEN__
namespace {

// One game of the run: this program headless with the bot, in a data folder of its own.
struct Game {
  std::uint64_t seed = 0;
  std::filesystem::path dir;
  pid_t pid = -1;
};

bool StartGame(const PacingOptions& o, const std::filesystem::path& self, Game& game,
               std::string* why) {
  // mkdtemp replaces the six X characters in place, so it needs a writable string, which
  // afterwards holds the real path.
  std::string pattern =
      (std::filesystem::temp_directory_path() / "brickfield-pacing-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    *why = "cannot make a data folder in " + std::filesystem::temp_directory_path().string();
    return false;
  }
  game.dir = pattern;
  char seconds[32];
  // Seventeen significant digits carry a double through text unchanged, so the child plays exactly
  // the length that was asked for.
  std::snprintf(seconds, sizeof seconds, "%.17g", o.seconds);
  // No shell between: an override's text reaches the game as one argument, whatever it holds.
  std::vector<std::string> args{
      self.string(), "--headless",      "--bot",    "--json",
      "--seconds",   seconds,           "--seed",   std::to_string(game.seed),
      "--data-dir",  game.dir.string(), "--assets", o.assetsDir.string()};
  for (const std::string& set : o.balanceOverrides) {
    args.emplace_back("--set");
    args.push_back(set);
  }
  // These pointers lead into the strings of `args`, which must therefore be complete before this
  // point and stay alive until the spawn. The list has to end in a null pointer.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string outFile = (game.dir / "summary.json").string();
  const std::string errFile = (game.dir / "errors.txt").string();
  // The child's standard output and error go to files in its own folder, so the parent need not
  // drain pipes while it waits and the outputs of parallel games cannot mix.
  posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // posix_spawn returns its error code directly rather than through errno, hence strerror(rc)
  // below.
  const int rc = posix_spawn(&game.pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    *why = "cannot start " + self.string() + ": " + std::strerror(rc);
    // No process exists to be waited for, so FinishGame will not run for this game and the folder
    // has to go here.
    std::error_code ec;
    std::filesystem::remove_all(game.dir, ec);
    return false;
  }
  return true;
}

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The finished game's milestones; false with its own words when it failed.
bool FinishGame(const Game& game, int status, MilestoneTimes* times, std::string* why) {
  const std::string out = ReadAll(game.dir / "summary.json");
  std::string err = ReadAll(game.dir / "errors.txt");
  std::error_code ec;
  // Both files are in memory by now, so the folder can go before any of the returns below, whether
  // the game succeeded or not.
  std::filesystem::remove_all(game.dir, ec);
  while (!err.empty() && (err.back() == '\n' || err.back() == '\r')) err.pop_back();
  // Keeps only the last line of the error output, so each failed game is reported in one line.
  if (const auto nl = err.rfind('\n'); nl != std::string::npos) err = err.substr(nl + 1);
  const std::string seed = "seed " + std::to_string(game.seed);
  // A child killed by a signal has no exit status, and status 2 means it could not run, so its
  // summary is not looked at. Any other status is judged after the summary has been read.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) {
    *why = seed + " failed" + (err.empty() ? "" : ": " + err);
    return false;
  }
  const nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
  std::string problem = j.is_discarded() ? "its summary is not JSON" : "";
  if (problem.empty()) {
    // Rebuilds the summary in the shape FromJson expects, renaming "simulatedSeconds" to
    // "seconds". Missing milestones or prestiges become null, which FromJson refuses with a
    // reason.
    nlohmann::json line{{"seed", j.value("seed", std::uint64_t{0})},
                        {"seconds", j.value("simulatedSeconds", 0.0)},
                        {"milestones", j.value("milestones", nlohmann::json())},
                        {"prestiges", j.value("prestiges", nlohmann::json())}};
    MilestoneTimes::FromJson(line, times, &problem);
  }
  // A readable summary is not enough: a non-zero status still rejects the game, so its times stay
  // out of the table.
  if (problem.empty() && WEXITSTATUS(status) != 0)
    problem = "it logged errors" + (err.empty() ? "" : ": " + err);
  if (!problem.empty()) {
    *why = seed + ": " + problem;
    return false;
  }
  return true;
}

// Plays the seeds `jobs` at a time; the games that failed are said and left out.
std::vector<MilestoneTimes> PlayGames(const PacingOptions& o,
                                      const std::vector<std::uint64_t>& seeds, int* failures) {
  // The path of the running program itself, so the children are the same build whatever the
  // working directory is.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  // hardware_concurrency may return 0 when the count is unknown; at least one job keeps the loop
  // moving.
  const int jobs =
      o.jobs > 0 ? o.jobs : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  std::map<pid_t, Game> running;
  std::vector<MilestoneTimes> games;
  std::size_t next = 0;
  const bool progress = isatty(2) != 0;
  std::size_t done = 0;
  while (next < seeds.size() || !running.empty()) {
    // Tops the pool up to `jobs`. A game that cannot start uses up its seed and is counted as a
    // failure, and the loop goes straight on to the next seed.
    while (next < seeds.size() && static_cast<int>(running.size()) < jobs) {
      Game game;
      game.seed = seeds[next++];
      std::string why;
      if (!StartGame(o, self, game, &why)) {
        SayOnStderr(why);
        ++*failures;
        continue;
      }
      running.emplace(game.pid, game);
    }
    // Empty here means the last seeds all failed to start, so there is no child to wait for.
    if (running.empty()) break;
    int status = 0;
    // Waits for whichever child ends first, so one long game does not hold up free slots. The map
    // then tells which game the process id belongs to.
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      break;
    }
    const auto it = running.find(pid);
    if (it == running.end()) continue;
    MilestoneTimes times;
    std::string why;
    if (FinishGame(it->second, status, &times, &why))
      games.push_back(std::move(times));
    else {
      SayOnStderr(why);
      ++*failures;
    }
    running.erase(it);
    if (progress) std::fprintf(stderr, "\rpacing: %zu/%zu games", ++done, seeds.size());
  }
  if (progress) std::fprintf(stderr, "\n");
  // Games arrive in the order they finish, which varies from run to run; sorting by seed makes the
  // output repeatable.
  std::sort(games.begin(), games.end(),
            [](const MilestoneTimes& a, const MilestoneTimes& b) { return a.seed < b.seed; });
  return games;
}

std::string DurationText(double seconds) {
  char buf[32];
  // 5400 seconds reads "90 min" and 36000 reads "10 h".
  if (seconds < 2 * 3600)
    std::snprintf(buf, sizeof buf, "%.0f min", seconds / 60);
  else
    std::snprintf(buf, sizeof buf, "%.3g h", seconds / 3600);
  return buf;
}

}  // namespace
#endif

int RunPacing(const PacingOptions& o, std::FILE* out) {
#ifdef __EMSCRIPTEN__
  (void)o;
  (void)out;
  SayOnStderr("the pacing run needs processes; it is not part of the browser build");
  return 2;
#else
  std::vector<MilestoneTimes> games;
  int failures = 0;
  std::string title;
  if (!o.mergeFiles.empty()) {
    std::string why;
    if (!pacing::ReadGames(o.mergeFiles, &games, &why)) {
      SayOnStderr(why);
      return 2;
    }
    title = "Pacing of " + std::to_string(games.size()) + " games from " +
            std::to_string(o.mergeFiles.size()) + " file(s)";
  } else {
    // The content is read once here, so a bad --set ends the run in one line before any game.
    try {
      LoadIdleContent(o.assetsDir, o.balanceOverrides);
    } catch (const ContentError& e) {
      SayOnStderr(e.what());
      return 2;
    }
    const int shards = o.shards > 0 ? o.shards : 1;
    const std::vector<std::uint64_t> seeds =
        pacing::ShardSeeds(o.seedBase, o.games, o.shard, shards);
    games = PlayGames(o, seeds, &failures);
    // A shard stops after writing its lines: percentiles of a share cannot be combined later,
    // while the raw times can.
    if (o.shards > 0) {
      std::FILE* lines = out;
      std::FILE* file = nullptr;
      if (!o.out.empty()) {
        file = std::fopen(o.out.c_str(), "w");
        if (!file) {
          SayOnStderr("cannot write " + o.out);
          return 1;
        }
        lines = file;
      }
      for (const MilestoneTimes& g : games) std::fprintf(lines, "%s\n", g.Json().dump().c_str());
      // Closing flushes what is still buffered, so a full disk may only show up here.
      const bool written = !file || std::fclose(file) == 0;
      if (!written) SayOnStderr("cannot write " + o.out);
      return failures == 0 && written ? 0 : 1;
    }
    char buf[200];
    // The game count covers those that finished, while the seed range names the whole request, so
    // the two differ when games failed.
    std::snprintf(
        buf, sizeof buf, "Pacing of %zu bot games of %s (seeds %llu..%llu)%s", games.size(),
        DurationText(o.seconds).c_str(), static_cast<unsigned long long>(o.seedBase),
        static_cast<unsigned long long>(o.seedBase + static_cast<std::uint64_t>(o.games) - 1),
        o.balanceOverrides.empty() ? "" : ", with --set");
    title = buf;
    for (const std::string& set : o.balanceOverrides) title += " " + set;
  }
  PacingTable table = pacing::MakeTable(games);
  table.title = title;
  std::fprintf(out, "%s", table.Text().c_str());
  int outputErrors = 0;
  if (!o.png.empty()) {
    std::string why;
    if (!SavePacingChart(table, o.png, &why)) {
      SayOnStderr("cannot write " + o.png + ": " + why);
      ++outputErrors;
    }
  }
  // A failed game or picture changes only the exit code; the table of the remaining games has been
  // printed by then.
  return failures == 0 && outputErrors == 0 ? 0 : 1;
#endif
}

}  // namespace brickfield
