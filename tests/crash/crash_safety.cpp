// Kills the headless game with SIGKILL at seeded random moments and restarts it in the
// same data folder each time. Every restart must open the database without a damage report
// and load exactly a state the previous run committed: its last commit, or the one before
// when the kill came while the last was being written. The game traces each commit
// (--trace-commits) before it reaches the file, and each start with the state it loaded, so
// the figures are compared without trusting the code under test to report on itself.
//
// What a kill may lose: a player's action (a write of any key that is not passive) that is
// at most the action interval old, and passive accrual (money from hits, totals, timers) at
// most the passive interval old; the trace marks the first write of each kind after every
// commit, and every such write the surviving commit does not hold is judged by its age.
//
//   crash_safety --game PATH [--seed N] [--kills N per scenario] [--pre-play SECONDS]
//                [--slack-ms N] [--keep]

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The stores commit a player's action within this much wall-clock time...
constexpr double kCommitIntervalMs = 100;
// ...and passive writes alone within this much: what a kill may cost of the earnings.
constexpr double kPassiveIntervalMs = 5000;

struct Options {
  std::string game;
  std::uint64_t seed = 20261223;
  int kills = 20;
  // Simulated seconds of unpaced play that grow the save of the "played" scenario.
  double prePlaySeconds = 3600;
  // Scheduling and frame time on top of the interval that a lag may show before it fails.
  double slackMs = 60;
  bool keep = false;
};

struct Scenario {
  const char* name;
  double realtimeFactor;
  // Unpaced bot play before the kills, ended cleanly, so the kills hit a grown save.
  double prePlaySeconds;
  // The bot plays the killed runs; without it the game plays itself and writes only
  // passive keys once started.
  bool bot = true;
  // Kills in this scenario, as a share of --kills (at least one).
  double killShare = 1;
  // Range of the wall time from the start to the kill; long enough without the bot for
  // passive commits to come due.
  int minDelayMs = 40;
  int maxDelayMs = 1500;
};

std::int64_t WallNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Starts the game with stdout and stderr sent to files; returns the pid or -1.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int WaitExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// What one run of the game wrote to its trace, complete lines only: a line cut short by the
// kill does not parse and is dropped.
struct Commit {
  std::int64_t seq = 0;
  std::int64_t wallNs = 0;
  double liveUncollected = 0;
  Json state;
  bool rolledBack = false;
  // Position in the trace: what was written before it is in it.
  std::size_t line = 0;
};

// The first write of a kind after a commit (or the start): from then on it was only in memory.
struct Pending {
  std::size_t line = 0;
  std::int64_t wallNs = 0;
  bool passive = false;
};

struct Trace {
  std::optional<Json> loaded;
  std::optional<std::int64_t> framesFromNs;
  std::vector<Commit> commits;
  std::vector<Pending> pending;
};

Trace ReadTrace(const fs::path& file) {
  Trace t;
  std::size_t number = 0;
  for (const std::string& line : Lines(ReadFile(file))) {
    ++number;
    Json j = Json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("event")) continue;
    const std::string event = j["event"].get<std::string>();
    if (event == "loaded") {
      t.loaded = j["state"];
    } else if (event == "run") {
      if (!t.framesFromNs) t.framesFromNs = j["wall_ns"].get<std::int64_t>();
    } else if (event == "commit") {
      t.commits.push_back({j["seq"].get<std::int64_t>(), j["wall_ns"].get<std::int64_t>(),
                           j["uncollected_live"].get<double>(), j["state"], false, number});
    } else if (event == "pending") {
      t.pending.push_back(
          {number, j["wall_ns"].get<std::int64_t>(), j["kind"].get<std::string>() == "passive"});
    } else if (event == "rollback") {
      const auto seq = j["seq"].get<std::int64_t>();
      for (Commit& c : t.commits)
        if (c.seq == seq) c.rolledBack = true;
    }
  }
  return t;
}

// Stored figures are floats and ints; a float goes through JSON as a double and back.
bool SameState(const Json& a, const Json& b) {
  if (!a.is_object() || !b.is_object() || a.size() != b.size()) return false;
  for (auto it = a.begin(); it != a.end(); ++it) {
    if (!b.contains(it.key())) return false;
    const Json& x = it.value();
    const Json& y = b[it.key()];
    if (x.is_null() || y.is_null()) {
      if (x.is_null() != y.is_null()) return false;
      continue;
    }
    if (static_cast<float>(x.get<double>()) != static_cast<float>(y.get<double>())) return false;
  }
  return true;
}

