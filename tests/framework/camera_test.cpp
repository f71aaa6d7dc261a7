/*
 * Drives camera and screen-layout components through small scenes, and two position limiters
 * directly as assets. Component fields are set inside the LoadScene callback, before the
 * components wake, because many of the checked values are computed at wake-up; later behaviour is
 * reached with RunFrames. The screen size and safe area belong to the engine's input rather than
 * to a scene, so tests set them before loading and change them afterwards to see who follows.
 * Panels and grids sit under a canvas, which gives their anchors a parent rectangle to work
 * against.
 */
#include "framework/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/input.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::EngineTest;

// Without gravity the body keeps the velocity a test gives it, so no vertical speed creeps into
// the camera offset.
Rigidbody2D& Body(GameObject& o) {
  return o.AddComponent<Rigidbody2D>(Rigidbody2DDef{.gravityScale = 0});
}

// Sets up a camera and a moving target in one scene. The raw pointers refer to objects the scene
// holds and are refilled by SetUp for each test.
class CameraControlTest : public EngineTest {
 protected:
  void SetUp() override {
    LoadScene([this](Scene& s) {
      GameObject& cam = s.CreateObject("Camera");
      cam.transform().SetPosition({0, 0, -10});
      control = &cam.AddComponent<CameraControl>();
      target = &s.CreateObject("Target");
      // The target's depth of 3 differs from the camera's -10, so a camera that copied z would be
      // noticed.
      target->transform().SetPosition({4, 2, 3});
      body = &Body(*target);
    });
  }
  glm::vec3 CameraPos() { return control->transform().position(); }

  CameraControl* control = nullptr;
  GameObject* target = nullptr;
  Rigidbody2D* body = nullptr;
};

TEST_F(CameraControlTest, LinkJumpsToTheTargetKeepingItsOwnDepthAndClearsTheOffsets) {
  // Leftover offsets are planted so that clearing them can be seen.
  control->_diffX = 7;
  control->_diffY = -3;
  control->Link(target->transform());
  EXPECT_EQ(CameraPos(), glm::vec3(4, 2, -10));
  EXPECT_EQ(control->_diffX, 0);
  EXPECT_EQ(control->_diffY, 0);
  EXPECT_EQ(control->_rigidbody2D.get(), body);
}

TEST_F(CameraControlTest, OffsetGrowsPerFrameWithTheSpeedUpToItsBoundAndStaysAfterAStop) {
  struct Case {
    glm::vec2 velocity;
    int frames;
    float diffX, diffY;
  };
  // Each frame adds the velocity's own value to the offset: 3 for six frames gives 18, and -3 for
  // eight would give -24 but stops at -20. The axes are handled separately, each with its own
  // bound.
  const std::vector<Case> cases = {
      {{3, 0}, 1, 3, 0},   {{3, 0}, 6, 18, 0},   {{3, 0}, 7, 20, 0},     // 21 clamped to _maxDiffX
      {{3, 0}, 30, 20, 0}, {{-3, 0}, 8, -20, 0}, {{0.5f, 0}, 10, 0, 0},  // below _ignoreSpeed
      {{1, 0}, 10, 0, 0},                         // equal to it is still ignored
      {{0, -4}, 2, 0, -8}, {{0, -4}, 5, 0, -10},  // _maxDiffY
      {{2, 2}, 3, 6, 6},
  };
  for (const Case& c : cases) {
    // Linking again zeroes the offsets, so each case starts fresh although the scene and the
    // target's movement carry over.
    control->Link(target->transform());
    body->SetVelocity(c.velocity);
    RunFrames(c.frames);
    EXPECT_NEAR(control->_diffX, c.diffX, 1e-4f) << c.velocity.x << " for " << c.frames;
    EXPECT_NEAR(control->_diffY, c.diffY, 1e-4f) << c.velocity.y << " for " << c.frames;
  }

  control->Link(target->transform());
  body->SetVelocity({3, 0});
  // Ten frames at 3 are enough to reach the bound of 20 before the target stops.
  RunFrames(10);
  body->SetVelocity({0, 0});
  RunFrames(20);
  EXPECT_EQ(control->_diffX, 20);  // never drifts back by itself
  // The target has travelled through all the cases above, so its present position is read instead
  // of a fixed one.
  const glm::vec3 t = target->transform().position();
  EXPECT_NEAR(CameraPos().x, t.x + 20, 1e-4f);
  EXPECT_NEAR(CameraPos().y, t.y, 1e-4f);
  EXPECT_EQ(CameraPos().z, -10);
}

