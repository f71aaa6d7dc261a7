// An offline reward shown and never collected stays the player's: the real program is
// killed with the panel open, and the next start shows it again and pays it once.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/idle_session.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/offline_reward.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/stores.h"
#include "support/files.h"

namespace brickfield {
namespace {

using testing::TempDir;

// Starts the real program on `dir` with `args`; its output is dropped.
pid_t Spawn(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {BRICKFIELD_GAME, "--headless", "--data-dir", dir.path().string()});
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(OfflineOwed, ARewardShownWhenTheProgramIsKilledIsShownAgainAndPaidOnce) {
  TempDir dir("offline_owed");
  // A played save, then a last save on another day: the next start owes the maximum.
  const int played = Wait(Spawn(dir, {"--seconds", "120", "--bot", "--seed", "3"}));
  ASSERT_TRUE(WIFEXITED(played) && WEXITSTATUS(played) == 0);
  Log log;
  log.SetCapture(true);
  {
    auto storage = Storage::OpenFolder(dir.path(), log);
    ASSERT_TRUE(storage);
    ASSERT_GT(storage->saves().LoadFloat(OfflineReward::kAllDamageId), 0.0f);
    storage->saves().Save(OfflineReward::kDateTimeId, std::vector<int>{2020, 1, 1, 0, 0});
    // Thirty minutes of offline reward bought.
    storage->saves().Save("IdleGainsMinuteslevel", 3);
    storage->saves().Save("IdleGainsMinutescount", 30.0f);
    storage->Commit();
  }

  // Started, the panel shown, and killed before anything is collected.
  // The first commit after the start carries the reward shown; once a second one is on its
  // way, the first is in the file.
  const auto trace = dir.path() / "commits.jsonl";
  const pid_t pid =
      Spawn(dir, {"--seconds", "60", "--realtime-factor", "1", "--trace-commits", trace.string()});
  for (int i = 0; i < 600; ++i) {
    const std::string lines = testing::ReadBytes(trace);
    std::size_t commits = 0;
    for (std::size_t at = lines.find("\"commit\""); at != std::string::npos;
         at = lines.find("\"commit\"", at + 1))
      ++commits;
    if (commits >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // A second start meanwhile is refused: the folder is in use, so nothing is shown or paid
  // twice.
  const int second = Wait(Spawn(dir, {"--seconds", "1", "--bot", "--seed", "3"}));
  EXPECT_TRUE(WIFEXITED(second) && WEXITSTATUS(second) == 2);
  ASSERT_EQ(kill(pid, SIGKILL), 0);
  const int killed = Wait(pid);
  ASSERT_TRUE(WIFSIGNALED(killed)) << "the program ended before the kill";
  float owed = 0;
  {
    auto storage = Storage::OpenFolder(dir.path(), log);
    ASSERT_TRUE(storage);
    ASSERT_TRUE(storage->saves().Exists(OfflineReward::kOwedId));
    owed = storage->saves().LoadFloat(OfflineReward::kOwedId);
  }
  ASSERT_GT(owed, 0.0f);

  // The next start shows it again (with what the last seconds may add) and pays it once.
  RunOptions o;
  o.dataDir = dir.path().string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  std::string error;
  int code = 0;
  auto game = IdleSession::Open(o, &error, &code);
  ASSERT_TRUE(game) << error;
  game->engine().log().SetCapture(true);
  game->Start();
  game->Frame();
  Scene& scene = *game->engine().scene();
  OfflineReward& reward = *scene.FindObjectOfType<OfflineReward>();
  EXPECT_TRUE(scene.Find(idle_names::kOfflinePanel)->activeSelf());
  EXPECT_GE(reward._reward, owed);
  FloatData& money = *game->content().assets.money;
  const float before = money.Count();
  reward.Collect();
  reward.Collect();
  EXPECT_FLOAT_EQ(money.Count(), before + reward._reward);
  EXPECT_FALSE(game->engine().saves().Exists(OfflineReward::kOwedId));
  game->Stop();
  EXPECT_EQ(game->engine().log().ErrorCount(), 0);
  EXPECT_EQ(log.ErrorCount(), 0);
}

}  // namespace
}  // namespace brickfield