std::string Differences(const Json& got, const Json& want) {
  std::string out;
  for (auto it = want.begin(); it != want.end(); ++it) {
    const Json g = got.contains(it.key()) ? got[it.key()] : Json();
    if (!SameState(Json{{"k", g}}, Json{{"k", it.value()}}))
      out += " " + it.key() + " " + g.dump() + " (committed " + it.value().dump() + ")";
  }
  return out.empty() ? " (same figures, different keys)" : out;
}

std::string Figures(const Json& s) {
  auto v = [&](const char* key) { return s.contains(key) ? s[key].dump() : std::string("?"); };
  std::string balls, levels, enhancements;
  auto cell = [&](const std::string& key) { return s[key].is_null() ? "-" : s[key].dump(); };
  for (int tier = 1; s.contains("Tier" + std::to_string(tier) + "count"); ++tier) {
    const std::string t = "Tier" + std::to_string(tier);
    if (tier > 1) {
      balls.push_back('/');
      levels.push_back('/');
    }
    balls.append(cell(t + "count"));
    levels.append(cell(t + "lvl"));
  }
  for (auto it = s.begin(); it != s.end(); ++it) {
    const std::string& k = it.key();
    if (k.size() > 5 && k.compare(k.size() - 5, 5, "level") == 0 && !it.value().is_null())
      enhancements +=
          (enhancements.empty() ? "" : ",") + k.substr(0, k.size() - 5) + "=" + it.value().dump();
  }
  return "stage " + v("Stage") + ", balls " + balls + ", levels " + levels + ", money " +
         v("Money") + ", uncollected " + v("UncollectedMoney") + ", crystals " + v("Crystalls") +
         ", shop purchases " + v("UpgradesBought") + ", enhancements " +
         (enhancements.empty() ? "none" : enhancements);
}

// A state the next start may load, with what its run lost if it is the one loaded.
struct Candidate {
  Json state;
  int run = -1;
  // The commit's wall-clock moment; unset for the state a run loaded and never replaced.
  std::optional<std::int64_t> commitNs;
  double liveUncollected = 0;
  // The commit's line in its run's trace (0 for the state the run loaded).
  std::size_t line = 0;
};

struct Tally {
  int kills = 0;
  int killsInStartUp = 0;
  int killsAtCommit = 0;
  int restarts = 0;
  int corruptionReports = 0;
  int errorLines = 0;
  int mismatches = 0;
  int matchedLast = 0;
  int matchedPrevious = 0;
  // Restarts after a run that committed nothing: they load what that run loaded.
  int matchedUnchanged = 0;
  long commitsTraced = 0;
  // Kill to the surviving commit: a figure, not a bound (nothing may have been pending).
  std::vector<double> lagsMs;
  // Age at the kill of the oldest write of each kind that the restart did not find.
  double maxLostActionMs = 0;
  double maxLostPassiveMs = 0;
  int restartsThatLostActions = 0;
  double maxCommitGapMs = 0;
  double maxUncollectedLost = 0;
  std::vector<std::string> failures;
};

class Harness {
 public:
  Harness(Options o, fs::path work) : o_(std::move(o)), work_(std::move(work)), rng_(o_.seed) {}