TEST_F(CameraControlTest, WithoutALiveTargetTheCameraStaysWhereItIs) {
  control->Link(target->transform());
  control->UnLink();
  // The target moves after the unlink; a camera still following would leave (4, 2).
  target->transform().SetPosition({50, 50, 0});
  RunFrames(2);
  EXPECT_EQ(CameraPos(), glm::vec3(4, 2, -10));

  // Link places the camera at (50, 50) at once, without a frame, so the expected position is
  // already set before the target is destroyed. The frames that follow check that the camera copes
  // with a target that is gone.
  control->Link(target->transform());
  scene().Destroy(*target);
  RunFrames(3);
  EXPECT_EQ(CameraPos(), glm::vec3(50, 50, -10));
}

TEST_F(EngineTest, CameraSizeScalerDividesTheStartSizeByTheAspectWithinItsBounds) {
  struct Case {
    float minSize, maxSize, size;
  };
  // The aspect is 1000 / 2000 = 0.5, so a start size of 10 becomes 20. Bounds of 5..15 cut that to
  // 15 and 25..40 lift it to 25.
  const std::vector<Case> cases = {{0, 100, 20}, {5, 15, 15}, {25, 40, 25}};
  engine.input().screen().SetSize(1000, 2000);
  for (const Case& c : cases) {
    Camera* camera = nullptr;
    CameraSizeScaler* scaler = nullptr;
    LoadScene([&](Scene& s) {
      GameObject& o = s.CreateObject("Camera");
      camera = &o.AddComponent<Camera>();
      camera->orthographicSize = 10;
      scaler = &o.AddComponent<CameraSizeScaler>();
      scaler->_camera = camera;
      scaler->_factor = 1;
      scaler->_minSize = c.minSize;
      scaler->_maxSize = c.maxSize;
    });
    // The start size is kept apart from the camera's current size, which the scaler has
    // overwritten by now.
    EXPECT_EQ(scaler->_startSize, 10);
    EXPECT_EQ(scaler->_scale, 0.5f);
    EXPECT_EQ(scaler->_curScale, 0.5f);
    EXPECT_EQ(camera->orthographicSize, c.size) << c.minSize << ".." << c.maxSize;
  }
}

TEST_F(EngineTest, CameraSizeScalerFollowsAScreenChangeOnlyInTestMode) {
  for (bool test : {false, true}) {
    // The previous pass leaves a wide screen behind, so the tall one is restored before the scene
    // loads.
    engine.input().screen().SetSize(1000, 2000);
    Camera* camera = nullptr;
    LoadScene([&](Scene& s) {
      GameObject& o = s.CreateObject("Camera");
      camera = &o.AddComponent<Camera>();
      camera->orthographicSize = 10;
      auto& scaler = o.AddComponent<CameraSizeScaler>();
      scaler._camera = camera;
      scaler._factor = 2;
      scaler._maxSize = 100;
      scaler._test = test;
    });
    // The factor multiplies the result: 10 / 0.5 * 2 = 40.
    EXPECT_EQ(camera->orthographicSize, 40);
    engine.input().screen().SetSize(2000, 1000);
    RunFrames(1);
    // At an aspect of 2 the test-mode size is 10 / 2 * 2 = 10. It is worked out from the start
    // size; scaling the current 40 again would give 40 and hide the change.
    EXPECT_EQ(camera->orthographicSize, test ? 10 : 40) << test;
  }
}

// Gives the panel tests a 1000 x 2000 screen, on which shares and anchor fractions are easy to
// check by hand.
class ScreenFitTest : public EngineTest {
 protected:
  void SetUp() override { engine.input().screen().SetSize(1000, 2000); }

