// What a returning player sees: the real content is played, quit cleanly and started again
// on the same data folder, and the first drawn frame after the start must show what the
// last frame before the quit showed (captions, labels, bar fills, button states).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>

#include "app/bot.h"
#include "app/idle_session.h"
#include "app/level_session.h"
#include "content/idle_scene.h"
#include "content/level_scene.h"
#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "platform/engine.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "support/files.h"

namespace brickfield {
namespace {

using testing::TempDir;

/// Everything a player can read or press, by object path: each active object's enabled
/// text, filled image and control. Objects named in `moving` (and what is under them) are
/// left out: they legitimately differ from one start to the next.
using View = std::map<std::string, std::string>;

struct Walk {
  const std::set<std::string>& moving;
  View out;
  std::map<std::string, int> seen;

  void Gather(const Transform& t, const std::string& parent) {
    const GameObject& o = t.gameObject();
    if (!o.activeSelf() || moving.count(o.name())) return;
    std::string path = parent + "/" + o.name();
    // Siblings of one name (rows of a list) are told apart by their place.
    if (const int n = seen[path]++; n > 0) path += "[" + std::to_string(n) + "]";
    if (const auto* text = o.GetComponent<Text>(); text && text->enabled() && !text->text.empty())
      out[path + " text"] = text->text;
    if (const auto* image = o.GetComponent<Image>();
        image && image->enabled() && image->type == Image::Type::Filled) {
      char fill[16];
      std::snprintf(fill, sizeof fill, "%.2f", image->fillAmount());
      out[path + " fill"] = fill;
    }
    if (const auto* control = o.GetComponent<Selectable>())
      out[path + " control"] = control->IsInteractable() ? "on" : "off";
    for (const Transform* child : t.children()) Gather(*child, path);
  }
};

View Visible(Scene& scene, const std::set<std::string>& moving) {
  Walk walk{moving, {}, {}};
  for (const Transform* root : scene.roots()) walk.Gather(*root, "");
  return walk.out;
}

// "path: before -> after" for every difference; empty when the views agree.
std::string Differences(const View& before, const View& after) {
  std::ostringstream out;
  for (const auto& [key, value] : before) {
    auto it = after.find(key);
    if (it == after.end())
      out << key << ": \"" << value << "\" -> gone\n";
    else if (it->second != value)
      out << key << ": \"" << value << "\" -> \"" << it->second << "\"\n";
  }
  for (const auto& [key, value] : after)
    if (!before.count(key)) out << key << ": new -> \"" << value << "\"\n";
  return out.str();
}

std::unique_ptr<IdleSession> OpenIdle(const TempDir& dir, bool bot) {
  RunOptions o;
  o.seed = 3;
  o.dataDir = dir.path().string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.bot = bot;
  std::string error;
  int code = 0;
  auto game = IdleSession::Open(o, &error, &code);
  EXPECT_TRUE(game) << error;
  if (game) {
    game->engine().log().SetCapture(true);
    // One minute of the local clock for both runs: no time away, so no offline reward.
    game->engine().clock().Set({2026, 12, 24, 20, 0});
  }
  return game;
}

// The clocks of running bonuses and the offline panel are what may move between two starts;
// so may the income of the last seconds (a start has earned nothing yet) and an unlock's
// banner (shown once, when it unlocks).
const std::set<std::string> kIdleMoving = {idle_names::kOfflinePanel, "BallBonusPanelTime",
                                           "DoubleBonusPanelTime",    "DoubleBonusPanelClock",
                                           idle_names::kIncome,       "AchievementToastHost"};

TEST(RestartView, TheIdleGameShowsOnItsFirstFrameWhatItShowedBeforeTheQuit) {
  TempDir dir("restart_idle");
  View before;
  int stage = 0;
  {
    auto game = OpenIdle(dir, true);
    ASSERT_TRUE(game);
    game->Start();
    game->Run(300);
    ASSERT_GE(game->content().assets.stage->Count(), 3) << "the bot should have cleared stages";
    // Quit on the frame a stage is cleared: the field respawns whole at a start, so that is
    // the frame whose stage bar a start shows again.
    // A start opens on the balls page at the x1 step, and a bonus ball does not outlive its
    // run: the quit comes while the bot looks at the balls and no bonus ball flies.
    IntData& counter = *game->content().assets.stage;
    Scene& scene = *game->engine().scene();
    const GameObject* balls = scene.Find("BallsPage");
    ASSERT_TRUE(balls);
    const auto bonusBallShown = [&] {
      for (const auto& [path, value] : Visible(scene, kIdleMoving))
        if (path.find("/BallBonusPanel") != std::string::npos) return true;
      return false;
    };
    int from = counter.Count();
    const int first = from;
    for (int i = 0; i < 60 * 600; ++i) {
      game->Frame();
      if (counter.Count() == from) continue;
      if (balls->activeInHierarchy() && !bonusBallShown()) break;
      from = counter.Count();
    }
    ASSERT_GT(counter.Count(), first);
    ASSERT_TRUE(balls->activeInHierarchy());
    std::string why;
    ASSERT_TRUE(PressNamed(scene, idle_names::kBulkSteps[0], &why)) << why;
    stage = counter.Count();
    before = Visible(*game->engine().scene(), kIdleMoving);
    ASSERT_EQ(before["/Canvas/TopBar/StageText text"],
              std::string("#").append(std::to_string(stage)));
    game->Stop();
    EXPECT_EQ(game->engine().log().ErrorCount(), 0);
  }
  auto game = OpenIdle(dir, false);
  ASSERT_TRUE(game);
  game->Start();
  game->Frame();
  EXPECT_EQ(game->content().assets.stage->Count(), stage);
  const View after = Visible(*game->engine().scene(), kIdleMoving);
  EXPECT_EQ(Differences(before, after), "");
  EXPECT_EQ(game->engine().log().ErrorCount(), 0);
}

std::unique_ptr<LevelSession> OpenLevels(const TempDir& dir, bool pilot) {
  RunOptions o;
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.headless = true;
  o.bot = pilot;
  o.seed = 7;
  o.dataDir = dir.path().string();
  std::string error;
  auto session = LevelSession::Open(o, &error);
  EXPECT_TRUE(session) << error;
  if (session) session->engine().log().SetCapture(true);
  return session;
}

std::string StateOf(LevelSession& session) {
  auto* game = session.scene().FindObjectOfType<Game>();
  return game && game->_curState ? game->_curState->gameObject().name() : "";
}

TEST(RestartView, TheLevelModeShowsOnItsFirstFrameWhatItShowedBeforeTheQuit) {
  TempDir dir("restart_levels");
  View before;
  {
    auto session = OpenLevels(dir, true);
    ASSERT_TRUE(session);
    session->Start();
    for (int i = 0; i < 60 * 300 && session->finished() < 2; ++i) session->Frame();
    ASSERT_GE(session->finished(), 2) << "the pilot should have played two levels";
    // Back to the menu by hand, the screen a start opens on.
    Scene& scene = session->scene();
    auto press = [&](const char* name) {
      if (GameObject* o = scene.Find(name)) scene.FindObjectOfType<EventSystem>()->Press(*o);
    };
    for (int i = 0; i < 60 * 10 && StateOf(*session) != level_names::kMenuState; ++i) {
      if (StateOf(*session) == level_names::kPrepareState) press(level_names::kPrepareMenu);
      if (StateOf(*session) == level_names::kResultState) press(level_names::kResultMenu);
      session->engine().Frame(LevelSession::kFrame);
    }
    ASSERT_EQ(StateOf(*session), level_names::kMenuState);
    session->engine().Frame(LevelSession::kFrame);
    before = Visible(scene, {});
    ASSERT_NE(before["/Canvas/MenuPanel/MenuStars text"], "");
    session->Stop();
    EXPECT_EQ(session->engine().log().ErrorCount(), 0);
  }
  auto session = OpenLevels(dir, false);
  ASSERT_TRUE(session);
  session->Start();
  session->Frame();
  const View after = Visible(session->scene(), {});
  EXPECT_EQ(Differences(before, after), "");
  EXPECT_EQ(session->engine().log().ErrorCount(), 0);
}

}  // namespace
}  // namespace brickfield
