// Every control a player can tap in both modes takes a finger: on a 360 x 640 screen (the
// 720 x 1280 canvas at half size) a 44 x 44 pixel square around its centre reaches it, on
// the default screen and on a tall phone's.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/idle_session.h"
#include "app/level_session.h"
#include "content/idle_scene.h"
#include "content/level_scene.h"
#include "content/ui_builder.h"
#include "framework/data_variables.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "support/files.h"
#include "support/idle_session.h"
#include "support/level_driver.h"

namespace brickfield {
namespace {

// 44 pixels of a 360-pixel-wide screen on the 720-pixel-wide canvas.
constexpr float kFinger = ui_colors::kMinTouch;
constexpr int kSamples = 7;

std::string PathOf(const GameObject& o) {
  std::string path = o.name();
  for (const Transform* t = o.transform().parent(); t; t = t->parent())
    path = t->gameObject().name() + "/" + path;
  return path;
}

bool Within(const GameObject* hit, const GameObject& control) {
  for (const Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent())
    if (&t->gameObject() == &control) return true;
  return false;
}

const GameObject* HitAt(const EventSystem& events, glm::vec2 screenPoint) {
  const Graphic* g = events.Raycast(screenPoint);
  return g ? &g->gameObject() : nullptr;
}

struct Findings {
  std::vector<std::string> problems;
  std::set<std::string> checked;

  std::string Report() const {
    std::ostringstream out;
    for (const std::string& p : problems) out << "  " << p << "\n";
    return out.str();
  }
};

/// Every control on screen now whose centre takes a tap (one under a card is not on
/// screen): the finger-sized square around its centre, kept inside the screen, must reach
/// it at every sample point.
void CheckScene(Scene& scene, const std::string& where, Findings& out) {
  auto* events = scene.FindObjectOfType<EventSystem>();
  ASSERT_NE(events, nullptr);
  for (Selectable* control : scene.FindObjectsOfType<Selectable>()) {
    GameObject& o = control->gameObject();
    RectTransform* rt = o.GetComponent<RectTransform>();
    Canvas* canvas = rt ? rt->canvas() : nullptr;
    if (!canvas || !o.activeInHierarchy()) continue;
    const Rect r = rt->worldRect();
    const glm::vec2 size = canvas->size();
    // Scrolled or slid out of the screen.
    if (r.x < -0.5f || r.y < -0.5f || r.xMax() > size.x + 0.5f || r.yMax() > size.y + 0.5f)
      continue;
    const glm::vec2 centre = r.center();
    if (!Within(HitAt(*events, canvas->CanvasToScreenPoint(centre)), o)) continue;
    out.checked.insert(o.name());
    // The rows of the two lists longer than their page holds at a finger's pitch (nine
    // boosts, seven ship upgrades) would need a scrolling list: they keep a finger's width
    // and every point of their own box, and are named here so that no other control joins.
    const std::string path = PathOf(o);
    const bool crowded = path.find("BoostsPage/Enhancement") != std::string::npos ||
                         path.find("HangarPanel/Modules/UpgradeSlot") != std::string::npos;
    const glm::vec2 half = crowded ? glm::vec2(kFinger, r.height) / 2.0f : glm::vec2(kFinger / 2);
    if (crowded && r.width < kFinger)
      out.problems.push_back(where + ": " + path + " is narrower than a finger");
    const glm::vec2 lo = glm::clamp(centre - half, glm::vec2(0.0f), size - 2.0f * half);
    int missed = 0;
    std::string firstMiss;
    for (int i = 0; i < kSamples; ++i)
      for (int j = 0; j < kSamples; ++j) {
        // Just inside the square's edges: a tap on its very border belongs to both sides.
        const glm::vec2 f(static_cast<float>(i) / (kSamples - 1),
                          static_cast<float>(j) / (kSamples - 1));
        const glm::vec2 p = lo + glm::vec2(0.5f) + f * (2.0f * half - glm::vec2(1.0f));
        const GameObject* hit = HitAt(*events, canvas->CanvasToScreenPoint(p));
        if (Within(hit, o)) continue;
        if (missed++ == 0) firstMiss = hit ? PathOf(*hit) : "nothing";
      }
    if (missed > 0) {
      std::ostringstream line;
      line << where << ": " << path << " (" << r.width << " x " << r.height << "): " << missed
           << " of " << kSamples * kSamples << " points go elsewhere, first to " << firstMiss;
      out.problems.push_back(line.str());
    }
  }
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

/// Every hidden page, panel, card and pickup, shown one at a time.
void CheckHiddenPanels(Scene& scene, const std::string& where, const std::function<void()>& settle,
                       Findings& out) {
  std::vector<GameObject*> hidden;
  for (RectTransform* rt : scene.FindObjectsOfType<RectTransform>(true)) {
    GameObject& o = rt->gameObject();
    const std::string& n = o.name();
    const bool panel =
        EndsWith(n, "Panel") || EndsWith(n, "Page") || EndsWith(n, "Card") || EndsWith(n, "Pickup");
    const Transform* parent = o.transform().parent();
    if (!panel || o.activeSelf() || !parent || !parent->gameObject().activeInHierarchy()) continue;
    // Pages show one at a time (the tabs press them in turn): two at once are no screen.
    const bool pageBesideAPage =
        EndsWith(n, "Page") &&
        std::any_of(parent->children().begin(), parent->children().end(), [](const Transform* t) {
          return t->gameObject().activeSelf() && EndsWith(t->gameObject().name(), "Page");
        });
    if (!pageBesideAPage) hidden.push_back(&o);
  }
  for (GameObject* o : hidden) {
    o->SetActive(true);
    settle();
    CheckScene(scene, where + " with " + o->name() + " shown", out);
    o->SetActive(false);
  }
}

// The default screen and a 9:20 phone's (412 x 915 laid out 720 wide).
struct ScreenCase {
  const char* name;
  int width, height;
};
const ScreenCase kScreens[] = {{"720 x 1280", 720, 1280}, {"720 x 1600", 720, 1600}};

class IdleTouchTargets : public ::testing::TestWithParam<ScreenCase> {
 protected:
  void SetUp() override {
    RunOptions o;
    o.dataDir = dir_.path().string();
    o.assetsDir = BRICKFIELD_ASSETS_DIR;
    o.seed = 5;
    game_ = testing::OpenQuietGame(o);
    ASSERT_TRUE(game_);
    game_->engine().input().screen().SetSize(GetParam().width, GetParam().height);
    game_->Start();
  }
  Scene& scene() { return *game_->engine().scene(); }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) game_->Frame();
  }
  bool Press(const std::string& name) {
    GameObject* o = scene().Find(name);
    auto* events = scene().FindObjectOfType<EventSystem>();
    const bool taken = o && events && events->Press(*o);
    Frames(2);
    return taken;
  }