  bool RunScenario(const Scenario& sc, Tally& total) {
    Tally f;
    const fs::path dir = work_ / sc.name;
    fs::create_directories(dir);
    std::vector<Candidate> candidates;
    bool baseline = false;  // whether candidates hold what the next start must load
    if (sc.prePlaySeconds > 0) {
      const fs::path trace = dir / "preplay.jsonl";
      const int code = RunToEnd(dir, trace, {"--seconds", Num(sc.prePlaySeconds)}, dir / "pre");
      const Trace t = ReadTrace(trace);
      CheckStderr(dir / "pre.err", sc.name, -1, f);
      if (code != 0 || t.commits.empty()) {
        f.failures.push_back(std::string(sc.name) + ": the pre-play run failed (exit " +
                             std::to_string(code) + ")");
      } else {
        candidates = {{t.commits.back().state, -1, std::nullopt, 0}};
        baseline = true;
      }
    }
    const int kills = std::max(1, static_cast<int>(std::lround(o_.kills * sc.killShare)));
    std::vector<std::int64_t> killNs(static_cast<std::size_t>(kills), 0);
    std::vector<std::optional<std::int64_t>> framesFrom(static_cast<std::size_t>(kills));
    std::vector<std::vector<Pending>> pendingOf(static_cast<std::size_t>(kills));

    // What a restart reveals: the lag between the last commit that survived and the kill of
    // the run that made it, and the age of every write that commit did not hold.
    auto judgeLoaded = [&](const Json& loaded, int run) {
      if (!baseline) return;
      const Candidate* match = nullptr;
      for (std::size_t i = 0; i < candidates.size(); ++i)
        if (SameState(loaded, candidates[i].state)) {
          match = &candidates[i];
          if (!match->commitNs)
            ++f.matchedUnchanged;
          else
            (i == 0 ? f.matchedLast : f.matchedPrevious)++;
          break;
        }
      if (!match) {
        ++f.mismatches;
        f.failures.push_back(std::string(sc.name) + " run " + std::to_string(run) +
                             ": loaded neither the last commit nor the one before:" +
                             Differences(loaded, candidates.front().state));
        return;
      }
      if (match->run < 0) return;
      const auto r = static_cast<std::size_t>(match->run);
      double lagMs = 0;
      if (match->commitNs)
        lagMs = static_cast<double>(killNs[r] - *match->commitNs) / 1e6;
      else if (framesFrom[r])
        lagMs = static_cast<double>(killNs[r] - *framesFrom[r]) / 1e6;
      lagMs = std::max(0.0, lagMs);
      f.lagsMs.push_back(lagMs);
      // Writes made before the frames began count from then: the start-up commits at the
      // first frame, and a kill in the start-up loses nothing the player did.
      bool lostAction = false;
      if (framesFrom[r])
        for (const Pending& p : pendingOf[r]) {
          if (p.line <= match->line) continue;
          const double ageMs =
              static_cast<double>(killNs[r] - std::max(p.wallNs, *framesFrom[r])) / 1e6;
          const double allowed = (p.passive ? kPassiveIntervalMs : kCommitIntervalMs) + o_.slackMs;
          (p.passive ? f.maxLostPassiveMs : f.maxLostActionMs) =
              std::max(p.passive ? f.maxLostPassiveMs : f.maxLostActionMs, ageMs);
          if (!p.passive) lostAction = true;
          if (ageMs > allowed)
            f.failures.push_back(std::string(sc.name) + " run " + std::to_string(match->run) +
                                 ": lost " + (p.passive ? "passive writes " : "an action ") +
                                 Num(ageMs) + " ms old at the kill (allowed " + Num(allowed) +
                                 " ms)");
        }
      if (lostAction) ++f.restartsThatLostActions;
      if (match->commitNs) {
        const Json& stored = match->state["UncollectedMoney"];
        const double inStore = stored.is_null() ? 0 : stored.get<double>();
        f.maxUncollectedLost = std::max(f.maxUncollectedLost, match->liveUncollected - inStore);
      }
    };

    for (int k = 0; k < kills; ++k) {
      const auto run = static_cast<std::size_t>(k);
      const fs::path trace = dir / ("trace-" + std::to_string(k) + ".jsonl");
      const fs::path err = dir / ("stderr-" + std::to_string(k) + ".txt");
      // One kill in eight lands in the start-up (the open, the recovery of the WAL, the
      // load); one in four the moment a commit is traced, while it is on its way to the file.
      const int kind = std::uniform_int_distribution<int>(0, 7)(rng_);
      const bool early = kind == 0;
      const bool atCommit = kind >= 6;
      const int delayMs =
          early ? std::uniform_int_distribution<int>(0, 40)(rng_)
                : std::uniform_int_distribution<int>(sc.minDelayMs, sc.maxDelayMs)(rng_);
      const auto started = std::chrono::steady_clock::now();
      const pid_t pid =
          Spawn(GameArgs(dir, trace, k, sc.realtimeFactor, sc.bot), dir / "stdout.txt", err);
      if (pid < 0) {
        f.failures.push_back("cannot start " + o_.game);
        break;
      }
      std::this_thread::sleep_until(started + std::chrono::milliseconds(delayMs));
      std::optional<CommitWatch> watch;
      if (atCommit) {
        ++f.killsAtCommit;
        watch.emplace(trace);
        // Without the bot only passive commits come, one every passive interval.
        watch->Wait(
            std::chrono::milliseconds(sc.bot ? 500 : static_cast<int>(kPassiveIntervalMs) + 1000));
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        f.failures.push_back(
            std::string(sc.name) + " run " + std::to_string(k) +
            ": the game ended by itself before the kill: " + ReadFile(err).substr(0, 400));
        break;
      }
      kill(pid, SIGKILL);
      killNs[run] = WallNanos();
      WaitExit(pid);
      ++f.kills;
      if (k > 0 || sc.prePlaySeconds > 0) ++f.restarts;

      const Trace t = ReadTrace(trace);
      framesFrom[run] = t.framesFromNs;
      pendingOf[run] = t.pending;
      if (!t.framesFromNs) ++f.killsInStartUp;
      CheckStderr(err, sc.name, k, f);
      CheckNoDamagedFiles(dir, sc.name, f);
      f.commitsTraced += static_cast<long>(t.commits.size());
      for (std::size_t i = 1; i < t.commits.size(); ++i)
        f.maxCommitGapMs =
            std::max(f.maxCommitGapMs,
                     static_cast<double>(t.commits[i].wallNs - t.commits[i - 1].wallNs) / 1e6);
      if (t.loaded) {
        judgeLoaded(*t.loaded, k);
        if (!baseline) {
          baseline = true;  // the empty folder's first start: nothing to hold it against
        }
        NextCandidates(t, k, candidates);
      }
    }

    // A clean start and stop, then an export: both must open the file and agree with it.
    const fs::path finalTrace = dir / "final.jsonl";
    const int code = RunToEnd(dir, finalTrace, {"--seconds", "1"}, dir / "final");
    const Trace t = ReadTrace(finalTrace);
    ++f.restarts;
    if (code != 0)
      f.failures.push_back(std::string(sc.name) + ": the clean run after the kills exited " +
                           std::to_string(code) + ": " +
                           ReadFile(dir / "final.err").substr(0, 400));
    if (t.loaded) judgeLoaded(*t.loaded, kills);
    CheckStderr(dir / "final.err", sc.name, kills, f);
    const fs::path exported = dir / "export.json";
    const int exportCode =
        Run({o_.game, "--data-dir", dir.string(), "--export-save", exported.string()},
            dir / "export.out", dir / "export.err");
    std::string finalFigures;
    if (exportCode != 0 || t.commits.empty()) {
      f.failures.push_back(std::string(sc.name) + ": the export after the kills failed: " +
                           ReadFile(dir / "export.err").substr(0, 400));
    } else {
      const Json doc = Json::parse(ReadFile(exported), nullptr, false);
      const Json& last = t.commits.back().state;
      Json fromExport = Json::object();
      for (auto it = last.begin(); it != last.end(); ++it) {
        const std::string& key = it.key();
        Json v;
        if (doc.contains("prefs") && doc["prefs"].contains(key)) {
          const Json& p = doc["prefs"][key];
          v = p.contains("int") ? p["int"] : p["float"];
        } else if (doc.contains("saves") && doc["saves"].contains(key)) {
          v = doc["saves"][key]["value"];
        }
        fromExport[key] = v;
      }
      if (!SameState(fromExport, last))
        f.failures.push_back(std::string(sc.name) + ": the export differs from the last commit:" +
                             Differences(fromExport, last));
      finalFigures = Figures(fromExport);
    }
    CheckNoDamagedFiles(dir, sc.name, f);

    Print(sc, f, finalFigures);
    Merge(total, f);
    return f.failures.empty();
  }

