// Every text a player can reach in both modes, as the renderer draws it on a 360 x 640
// screen: its colour against the fill it sits on, and the size it is drawn at.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/idle_session.h"
#include "app/level_session.h"
#include "app/renderer.h"
#include "content/idle_scene.h"
#include "content/level_scene.h"
#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "game/balls.h"
#include "game/tier_panel.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "support/files.h"
#include "support/level_driver.h"

namespace brickfield {
namespace {

constexpr int kSmallW = 360;
constexpr int kSmallH = 640;
constexpr int kMinPixels = 14;
// Disabled controls too: the price on a button the player cannot press yet is what they
// read to know how far off it is.
constexpr double kMinContrast = 4.5;

// Turns an sRGB channel into linear light, with values outside 0 to 1 clamped first. The curve is
// a straight line near black and a power above it: 0.5 becomes about 0.214.
double Channel(float c) {
  const double v = std::clamp(static_cast<double>(c), 0.0, 1.0);
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
// Relative luminance: the weights add up to 1, so white gives 1 and black 0. Alpha is not looked
// at, so a translucent colour has to be blended with `Over` first.
double Luminance(Color c) {
  return 0.2126 * Channel(c.r) + 0.7152 * Channel(c.g) + 0.0722 * Channel(c.b);
}
// The order of the arguments does not matter, since the lighter one is always divided by the
// darker. The added 0.05 keeps black from dividing by zero and sets the range: white on black is
// 1.05 / 0.05 = 21, equal colours give 1.
double Contrast(Color a, Color b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// `top` drawn over an opaque `below`.
Color Over(Color top, Color below) {
  // Alpha is clamped so that an overbright value cannot push the blend past `top`. The result is
  // opaque, which lets it serve as `below` for the next layer.
  const float a = std::clamp(top.a, 0.0f, 1.0f);
  return {top.r * a + below.r * (1 - a), top.g * a + below.g * (1 - a),
          top.b * a + below.b * (1 - a), 1.0f};
}

TEST(Contrast, MatchesTheKnownRatios) {
  EXPECT_NEAR(Contrast(Color::white, Color::black), 21.0, 1e-6);
  EXPECT_NEAR(Contrast(Color::white, Color::white), 1.0, 1e-9);
  // A mid grey that sits on the 4.5:1 boundary against white.
  EXPECT_NEAR(Contrast(Color::FromBytes(118, 118, 118), Color::white), 4.54, 0.01);
  const Color half = Over(Color{1, 1, 1, 0.5f}, Color::black);
  EXPECT_NEAR(half.r, 0.5f, 1e-6);
}

// An empty string counts as blank too, because `all_of` holds on an empty range. The characters
// are taken as unsigned since `isspace` is undefined for negative values, which UTF-8 bytes can
// be.
bool Blank(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); });
}

// The part of an image that is painted, in canvas pixels.
Rect Painted(const Image& image, const Rect& r) {
  if (image.type != Image::Type::Filled) return r;
  const float f = image.fillAmount();
  switch (image.fillMethod) {
    case Image::FillMethod::Horizontal:
      // The painted strip grows from the left, or from the right when the origin is 1. For x 10,
      // width 100 and a fill of 0.25 it covers 10 to 35, or 85 to 110 from the right.
      return {image.fillOrigin == 1 ? r.xMax() - r.width * f : r.x, r.y, r.width * f, r.height};
    case Image::FillMethod::Vertical:
      return {r.x, image.fillOrigin == 1 ? r.yMax() - r.height * f : r.y, r.width, r.height * f};
    case Image::FillMethod::Radial:
      // A radial fill is not a rectangle, so it is treated as covering its whole box.
      break;
  }
  return r;
}

// Tells whether the image paints the point `p`, edges included. The painted part is tested first,
// so a point in the empty end of a partly filled bar does not count.
bool Covers(const Image& image, const Rect& r, glm::vec2 p) {
  const Rect painted = Painted(image, r);
  if (p.x < painted.x || p.x > painted.xMax() || p.y < painted.y || p.y > painted.yMax())
    return false;
  if (image.sprite != "circle") return true;
  const glm::vec2 c = {r.x + r.width / 2, r.y + r.height / 2};
  // A circle sprite covers the ellipse inside its box. Offsets are divided by the half sizes: in a
  // 40 by 20 box, a point 15 across and 8 up gives 0.75² + 0.8² = 1.2, which is outside although
  // the box contains it.
  const glm::vec2 d = (p - c) / glm::vec2(r.width / 2, r.height / 2);
  return glm::dot(d, d) <= 1.0f;
}

/// Draws into nothing: a software renderer at the small screen size, for its font.
class SmallScreen {
 public:
  explicit SmallScreen(Log& log) {
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, kSmallW, kSmallH, 32, SDL_PIXELFORMAT_ARGB8888);
    sdl_ = SDL_CreateSoftwareRenderer(surface_);
    renderer_ = std::make_unique<Renderer>(sdl_, log);
  }
  ~SmallScreen() {
    // The Renderer goes first because it was built on `sdl_`, and `sdl_` goes before the surface
    // it draws into.
    renderer_.reset();
    SDL_DestroyRenderer(sdl_);
    SDL_FreeSurface(surface_);
  }
  Renderer& renderer() { return *renderer_; }