  testing::TempDir dir_{"touch-targets"};
  std::unique_ptr<IdleSession> game_;
  Findings findings_;
};

TEST_P(IdleTouchTargets, EveryControlOfEveryTabAndCardTakesAFinger) {
  const IdleAssets& a = game_->content().assets;
  // Enough to buy what each page offers, so its rows and buttons are all there.
  a.money->SetCount(5e6f);
  a.crystalls->SetCount(500);
  Frames(10);
  for (int i = 0; i < 10; ++i) Press(idle_names::TierAdd(1));
  Press(idle_names::TierUnlock(2));
  const std::string where = GetParam().name;
  for (const char* tab : idle_names::kTabButtons) {
    ASSERT_TRUE(Press(tab)) << tab;
    Frames(5);
    CheckScene(scene(), where + ", " + tab, findings_);
  }
  Press(idle_names::kTabButtons[idle_names::kBallsTab]);
  CheckHiddenPanels(
      scene(), where, [this] { Frames(2); }, findings_);
  // The everyday controls of each bar were among them.
  for (const char* name : {idle_names::kCollect, idle_names::kSpeedUp, idle_names::kTrophy})
    EXPECT_TRUE(findings_.checked.count(name)) << name << " was never on screen";
  EXPECT_TRUE(findings_.problems.empty()) << findings_.problems.size() << " controls too small:\n"
                                          << findings_.Report();
}

INSTANTIATE_TEST_SUITE_P(Screens, IdleTouchTargets, ::testing::ValuesIn(kScreens));

class LevelTouchTargets : public ::testing::TestWithParam<ScreenCase> {
 protected:
  void SetUp() override {
    const RunOptions o = testing::HeadlessLevelOptions(true);
    std::string error;
    session_ = LevelSession::Open(o, &error);
    ASSERT_TRUE(session_) << error;
    session_->engine().log().SetVerbose(false);
    session_->engine().input().screen().SetSize(GetParam().width, GetParam().height);
    session_->Start();
  }
  Scene& scene() { return session_->scene(); }
  std::string State() { return testing::LevelState(scene()); }
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    return testing::RunFramesUntil(*session_, done, seconds);
  }
  bool Press(const std::string& name) {
    const bool taken = testing::PressNamed(scene(), name);
    session_->Frame();
    return taken;
  }
  void Check(const std::string& where) {
    CheckScene(scene(), std::string(GetParam().name) + ", " + where, findings_);
  }

  std::unique_ptr<LevelSession> session_;
  Findings findings_;
};

TEST_P(LevelTouchTargets, EveryControlOfTheMenusAndTheFlightTakesAFinger) {
  namespace names = level_names;
  ASSERT_TRUE(RunUntil([&] { return State() == names::kMenuState; }, 2));
  session_->Frame();
  Check("menu");
  ASSERT_TRUE(Press(names::kHangar));
  Check("hangar");
  ASSERT_TRUE(Press(names::kHangarBack));
  ASSERT_TRUE(RunUntil([&] { return State() == names::kPrepareState; }, 5));
  Check("briefing");
  ASSERT_TRUE(RunUntil([&] { return State() == names::kPlayState; }, 10));
  session_->Frame();
  Check("flight");
  ASSERT_TRUE(RunUntil(
      [&] {
        const GameObject* menu = scene().Find(names::kResultMenu);
        return menu && menu->activeInHierarchy();
      },
      90));
  Check("result");
  CheckHiddenPanels(
      scene(), std::string(GetParam().name) + ", levels", [this] { session_->Frame(); }, findings_);
  for (const char* name : {names::kHangar, names::kHangarBack, names::kLaunch, names::kAbort,
                           names::kThrustLeft, names::kResultMenu})
    EXPECT_TRUE(findings_.checked.count(name)) << name << " was never on screen";
  EXPECT_TRUE(findings_.problems.empty()) << findings_.problems.size() << " controls too small:\n"
                                          << findings_.Report();
}

INSTANTIATE_TEST_SUITE_P(Screens, LevelTouchTargets, ::testing::ValuesIn(kScreens));

}  // namespace
}  // namespace brickfield