  /// A canvas with one child panel; `more` configures it before the scene wakes.
  RectTransform& Panel(const std::function<void(GameObject&, RectTransform&)>& more) {
    LoadScene([&](Scene& s) {
      GameObject& canvas = s.CreateObject("Canvas");
      canvas.AddComponent<RectTransform>();
      canvas.AddComponent<Canvas>();
      GameObject& panel = s.CreateObject("Panel", &canvas.transform());
      // The rect transform exists before `more` runs, so the callback can both adjust it and hand
      // its address to the component under test.
      panel_ = &panel.AddComponent<RectTransform>();
      more(panel, *panel_);
    });
    return *panel_;
  }

 private:
  RectTransform* panel_ = nullptr;
};

TEST_F(ScreenFitTest, AdaptivePanelAnchorsToTheSafeAreaWhenCreated) {
  engine.input().screen().SetSafeArea({0, 100, 1000, 1800});
  AdaptivePanel* adaptive = nullptr;
  RectTransform& panel = Panel([&](GameObject& o, RectTransform& rt) {
    // With no size delta the panel's rectangle is exactly the box between its anchors, which lets
    // the world rectangle below be compared with the safe area.
    rt.sizeDelta = {0, 0};
    adaptive = &o.AddComponent<AdaptivePanel>();
    adaptive->_panel = &rt;
    adaptive->_active = true;
  });
  EXPECT_NEAR(panel.anchorMin.x, 0, 1e-6f);
  // Anchors are fractions of the screen: the lower edge is 100 / 2000 = 0.05 and the upper one
  // (100 + 1800) / 2000 = 0.95.
  EXPECT_NEAR(panel.anchorMin.y, 0.05f, 1e-6f);
  EXPECT_NEAR(panel.anchorMax.x, 1, 1e-6f);
  EXPECT_NEAR(panel.anchorMax.y, 0.95f, 1e-6f);
  // The applied area is remembered, so that an unchanged one can be recognised later.
  EXPECT_EQ(adaptive->_lastSafeArea, (Rect{0, 100, 1000, 1800}));
  EXPECT_NEAR(panel.worldRect().y, 100, 1e-3f);
  EXPECT_NEAR(panel.worldRect().height, 1800, 1e-3f);

  // Without _testUpdate a later change is not followed.
  engine.input().screen().SetSafeArea({0, 0, 1000, 1000});
  RunFrames(1);
  EXPECT_NEAR(panel.anchorMax.y, 0.95f, 1e-6f);
}

TEST_F(ScreenFitTest, AdaptivePanelLeavesThePanelWhenTheSafeAreaIsTheOneAppliedLast) {
  engine.input().screen().SetSafeArea({0, 100, 1000, 1800});
  RectTransform& panel = Panel([&](GameObject& o, RectTransform& rt) {
    auto& adaptive = o.AddComponent<AdaptivePanel>();
    adaptive._panel = &rt;
    adaptive._active = true;
    // Presetting the remembered area to the current one makes the component see no change, so the
    // anchors keep their initial centre value of 0.5 even though the safe area is inset.
    adaptive._lastSafeArea = {0, 100, 1000, 1800};
  });
  EXPECT_EQ(panel.anchorMin, glm::vec2(0.5f));
  EXPECT_EQ(panel.anchorMax, glm::vec2(0.5f));
}

TEST_F(ScreenFitTest, AdaptivePanelReappliesEveryFrameInTestModeAndNothingWhenInactive) {
  engine.input().screen().SetSafeArea({0, 100, 1000, 1800});
  RectTransform& panel = Panel([&](GameObject& o, RectTransform& rt) {
    auto& adaptive = o.AddComponent<AdaptivePanel>();
    adaptive._panel = &rt;
    adaptive._active = true;
    adaptive._testUpdate = true;
  });
  // The new area spans x from 100 to 900 of 1000 and y from 0 to 1000 of 2000, hence 0.1, 0.9 and
  // 0.5 below.
  engine.input().screen().SetSafeArea({100, 0, 800, 1000});
  RunFrames(1);
  EXPECT_NEAR(panel.anchorMin.x, 0.1f, 1e-6f);
  EXPECT_NEAR(panel.anchorMax.x, 0.9f, 1e-6f);
  EXPECT_NEAR(panel.anchorMax.y, 0.5f, 1e-6f);

  // The second panel leaves _active unset. Test mode alone must not move its anchors, neither on
  // waking nor on a later frame.
  RectTransform& idle = Panel([&](GameObject& o, RectTransform& rt) {
    auto& adaptive = o.AddComponent<AdaptivePanel>();
    adaptive._panel = &rt;
    adaptive._testUpdate = true;
  });
  RunFrames(1);
  EXPECT_EQ(idle.anchorMin, glm::vec2(0.5f));
  EXPECT_EQ(idle.anchorMax, glm::vec2(0.5f));
}