  static void Print(const Scenario& sc, const Tally& f, const std::string& finalFigures) {
    std::vector<double> lags = f.lagsMs;
    std::sort(lags.begin(), lags.end());
    auto pct = [&](double p) {
      return lags.empty() ? 0.0 : lags[static_cast<std::size_t>(p * (lags.size() - 1))];
    };
    std::printf(
        "%-7s %.0fx real time%s: %d kills (%d in start-up, %d as a commit was traced), %d "
        "restarts, %d corruption reports, "
        "%d error lines; %ld commits traced, longest gap %.1f ms; restarts loaded the last "
        "commit %d times, the one before %d times, an unchanged state %d times, anything else %d "
        "times; kill to surviving commit median %.1f ms, max %.1f ms; oldest write lost: an "
        "action %.1f ms (%d restarts lost one), passive %.1f ms; uncollected money not yet "
        "stored at most %.1f\n",
        sc.name, sc.realtimeFactor,
        sc.bot ? (sc.prePlaySeconds > 0 ? ", on a played save" : "")
               : ", no input, on a played save",
        f.kills, f.killsInStartUp, f.killsAtCommit, f.restarts, f.corruptionReports, f.errorLines,
        f.commitsTraced, f.maxCommitGapMs, f.matchedLast, f.matchedPrevious, f.matchedUnchanged,
        f.mismatches, pct(0.5), lags.empty() ? 0.0 : lags.back(), f.maxLostActionMs,
        f.restartsThatLostActions, f.maxLostPassiveMs, f.maxUncollectedLost);
    if (!finalFigures.empty()) std::printf("        final state: %s\n", finalFigures.c_str());
    for (const std::string& failure : f.failures) std::printf("FAILED: %s\n", failure.c_str());
    std::fflush(stdout);
  }