 private:
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* sdl_ = nullptr;
  std::unique_ptr<Renderer> renderer_;
};

// Collects failures over several calls so that one run can report them together. `texts` counts
// the texts examined, which lets a test notice a check that found nothing to look at.
struct Findings {
  std::vector<std::string> problems;
  int texts = 0;

  std::string Report() const {
    std::ostringstream out;
    for (const std::string& p : problems) out << "  " << p << "\n";
    return out.str();
  }
};

// Walks up the parents and puts each name in front, giving a path from the root such as
// "Canvas/Page/Label", so a failure can be found among objects that share a name.
std::string PathOf(const GameObject& o) {
  std::string path = o.name();
  for (const Transform* t = o.transform().parent(); t; t = t->parent())
    path = t->gameObject().name() + "/" + path;
  return path;
}

/// Checks every text the scene draws now.
void CheckScene(Scene& scene, Renderer& renderer, const std::string& where, Findings& out) {
  const std::vector<Canvas::DrawnGraphic> list = Canvas::DrawList(scene);
  const Camera* cam = Camera::main(scene);
  const Color backdrop = cam ? Over(cam->backgroundColor, Color::black) : Color::black;
  const Viewport vp = renderer.FitOutput(scene.input().screen().size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Canvas::DrawnGraphic& dg = list[i];
    if (dg.graphic->graphicType() != GraphicType::Text) continue;
    const auto& text = static_cast<const Text&>(*dg.graphic);
    const Color color = dg.DrawColor();
    if (Blank(text.text) || color.a <= 0.01f) continue;
    const glm::vec2 canvasSize = dg.canvas->size();
    if (dg.rect.xMax() <= 0 || dg.rect.x >= canvasSize.x || dg.rect.yMax() <= 0 ||
        dg.rect.y >= canvasSize.y)
      continue;
    ++out.texts;
    const std::string name = where + ": " + PathOf(text.gameObject()) + " \"" + text.text + "\"";

    const float k = dg.canvas->effectiveScaleFactor() * vp.scale;
    const TextLayout layout = renderer.LayOutText(text, {dg.rect.width * k, dg.rect.height * k}, k);
    if (layout.pixelSize < kMinPixels)
      out.problems.push_back(name + ": drawn at " + std::to_string(layout.pixelSize) + " px");
    if (!layout.fits) out.problems.push_back(name + ": does not fit its box");

    // Where the glyphs are: the laid-out block placed by the text's alignment.
    int widest = 0;
    for (int w : layout.widths) widest = std::max(widest, w);
    const int column = static_cast<int>(dg.TextAlignment()) % 3;
    const float blockW = static_cast<float>(widest) / k;
    const float x = column == 0   ? dg.rect.x + blockW / 2
                    : column == 1 ? dg.rect.x + dg.rect.width / 2
                                  : dg.rect.xMax() - blockW / 2;
    const int row = static_cast<int>(dg.TextAlignment()) / 3;
    const float blockH =
        static_cast<float>(layout.lineHeight * static_cast<int>(layout.lines.size())) / k;
    // Rows run top, middle, bottom; canvas y runs up.
    const float y = row == 0   ? dg.rect.yMax() - blockH / 2
                    : row == 1 ? dg.rect.y + dg.rect.height / 2
                               : dg.rect.y + blockH / 2;
    Color fill = backdrop;
    for (std::size_t j = 0; j < i; ++j) {
      const Canvas::DrawnGraphic& under = list[j];
      if (under.graphic->graphicType() != GraphicType::Image) continue;
      const auto& image = static_cast<const Image&>(*under.graphic);
      if (Covers(image, under.rect, {x, y})) fill = Over(under.DrawColor(), fill);
    }
    const double ratio = Contrast(Over(color, fill), fill);
    if (ratio < kMinContrast) {
      std::ostringstream line;
      line.precision(3);
      line << name << ": contrast " << ratio << " < " << kMinContrast
           << (dg.controlDisabled ? " (disabled)" : "");
      out.problems.push_back(line.str());
    }
  }
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

/// Every hidden page, panel, card and pickup under the canvases, shown one at a time: the
/// pages and overlays any builder adds are checked without this test knowing them.
void CheckHiddenPanels(Scene& scene, Renderer& renderer, const std::string& where,
                       const std::function<void()>& settle, Findings& out) {
  // The list is complete before anything is shown, because showing a panel changes the very states
  // that the search tests.
  std::vector<GameObject*> hidden;
  for (RectTransform* rt : scene.FindObjectsOfType<RectTransform>(true)) {
    GameObject& o = rt->gameObject();
    const std::string& n = o.name();
    const bool panel =
        EndsWith(n, "Panel") || EndsWith(n, "Page") || EndsWith(n, "Card") || EndsWith(n, "Pickup");
    const Transform* parent = o.transform().parent();
    // Takes a panel that is itself switched off under a parent that is showing. One nested in
    // another hidden panel is passed over, since switching it on alone would not make it visible.
    if (panel && !o.activeSelf() && parent && parent->gameObject().activeInHierarchy())
      hidden.push_back(&o);
  }
  for (GameObject* o : hidden) {
    o->SetActive(true);
    // The caller's `settle` runs game frames so that the panel just shown is brought up to date
    // before it is checked. Hiding it again afterwards keeps it from covering the next one.
    settle();
    CheckScene(scene, renderer, where + " with " + o->name() + " shown", out);
    o->SetActive(false);
  }
}

// ---- the idle game

class IdleTextRules : public ::testing::Test {
 protected:
  void SetUp() override {
    RunOptions o;
    o.dataDir = dir_.path().string();
    o.assetsDir = BRICKFIELD_ASSETS_DIR;
    o.seed = 5;
    std::string error;
    int code = 0;
    game_ = IdleSession::Open(o, &error, &code);
    ASSERT_TRUE(game_) << error;
    game_->engine().log().SetVerbose(false);
    game_->Start();
    screen_ = std::make_unique<SmallScreen>(game_->engine().log());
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
  void Check(const std::string& where) {
    CheckScene(scene(), screen_->renderer(), where, findings_);
  }

  testing::TempDir dir_{"legibility"};
  // Members are destroyed in reverse order: the screen, which uses the game's log, goes before the
  // game, and the game before the directory that holds its data.
  std::unique_ptr<IdleSession> game_;
  std::unique_ptr<SmallScreen> screen_;
  Findings findings_;
};

TEST_F(IdleTextRules, EveryTabAndOverlayReadsAtTheSmallScreenSize) {
  const IdleAssets& a = game_->content().assets;
  Frames(10);
  Check("a new game");
  // Nothing affordable yet: every price on its disabled button (collect 0, level up, the
  // shop's head, the crystal boosts).
  for (const char* tab : idle_names::kTabButtons) {
    ASSERT_TRUE(Press(tab)) << tab;
    Frames(5);
    Check(std::string(tab) + " of a new game");
  }
  Press(idle_names::kTabButtons[idle_names::kBallsTab]);
  // A run under way: balls in two tiers, a level bought, an offer and a boost taken.
  a.money->SetCount(5e6f);
  a.crystalls->SetCount(500);
  Frames(2);
  for (int i = 0; i < 10; ++i) Press(idle_names::TierAdd(1));
  Press(idle_names::TierUnlock(2));
  for (int i = 0; i < 3; ++i) Press(idle_names::TierAdd(1));
  Press(idle_names::TierUpgrade(1));
  Press(idle_names::kCollect);
  std::vector<std::string> tabs;
  for (Button* b : scene().FindObjectsOfType<Button>())
    if (EndsWith(b->gameObject().name(), "TabButton")) tabs.push_back(b->gameObject().name());
  ASSERT_GE(tabs.size(), 4u);
  for (const std::string& tab : tabs) {
    ASSERT_TRUE(Press(tab)) << tab;
    Frames(5);
    const int before = findings_.texts;
    Check(tab);
    EXPECT_GT(findings_.texts, before) << "nothing drawn on " << tab;
  }
  Press(idle_names::kShopBuy);
  Press(idle_names::kTabButtons[idle_names::kBoostsTab]);
  Press(idle_names::EnhancementBuy(0));
  Check("after a purchase of each kind");
  Press(idle_names::kTabButtons[idle_names::kBallsTab]);
  CheckHiddenPanels(
      scene(), screen_->renderer(), "idle", [this] { Frames(2); }, findings_);
  // Pages are drawn one at a time, so this comes after the hidden ones are shown over it.
  for (int i = 0; i < 7; ++i) Press(idle_names::TierAdd(1));
  Check("a merge that can be done");
  // A late game: the longest amounts the game writes, on every page, at the size the rest
  // of the screen uses (numbers are shortened, never shrunk).
  a.money->SetCount(987.654321e18f);
  a.uncollectedMoney->SetCount(987.654321e18f);
  a.crystalls->SetCount(9999);
  a.moneyPrestige->SetCount(987.654321e18f);
  // Three-digit levels, as a long game reaches, and the rows written again.
  for (TierArrowBase* tier : scene().FindObjectsOfType<TierArrowBase>()) tier->_curLevel = 999;
  if (auto* rows = scene().FindObjectOfType<ArrowsTiersUI>()) rows->UpdateAllArrows();
  Frames(2);
  for (const std::string& tab : tabs) {
    ASSERT_TRUE(Press(tab)) << tab;
    Frames(5);
    Check(tab + " late in a long game");
  }
  Press(idle_names::kTrophy);
  Frames(40);
  Check("statistics late in a long game");
  Press(idle_names::kAchievementsTab);
  Frames(5);
  Check("achievements late in a long game");
  EXPECT_TRUE(findings_.problems.empty()) << findings_.problems.size() << " texts fail:\n"
                                          << findings_.Report();
}

// ---- the level mode

class LevelTextRules : public ::testing::Test {
 protected:
  void SetUp() override {
    const RunOptions o = testing::HeadlessLevelOptions(true);
    std::string error;
    session_ = LevelSession::Open(o, &error);
    ASSERT_TRUE(session_) << error;
    session_->engine().log().SetVerbose(false);
    session_->Start();
    screen_ = std::make_unique<SmallScreen>(session_->engine().log());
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
    const int before = findings_.texts;
    CheckScene(scene(), screen_->renderer(), where, findings_);
    EXPECT_GT(findings_.texts, before) << "nothing drawn in " << where;
  }

  // Declared before `screen_` so that it is destroyed after it, since the screen's renderer uses
  // this session's log.
  std::unique_ptr<LevelSession> session_;
  std::unique_ptr<SmallScreen> screen_;
  Findings findings_;
};

TEST_F(LevelTextRules, MenuHangarBriefingFlightAndResultReadAtTheSmallScreenSize) {
  namespace names = level_names;
  ASSERT_TRUE(RunUntil([&] { return State() == names::kMenuState; }, 2));
  session_->Frame();
  Check("menu");
  ASSERT_TRUE(Press(names::kHangar));
  Check("hangar");
  Press(names::kShipNext);
  Check("hangar, a locked ship");
  // Steps back to the ship that was selected on entry before leaving the hangar, undoing the step
  // made for the check.
  Press(names::kShipPrev);
  ASSERT_TRUE(Press(names::kHangarBack));
  // The pilot takes it from the menu: briefing, flight and result.
  ASSERT_TRUE(RunUntil([&] { return State() == names::kPrepareState; }, 5));
  Check("briefing");
  ASSERT_TRUE(RunUntil([&] { return State() == names::kPlayState; }, 10));
  session_->Frame();
  Check("flight");
  ASSERT_TRUE(RunUntil([&] { return State() == names::kResultState; }, 90));
  Check("result");
  // The result's buttons are waited for separately because they may not be there yet when the
  // state is entered, so the screen is checked both before and after.
  ASSERT_TRUE(RunUntil([&] { return scene().Find(names::kResultButtons) != nullptr; }, 10));
  Check("result with its buttons");
  CheckHiddenPanels(
      scene(), screen_->renderer(), "levels", [this] { session_->Frame(); }, findings_);
  EXPECT_TRUE(findings_.problems.empty()) << findings_.problems.size() << " texts fail:\n"
                                          << findings_.Report();
}

}  // namespace
}  // namespace brickfield