TEST_F(ScreenFitTest, ControlSizePanelTakesAShareOfTheScreenOnTheChosenAxes) {
  // With a factor of 0.5 the chosen axes become 500 of 1000 wide and 1000 of 2000 high; an axis
  // not chosen keeps its 100.
  struct Case {
    bool width, height;
    glm::vec2 size;
  };
  // The panel starts 100 × 100 between equal anchors.
  const std::vector<Case> cases = {
      {false, false, {100, 100}},
      {true, false, {500, 100}},
      {false, true, {100, 1000}},
      {true, true, {500, 1000}},
  };
  for (const Case& c : cases) {
    RectTransform& panel = Panel([&](GameObject& o, RectTransform& rt) {
      auto& sizer = o.AddComponent<ControlSizePanel>();
      sizer._rectTransform = &rt;
      sizer._factor = 0.5f;
      sizer._applyWidth = c.width;
      sizer._applyHeight = c.height;
    });
    EXPECT_EQ(panel.rect().size(), c.size) << c.width << c.height;
  }
}

TEST_F(ScreenFitTest, ControlSizePanelFollowsTheScreenOnlyInTestMode) {
  for (bool test : {false, true}) {
    engine.input().screen().SetSize(1000, 2000);
    RectTransform& panel = Panel([&](GameObject& o, RectTransform& rt) {
      rt.anchorMin = {0, 0};  // stretched anchors: the size is still the screen share
      rt.anchorMax = {1, 0};
      auto& sizer = o.AddComponent<ControlSizePanel>();
      sizer._rectTransform = &rt;
      sizer._factor = 0.25f;
      sizer._applyWidth = true;
      sizer._test = test;
    });
    // The anchors already span the parent's 1000, so a width of 250 is held as a size delta of
    // -750. On a screen 2000 wide that same delta leaves 1250, while test mode works out 0.25 *
    // 2000 = 500 anew.
    EXPECT_EQ(panel.rect().width, 250);
    engine.input().screen().SetSize(2000, 2000);
    RunFrames(1);
    // Stretched anchors keep the size delta, so without test mode the panel grows with
    // its parent instead of staying a quarter of the screen.
    EXPECT_EQ(panel.rect().width, test ? 500 : 1250) << test;
  }
}

// Builds a grid with a given number of cells under a canvas and lays it out at once, so tests can
// read counts, cell sizes and positions without running a frame.
class GridTest : public EngineTest {
 protected:
  FlexibleGridLayout& Grid(int children, glm::vec2 size,
                           const std::function<void(FlexibleGridLayout&)>& configure) {
    LoadScene([&](Scene& s) {
      GameObject& canvas = s.CreateObject("Canvas");
      canvas.AddComponent<RectTransform>();
      canvas.AddComponent<Canvas>();
      GameObject& o = s.CreateObject("Grid", &canvas.transform());
      auto& rt = o.AddComponent<RectTransform>();
      // The size delta acts as the grid's actual size because its anchors are left at one common
      // point.
      rt.sizeDelta = size;
      grid_ = &o.AddComponent<FlexibleGridLayout>();
      configure(*grid_);
      // Pointers kept from an earlier call belong to the scene loaded then, and one test may build
      // several grids.
      kids.clear();
      for (int i = 0; i < children; ++i) {
        GameObject& k = s.CreateObject("Cell" + std::to_string(i), &o.transform());
        kids.push_back(&k.AddComponent<RectTransform>());
      }
    });
    // The explicit rebuild comes after the children exist, since the row and column counts depend
    // on how many there are.
    grid_->Rebuild();
    return *grid_;
  }