 private:
  static std::string Num(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
  }

  std::vector<std::string> GameArgs(const fs::path& dir, const fs::path& trace, int run,
                                    double factor, bool bot) const {
    std::vector<std::string> args = {
        o_.game,      "--headless",      "--seconds",
        "1000000",    "--seed",          std::to_string(o_.seed + static_cast<std::uint64_t>(run)),
        "--data-dir", dir.string(),      "--realtime-factor",
        Num(factor),  "--trace-commits", trace.string()};
    if (bot) args.push_back("--bot");
    return args;
  }

  int Run(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
    const pid_t pid = Spawn(args, out, err);
    return pid < 0 ? -1 : WaitExit(pid);
  }

  int RunToEnd(const fs::path& dir, const fs::path& trace, std::vector<std::string> extra,
               const fs::path& stem) {
    std::vector<std::string> args = {
        o_.game,      "--headless", "--bot",           "--seed",      std::to_string(o_.seed),
        "--data-dir", dir.string(), "--trace-commits", trace.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return Run(args, fs::path(stem) += ".out", fs::path(stem) += ".err");
  }

  // Watches a trace for its next commit line. The new bytes are read through one descriptor
  // into a fixed buffer, and the descriptor is closed only after the kill, so that the kill
  // follows the line within microseconds, while that commit is on its way to the file.
  class CommitWatch {
   public:
    explicit CommitWatch(const fs::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {
      struct stat st {};
      if (fd_ >= 0 && ::fstat(fd_, &st) == 0) seen_ = st.st_size;
    }
    ~CommitWatch() {
      if (fd_ >= 0) ::close(fd_);
    }
    CommitWatch(const CommitWatch&) = delete;
    CommitWatch& operator=(const CommitWatch&) = delete;

    // Spins until a commit line is added (or the time is up).
    void Wait(std::chrono::milliseconds limit) {
      if (fd_ < 0) return;
      static constexpr std::string_view kCommit = "\"event\":\"commit\"";
      const auto end = std::chrono::steady_clock::now() + limit;
      struct stat st {};
      while (std::chrono::steady_clock::now() < end) {
        if (::fstat(fd_, &st) != 0 || st.st_size <= seen_) continue;
        const ssize_t n = ::pread(fd_, buffer_, sizeof buffer_, seen_);
        if (n <= 0) continue;
        seen_ += n;
        if (std::string_view(buffer_, static_cast<std::size_t>(n)).find(kCommit) !=
            std::string_view::npos)
          return;
      }
    }

   private:
    int fd_;
    off_t seen_ = 0;
    char buffer_[1 << 16];
  };

  // The stores report a damaged file on stderr, and the game prints nothing else there.
  static void CheckStderr(const fs::path& err, const char* name, int run, Tally& f) {
    for (const std::string& line : Lines(ReadFile(err))) {
      if (line.find("damaged") != std::string::npos || line.find("corrupt") != std::string::npos)
        ++f.corruptionReports;
      else
        ++f.errorLines;
      f.failures.push_back(std::string(name) + " run " + std::to_string(run) + ": " + line);
    }
  }

  static void CheckNoDamagedFiles(const fs::path& dir, const char* name, Tally& f) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string file = entry.path().filename().string();
      if (file.find(".corrupt-") != std::string::npos) {
        ++f.corruptionReports;
        f.failures.push_back(std::string(name) + ": a damaged database was moved aside: " + file);
      }
    }
  }