  // Cells in creation order, so an index here is also the child's place in the grid.
  std::vector<RectTransform*> kids;

 private:
  FlexibleGridLayout* grid_ = nullptr;
};

TEST_F(GridTest, RowsAndColumnsFollowTheFitTypeAndTheChildCount) {
  struct Case {
    FitType fit;
    int rows, columns, children;
    int expectRows, expectColumns;
  };
  // Uniform rounds the square root of the child count up for both counts: 5 gives 3 by 3. Width
  // keeps that number as columns and Height as rows, the other count being just enough: 5 / 3
  // rounds up to 2. The fixed types keep their own count and overwrite the other, so the
  // configured 7 never survives.
  const std::vector<Case> cases = {
      {FitType::Uniform, 0, 0, 5, 3, 3},      {FitType::Uniform, 0, 0, 4, 2, 2},
      {FitType::Uniform, 0, 0, 1, 1, 1},      {FitType::Width, 0, 0, 5, 2, 3},
      {FitType::Height, 0, 0, 5, 3, 2},       {FitType::FixedColumns, 7, 2, 5, 3, 2},
      {FitType::FixedColumns, 7, 5, 5, 1, 5}, {FitType::FixedRows, 2, 7, 5, 2, 3},
      {FitType::FixedRows, 3, 7, 6, 3, 2},
  };
  for (const Case& c : cases) {
    FlexibleGridLayout& g = Grid(c.children, {300, 300}, [&](FlexibleGridLayout& g) {
      g.fitType = c.fit;
      g.rows = c.rows;
      g.columns = c.columns;
    });
    EXPECT_EQ(g.rows, c.expectRows) << static_cast<int>(c.fit) << " with " << c.children;
    EXPECT_EQ(g.columns, c.expectColumns) << static_cast<int>(c.fit) << " with " << c.children;
  }
}

TEST_F(GridTest, CellWidthSharesTheWidthLessSpacingAndMargins) {
  struct Case {
    RectOffset padding;
    glm::vec2 spacing;
    float cellX, cellY;
  };
  // Three columns share a width of 300, or 100 each. Two gaps of 10 take 20 / 3 from each cell,
  // and margins of 10 and 20 take 30 / 3 = 10.
  const std::vector<Case> cases = {
      {{}, {10, 0}, 100 - 20.0f / 3, 100},
      {{10, 20, 0, 0}, {0, 0}, 90, 100},
      {{0, 0, 30, 10}, {0, 4}, 100, 76},  // two rows: 100 - 4 - 15 - 5
  };
  for (const Case& c : cases) {
    FlexibleGridLayout& g = Grid(6, {300, 200}, [&](FlexibleGridLayout& g) {
      g.fitType = FitType::FixedColumns;
      g.columns = 3;
      g.spacing = c.spacing;
      g.padding = c.padding;
      g.fitX = g.fitY = true;
    });
    EXPECT_NEAR(g.cellSize.x, c.cellX, 1e-3f);
    EXPECT_NEAR(g.cellSize.y, c.cellY, 1e-3f);
  }
  FlexibleGridLayout& g = Grid(3, {300, 200}, [](FlexibleGridLayout& g) {
    g.fitType = FitType::FixedColumns;
    g.columns = 3;
    g.spacing = {10, 10};
    g.fitX = true;
  });
  EXPECT_NEAR(g.cellSize.x, 93.333f, 1e-3f);
}