  // After a run that loaded `t.loaded`: the next start may find its last commit, or the
  // commit before it if the kill came while the last was on its way to the file.
  static void NextCandidates(const Trace& t, int run, std::vector<Candidate>& candidates) {
    std::vector<Candidate> next;
    for (auto it = t.commits.rbegin(); it != t.commits.rend() && next.size() < 2; ++it)
      if (!it->rolledBack)
        next.push_back({it->state, run, it->wallNs, it->liveUncollected, it->line});
    if (next.size() < 2) next.push_back({*t.loaded, run, std::nullopt, 0, 0});
    candidates = std::move(next);
  }

  static void Merge(Tally& total, const Tally& f) {
    total.kills += f.kills;
    total.killsInStartUp += f.killsInStartUp;
    total.killsAtCommit += f.killsAtCommit;
    total.restarts += f.restarts;
    total.corruptionReports += f.corruptionReports;
    total.errorLines += f.errorLines;
    total.mismatches += f.mismatches;
    total.matchedLast += f.matchedLast;
    total.matchedPrevious += f.matchedPrevious;
    total.matchedUnchanged += f.matchedUnchanged;
    total.commitsTraced += f.commitsTraced;
    total.lagsMs.insert(total.lagsMs.end(), f.lagsMs.begin(), f.lagsMs.end());
    total.maxLostActionMs = std::max(total.maxLostActionMs, f.maxLostActionMs);
    total.maxLostPassiveMs = std::max(total.maxLostPassiveMs, f.maxLostPassiveMs);
    total.restartsThatLostActions += f.restartsThatLostActions;
    total.maxCommitGapMs = std::max(total.maxCommitGapMs, f.maxCommitGapMs);
    total.maxUncollectedLost = std::max(total.maxUncollectedLost, f.maxUncollectedLost);
    total.failures.insert(total.failures.end(), f.failures.begin(), f.failures.end());
  }

  Options o_;
  fs::path work_;
  std::mt19937_64 rng_;
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--game" && (v = value())) {
      o.game = v;
    } else if (a == "--seed" && (v = value())) {
      o.seed = std::strtoull(v, nullptr, 10);
    } else if (a == "--kills" && (v = value())) {
      o.kills = std::atoi(v);
    } else if (a == "--pre-play" && (v = value())) {
      o.prePlaySeconds = std::atof(v);
    } else if (a == "--slack-ms" && (v = value())) {
      o.slackMs = std::atof(v);
    } else if (a == "--keep") {
      o.keep = true;
    } else {
      std::fprintf(stderr, "crash_safety: unknown or incomplete option %s\n", a.c_str());
      return false;
    }
  }
  if (o.game.empty() || o.kills < 1) {
    std::fprintf(stderr,
                 "usage: crash_safety --game PATH [--seed N] [--kills N] "
                 "[--pre-play SECONDS] [--slack-ms N] [--keep]\n");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) return 2;
  char pattern[] = "/tmp/brickfield-crash.XXXXXX";
  if (!mkdtemp(pattern)) {
    std::perror("crash_safety: mkdtemp");
    return 2;
  }
  const fs::path work = pattern;
  std::printf("crash safety: seed %llu, %d kills per scenario, work folder %s\n",
              static_cast<unsigned long long>(o.seed), o.kills, work.c_str());
  const Scenario scenarios[] = {
      {"fresh", 50, 0},
      {"played", 50, o.prePlaySeconds},
      {"fast", 400, 0},
      // At real pace, as a phone plays: kills come before and after passive commits are due.
      {"quiet", 1, o.prePlaySeconds, false, 0.5, 1000, 12000},
  };
  Harness harness(o, work);
  Tally total;
  bool ok = true;
  for (const Scenario& sc : scenarios) ok = harness.RunScenario(sc, total) && ok;

  std::printf(
      "crash safety: %d kills, %d restarts, %d corruption reports, %d error lines, %d restarts "
      "that loaded neither of the last two commits; oldest action lost %.1f ms (allowed %.0f "
      "ms), oldest passive write lost %.1f ms (allowed %.0f ms); max uncollected money not yet "
      "stored %.1f\n",
      total.kills, total.restarts, total.corruptionReports, total.errorLines, total.mismatches,
      total.maxLostActionMs, kCommitIntervalMs + o.slackMs, total.maxLostPassiveMs,
      kPassiveIntervalMs + o.slackMs, total.maxUncollectedLost);
  std::error_code ec;
  if (ok && !o.keep)
    fs::remove_all(work, ec);
  else
    std::printf("crash safety: the runs are kept in %s\n", work.c_str());
  return ok ? 0 : 1;
}