TEST_F(GridTest, ChildrenArePlacedRowByRowFromTheTopLeft) {
  Grid(5, {300, 200}, [](FlexibleGridLayout& g) {
    g.fitType = FitType::FixedColumns;
    g.columns = 3;
    // Neither fit flag is set here, so the configured cell size is used as it is.
    g.cellSize = {50, 40};
    g.spacing = {10, 5};
    g.padding = {7, 0, 3, 0};
  });
  const Rect parent = scene().Find("Grid")->GetComponent<RectTransform>()->worldRect();
  struct Place {
    int index;
    float left, top;
  };
  // One step is cell plus spacing, 60 across and 45 down, starting from the padding of 7 and 3.
  // Index 4 lies in the second row and second column: 7 + 60 = 67 and 3 + 45 = 48.
  const std::vector<Place> places = {{0, 7, 3}, {2, 7 + 2 * 60, 3}, {3, 7, 3 + 45}, {4, 67, 48}};
  for (const Place& p : places) {
    const Rect r = kids[static_cast<std::size_t>(p.index)]->worldRect();
    EXPECT_NEAR(r.x - parent.x, p.left, 1e-3f) << p.index;
    // World y grows upwards, so distances from the top are taken between the upper edges.
    EXPECT_NEAR(parent.yMax() - r.yMax(), p.top, 1e-3f) << p.index;
    EXPECT_NEAR(r.width, 50, 1e-3f);
    EXPECT_NEAR(r.height, 40, 1e-3f);
  }
}

TEST_F(GridTest, AnEmptyGridOrAZeroCountSizesNoCellsAndPlacesNothing) {
  FlexibleGridLayout& empty = Grid(0, {300, 200}, [](FlexibleGridLayout& g) {
    g.cellSize = {10, 10};
    g.fitX = g.fitY = true;
  });
  EXPECT_EQ(empty.rows, 0);
  EXPECT_EQ(empty.columns, 0);
  // With no rows or columns to divide by, the cell size stays as configured even though both fit
  // flags are set.
  EXPECT_EQ(empty.cellSize, glm::vec2(10, 10));

  FlexibleGridLayout& zero = Grid(4, {300, 200}, [](FlexibleGridLayout& g) {
    g.fitType = FitType::FixedColumns;
    g.rows = 2;
    g.columns = 0;
    g.cellSize = {10, 10};
    g.fitX = true;
  });
  EXPECT_EQ(zero.rows, 2);
  EXPECT_EQ(zero.cellSize.x, 10);
  // A division by the zero column count would show up here as an infinite or NaN position.
  EXPECT_TRUE(std::isfinite(kids[0]->worldRect().x));
}

TEST_F(EngineTest, LimitPositionClampsOnlyTheFlaggedAxesAndKeepsTheResult) {
  struct Case {
    bool x, y, z;
    glm::vec3 in, out;
  };
  const std::vector<Case> cases = {
      {true, false, false, {-5, 7, 9}, {-1, 7, 9}},
      {true, false, false, {5, 7, 9}, {1, 7, 9}},
      {false, true, false, {-5, 7, 9}, {-5, 2, 9}},
      {false, false, true, {-5, 7, -9}, {-5, 7, -3}},
      {true, true, true, {0.5f, -7, 9}, {0.5f, -2, 3}},
      {false, false, false, {-5, 7, 9}, {-5, 7, 9}},
  };
  // One asset serves all the cases; the ranges stay fixed and the flags alone are switched. A
  // value already inside its range, such as 0.5 in x, passes unchanged.
  auto& limit = engine.assets().Create<LimitPosition>("Limit");
  limit.minX = -1, limit.maxX = 1;
  limit.minY = -2, limit.maxY = 2;
  limit.minZ = -3, limit.maxZ = 3;
  for (const Case& c : cases) {
    limit.limitX = c.x, limit.limitY = c.y, limit.limitZ = c.z;
    EXPECT_EQ(limit.LimitPos(c.in), c.out);
    EXPECT_EQ(limit.newPos, c.out);
  }

  // This limiter has no flags to set: x and z are held in range while y passes through, so (3,
  // 100, -2) becomes (1, 100, 0).
  auto& cam = engine.assets().Create<CameraLimitPosition>("CamLimit");
  cam.minX = -1, cam.maxX = 1, cam.minZ = 0, cam.maxZ = 4;
  EXPECT_EQ(cam.Limit({3, 100, -2}), glm::vec3(1, 100, 0));
  EXPECT_EQ(cam.Pos, glm::vec3(1, 100, 0));
  EXPECT_EQ(cam.Limit({-3, -100, 9}), glm::vec3(-1, -100, 4));
}

}  // namespace
}  // namespace brickfield
