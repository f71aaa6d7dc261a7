/*
 * Exercises the user interface layer inside a running engine, from rectangle arithmetic to
 * routing, layout and drawing. Scene builders place boxes of known pixel size on a canvas, tests
 * feed touches, mouse moves or typed text to the engine's input, and running a frame lets the
 * event system route them. Results come back through a click counter, a journal of pointer hooks,
 * rectangles or the draw list. Routed events arrive when a frame runs, so the order of input calls
 * and frames matters; hit queries, forced canvas updates and the draw list answer without one.
 */
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/input.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::EngineTest;

// The tolerance of a thousandth of a pixel absorbs float rounding, as in a row shared by three
// children. `what` names the case when a test checks rectangles in a loop.
void ExpectRect(const Rect& actual, const Rect& expected, const std::string& what = {}) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
  EXPECT_NEAR(actual.width, expected.width, 1e-3f) << what;
  EXPECT_NEAR(actual.height, expected.height, 1e-3f) << what;
}

/// An interface object whose rectangle is `r` inside its parent, measured from the
/// parent's bottom left corner.
RectTransform& Box(Scene& s, const std::string& name, Transform& parent, Rect r) {
  GameObject& o = s.CreateObject(name, &parent);
  auto& rt = o.AddComponent<RectTransform>();
  // With both anchors on one point the anchor span is zero, so sizeDelta is the plain size. With
  // the pivot in the box's own lower left corner, anchoredPosition is the plain offset, and {100,
  // 200, 400, 200} needs no conversion.
  rt.anchorMin = rt.anchorMax = {0.0f, 0.0f};
  rt.pivot = {0.0f, 0.0f};
  rt.anchoredPosition = {r.x, r.y};
  rt.sizeDelta = {r.width, r.height};
  return rt;
}

// The RectTransform gets no size here because a root canvas takes its rectangle from the screen. A
// canvas with a higher sortingOrder is drawn later and hit first, whatever the order of creation.
GameObject& MakeCanvas(Scene& s, const std::string& name, int sortingOrder = 0) {
  GameObject& c = s.CreateObject(name);
  c.AddComponent<RectTransform>();
  c.AddComponent<Canvas>().sortingOrder = sortingOrder;
  return c;
}

/// Records the pointer hooks it receives as "object:event". It derives from no handler
/// interface, so it hears only what reaches its own object.
class PointerLog : public Component {
 public:
  // The log is borrowed and has to be alive whenever a hook can fire. Several objects may write to
  // one log, which shows the order of events between them.
  explicit PointerLog(std::vector<std::string>* log) : log_(log) {}
  void OnPointerDown(const PointerEventData&) override { Note("down"); }
  void OnPointerUp(const PointerEventData&) override { Note("up"); }
  void OnPointerClick(const PointerEventData&) override { Note("click"); }
  void OnPointerEnter(const PointerEventData&) override { Note("enter"); }
  void OnPointerExit(const PointerEventData&) override { Note("exit"); }

 private:
  void Note(const char* e) { log_->push_back(gameObject().name() + ":" + e); }
  std::vector<std::string>* log_;
};

// Callbacks in the scene report into `clicks` and `journal`. Both keep growing until a test clears
// them, so a comparison with the whole map or list also covers what earlier steps of the same test
// left there.
class UiTest : public EngineTest {
 protected:
  /// Loads a scene with an event system and a full-screen canvas, then `more`.
  void Build(std::function<void(Scene&, Transform& canvas)> more) {
    // The event system is created ahead of everything `more` adds. A test that needs a component
    // updated before it, or a second canvas made first, calls LoadScene itself.
    LoadScene([more](Scene& s) {
      s.CreateObject("EventSystem").AddComponent<EventSystem>();
      GameObject& canvas = MakeCanvas(s, "Canvas");
      more(s, canvas.transform());
    });
  }

  Button& MakeButton(Scene& s, const std::string& name, Transform& parent, Rect r) {
    RectTransform& rt = Box(s, name, parent, r);
    // Hit tests find graphics, not buttons, so the button needs an Image on its object to be
    // reachable by a pointer.
    rt.gameObject().AddComponent<Image>();
    auto& b = rt.gameObject().AddComponent<Button>();
    // The name is copied into the callback because the parameter is gone when a click arrives. A
    // button that was not clicked has no entry in the map, so an empty map means that no counted
    // button fired.
    b.onClick.Add([this, name] { ++clicks[name]; });
    return b;
  }

  // The scene must hold an EventSystem, because the result is dereferenced at once.
  EventSystem& events() { return *scene().FindObjectOfType<EventSystem>(); }
  // Looks the object up again on each call, so it stays usable after the scene is rebuilt. The
  // name must belong to an object with a RectTransform.
  RectTransform& RectOf(const std::string& name) {
    return *scene().Find(name)->GetComponent<RectTransform>();
  }
  Input& input() { return engine.input(); }

  // The frame between begin and end lets the press be routed before the release, and the second
  // frame delivers the release and with it the click. Both happen at the same point, so no drag
  // can start.
  void Tap(glm::vec2 p, int finger = 0) {
    input().TouchBegin(finger, p);
    RunFrames(1);
    input().TouchEnd(finger, p);
    RunFrames(1);
  }

  std::map<std::string, int> clicks;
  std::vector<std::string> journal;
};

// ---- rectangles

TEST_F(UiTest, RectFollowsAnchorsPivotAndSizeInsideItsParent) {
  struct Case {
    const char* what;
    glm::vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Rect expected;  // canvas pixels; the parent covers (100, 200, 400, 200)
  };
  // The size is the anchor span plus sizeDelta, and the pivot sits at anchoredPosition from the
  // matching point of that span. For "stretched with margins" the span is 400 x 200, so the size
  // is 380 x 190; the pivot is at the middle (300, 300), which puts the corner at (110, 205). For
  // "middle half, left pivot" the span runs from x 200 to 400, so the left edge is at 200 + 5 and
  // the bottom at 300 - 20.
  const Case cases[] = {
      {"centred point anchor",
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0.5f, 0.5f},
       {0, 0},
       {100, 50},
       {250, 275, 100, 50}},
      {"stretched with margins",
       {0, 0},
       {1, 1},
       {0.5f, 0.5f},
       {0, 0},
       {-20, -10},
       {110, 205, 380, 190}},
      {"upper right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -5}, {50, 20}, {440, 375, 50, 20}},
      {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 10}, {0, 30}, {100, 210, 400, 30}},
      {"middle half, left pivot",
       {0.25f, 0.5f},
       {0.75f, 0.5f},
       {0, 0.5f},
       {5, 0},
       {0, 40},
       {205, 280, 200, 40}},
  };
  Build([&](Scene& s, Transform& canvas) {
    RectTransform& panel = Box(s, "Panel", canvas, {100, 200, 400, 200});
    for (const Case& c : cases) {
      // The case's description doubles as the object's name, so the descriptions must differ for
      // the lookups by name below to find the right rectangle.
      auto& rt = s.CreateObject(c.what, &panel.transform()).AddComponent<RectTransform>();
      rt.anchorMin = c.anchorMin;
      rt.anchorMax = c.anchorMax;
      rt.pivot = c.pivot;
      rt.anchoredPosition = c.anchoredPosition;
      rt.sizeDelta = c.sizeDelta;
    }
  });
  ExpectRect(RectOf("Panel").worldRect(), {100, 200, 400, 200}, "panel");
  for (const Case& c : cases) ExpectRect(RectOf(c.what).worldRect(), c.expected, c.what);
  // rect() is in the object's own space, around the pivot.
  ExpectRect(RectOf("centred point anchor").rect(), {-50, -25, 100, 50});
  // The Transform carries the pivot point.
  EXPECT_EQ(RectOf("centred point anchor").transform().position(), glm::vec3(300, 300, 0));

  // Scaling the parent about its pivot scales the children with it.
  RectOf("Panel").transform().SetLocalScale({2, 2, 1});
  // The panel's pivot is its corner (100, 200). The child's corner lies (150, 75) from it, which
  // doubles to (300, 150) and gives (400, 350), with the size doubled as well.
  ExpectRect(RectOf("centred point anchor").worldRect(), {400, 350, 200, 100});
}

TEST_F(UiTest, RootCanvasCoversTheScreenAndChildrenFollowAResize) {
  Build([](Scene& s, Transform& canvas) {
    auto& corner = s.CreateObject("Corner", &canvas).AddComponent<RectTransform>();
    // The anchors and the pivot all sit in the upper right corner, so the offset of -10 is a
    // margin to the canvas edge: 720 - 10 - 50 = 660 and 1280 - 10 - 50 = 1220.
    corner.anchorMin = corner.anchorMax = corner.pivot = {1, 1};
    corner.anchoredPosition = {-10, -10};
    corner.sizeDelta = {50, 50};
  });
  ExpectRect(RectOf("Canvas").worldRect(), {0, 0, 720, 1280});
  ExpectRect(RectOf("Corner").worldRect(), {660, 1220, 50, 50});

  input().screen().SetSize(1000, 2000);
  // No frame is run after the resize, so worldRect() itself has to work from the current screen
  // size.
  ExpectRect(RectOf("Canvas").worldRect(), {0, 0, 1000, 2000});
  ExpectRect(RectOf("Corner").worldRect(), {940, 1940, 50, 50});
  // The stored offset must survive the resize; only the rectangle derived from it moves.
  EXPECT_EQ(RectOf("Corner").anchoredPosition, glm::vec2(-10, -10));
}

TEST_F(UiTest, SafeAreaAnchorsFitThePanelOnPlainAndScaledCanvases) {
  // The screen is set up before the scene is loaded, and its size and safe area still hold
  // afterwards.
  input().screen().SetSize(1000, 2000);
  const Rect safe{0, 100, 1000, 1800};
  input().screen().SetSafeArea(safe);
  Build([](Scene& s, Transform& canvas) {
    auto& panel = s.CreateObject("Panel", &canvas).AddComponent<RectTransform>();
    // A zero sizeDelta makes the panel exactly as large as its anchor span, so setting the anchors
    // alone can fit it to an area.
    panel.sizeDelta = {0, 0};
  });
  Canvas& canvas = *scene().Find("Canvas")->GetComponent<Canvas>();
  ExpectRect(canvas.safeArea(), safe);
  RectTransform& panel = RectOf("Panel");
  // The anchors a safe-area fitter computes: the area in fractions of the screen.
  const glm::vec2 screen = canvas.screenSize();
  // The lower edge is 100 / 2000 = 0.05 and the upper edge 1900 / 2000 = 0.95. Fractions do not
  // depend on the canvas scale, which is why the same anchors serve both canvases.
  panel.anchorMin = safe.min() / screen;
  panel.anchorMax = safe.max() / screen;
  EXPECT_NEAR(panel.anchorMin.y, 0.05f, 1e-6f);
  EXPECT_NEAR(panel.anchorMax.y, 0.95f, 1e-6f);
  ExpectRect(panel.worldRect(), safe);

  // A canvas laid out for 500 x 1000 doubles its scale here; the same anchors still fit.
  canvas.scaleMode = Canvas::ScaleMode::ScaleWithScreenSize;
  canvas.referenceResolution = {500, 1000};
  EXPECT_FLOAT_EQ(canvas.effectiveScaleFactor(), 2.0f);
  // At scale 2 the canvas measures 500 x 1000 of its own pixels, so the panel begins at 0.05 *
  // 1000 = 50 and is 0.9 * 1000 = 900 high.
  ExpectRect(panel.worldRect(), {0, 50, 500, 900});
  // The point is given in screen pixels and must be divided by the scale first: (500, 1000)
  // becomes (250, 500), inside the panel, while (500, 50) becomes (250, 25), below its edge at 50.
  EXPECT_TRUE(panel.ContainsScreenPoint({500, 1000}));
  EXPECT_FALSE(panel.ContainsScreenPoint({500, 50}));  // under the safe area
}

TEST_F(UiTest, MovingTheTransformBecomesTheAnchoredPositionUnlessTheFieldsChanged) {
  Build([](Scene& s, Transform& canvas) {
    RectTransform& panel = Box(s, "Panel", canvas, {0, 0, 400, 200});
    auto& child = s.CreateObject("Child", &panel.transform()).AddComponent<RectTransform>();
    child.anchorMin = child.anchorMax = {0.5f, 0.5f};
    child.sizeDelta = {20, 20};
  });
  RectTransform& child = RectOf("Child");
  // The position here is the anchor point, half of 400 x 200, because the panel's pivot is its
  // lower left corner. The numbers below are offsets from this point.
  ASSERT_EQ(child.transform().localPosition(), glm::vec3(200, 100, 0));

  // Code that moves the Transform (a slider handle, say) moves the rectangle.
  child.transform().SetLocalPosition({230, 80, 0});
  // The pivot is the centre, so a 20 x 20 box at (230, 80) begins at (220, 70). Against the anchor
  // at (200, 100) the move reads back as (30, -20).
  ExpectRect(child.worldRect(), {220, 70, 20, 20});
  EXPECT_EQ(child.anchoredPosition, glm::vec2(30, -20));

  // The offset stays relative to the anchors when the parent grows.
  RectOf("Panel").sizeDelta = {500, 200};
  // The anchor moves to x = 250 with the wider parent and the adopted offset of 30 is kept, so the
  // left edge is 250 + 30 - 10 = 270.
  ExpectRect(child.worldRect(), {270, 70, 20, 20});

  // When both changed, the fields win.
  child.transform().SetLocalPosition({0, 0, 0});
  child.anchoredPosition = {1, 1};
  // The result comes from the offset (1, 1) at the anchor (250, 100), less half the size: (241,
  // 91). Had the Transform won, the box would begin at (-10, -10).
  ExpectRect(child.worldRect(), {241, 91, 20, 20});
}

TEST_F(UiTest, SizeAndEdgeHelpersKeepTheAnchors) {
  Build([](Scene& s, Transform& canvas) {
    RectTransform& panel = Box(s, "Panel", canvas, {100, 200, 400, 200});
    auto& child = s.CreateObject("Child", &panel.transform()).AddComponent<RectTransform>();
    child.anchorMin = {0, 0};
    child.anchorMax = {1, 1};
    child.sizeDelta = {0, 0};
  });
  RectTransform& child = RectOf("Child");
  // The anchors span the panel's 400 pixels, so a width of 300 has to be stored as 300 - 400 =
  // -100. The box shrinks evenly around its central pivot, hence x = 150.
  child.SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 300);
  EXPECT_FLOAT_EQ(child.sizeDelta.x, -100);
  ExpectRect(child.worldRect(), {150, 200, 300, 200});

  child.SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, 10, 50);
  // The inset is measured down from the panel's top edge at 400: 400 - 10 - 50 = 340. The
  // horizontal axis keeps what the call before it set.
  ExpectRect(child.worldRect(), {150, 340, 300, 50});

  // The offsets are measured from the anchor corners, so the anchors are put back to a full
  // stretch before the offsets are set.
  child.anchorMin = {0, 0};
  child.anchorMax = {1, 1};
  child.SetOffsetMin({10, 20});
  // The upper offset is negative when the corner lies inside the parent. The size left over is 400
  // - 10 - 30 = 360 by 200 - 20 - 40 = 140.
  child.SetOffsetMax({-30, -40});
  EXPECT_EQ(child.offsetMin(), glm::vec2(10, 20));
  EXPECT_EQ(child.offsetMax(), glm::vec2(-30, -40));
  ExpectRect(child.worldRect(), {110, 220, 360, 140});
}

// ---- pointer routing

TEST_F(UiTest, ATapGoesToTheTopmostControlUnderIt) {
  LoadScene([this](Scene& s) {
    s.CreateObject("EventSystem").AddComponent<EventSystem>();
    // Made first but sorted above the main canvas.
    GameObject& overlay = MakeCanvas(s, "Overlay", 5);
    // This button overlaps the main canvas's "Front" at no point; what covers it are the
    // full-screen boxes below, which are made later but belong to a canvas with a lower order.
    MakeButton(s, "Over", overlay.transform(), {500, 500, 100, 100});
    Transform& canvas = MakeCanvas(s, "Canvas").transform();
    MakeButton(s, "Back", canvas, {0, 0, 300, 300});
    Button& front = MakeButton(s, "Front", canvas, {100, 100, 300, 300});
    // A label on the button takes the hit; the press goes up to the button.
    Box(s, "Label", front.transform(), {0, 0, 100, 50}).gameObject().AddComponent<Text>();
    // Drawn last but out of the hit test: hidden, not a target, or in a blocking group.
    MakeButton(s, "Hidden", canvas, {0, 0, 720, 1280}).gameObject().SetActive(false);
    // Switching off raycastTarget on the button's image takes the whole button out of reach, since
    // it has no other graphic to be hit.
    MakeButton(s, "Glass", canvas, {0, 0, 720, 1280}).GetComponent<Image>()->raycastTarget = false;
    RectTransform& group = Box(s, "Group", canvas, {0, 0, 720, 1280});
    // The setting sits on the group's object and must act on the button below it, which has an
    // image that would accept hits on its own.
    group.gameObject().AddComponent<CanvasGroup>().blocksRaycasts = false;
    MakeButton(s, "Grouped", group.transform(), {0, 0, 720, 1280});
  });
  struct Case {
    glm::vec2 point;
    const char* clicked;  // null: nothing
  };
  // "Back" covers 0 to 300 and "Front" 100 to 400 on both axes, so (150, 150) lies on both and
  // goes to the later one, while (50, 50) lies on "Back" alone. At (650, 650) there are just the
  // three boxes that must not take hits.
  const Case cases[] = {
      {{150, 150}, "Front"}, {{50, 50}, "Back"},
      {{350, 350}, "Front"}, {{110, 110}, "Front"},  // on the label
      {{550, 550}, "Over"},  {{650, 650}, nullptr},
  };
  for (const Case& c : cases) {
    // Cleared before each point, so that the comparison below finds exactly one click on one
    // button and nothing carried over.
    clicks.clear();
    Tap(c.point);
    if (c.clicked) {
      // Comparing the whole map also shows that no button underneath was clicked along with the
      // expected one.
      EXPECT_EQ(clicks, (std::map<std::string, int>{{c.clicked, 1}}))
          << c.point.x << "," << c.point.y;
    } else {
      EXPECT_TRUE(clicks.empty()) << c.point.x << "," << c.point.y;
    }
  }
}

TEST_F(UiTest, AClickNeedsThePressAndTheReleaseOnTheSameButton) {
  Build([this](Scene& s, Transform& canvas) {
    MakeButton(s, "A", canvas, {0, 0, 100, 100}).gameObject().AddComponent<PointerLog>(&journal);
    MakeButton(s, "B", canvas, {200, 0, 100, 100});
  });
  // Down on A, released over B: no click anywhere, but A hears its release.
  input().TouchBegin(0, {50, 50});
  RunFrames(1);
  input().TouchMove(0, {250, 50});
  RunFrames(1);
  input().TouchEnd(0, {250, 50});
  RunFrames(1);
  EXPECT_TRUE(clicks.empty());
  // The exit comes in the frame of the move, before the release. The release still goes to the
  // object that took the press, so a control can leave its pressed state although the finger is
  // elsewhere.
  EXPECT_EQ(journal, (std::vector<std::string>{"A:enter", "A:down", "A:exit", "A:up"}));

  // Wandering off and back before the release still clicks.
  input().TouchBegin(0, {50, 50});
  RunFrames(1);
  // The point is far from the button, yet the press stays with A. What counts for a click is where
  // the release lands, not the path to it.
  input().TouchMove(0, {600, 600});
  RunFrames(1);
  input().TouchMove(0, {60, 60});
  RunFrames(1);
  input().TouchEnd(0, {60, 60});
  RunFrames(1);
  EXPECT_EQ(clicks, (std::map<std::string, int>{{"A", 1}}));

  // The mouse is pointer -1 while no finger touches; a press and release within one frame
  // is a click too.
  input().SetMousePosition({250, 50});
  // Both calls come before the frame, so the event system has to notice a press that is already
  // over when it looks.
  input().PressMouse(0);
  input().ReleaseMouse(0);
  RunFrames(1);
  EXPECT_EQ(clicks["B"], 1);
}

TEST_F(UiTest, FingersAreSeparatePointersAndATapWithinOneFrameCounts) {
  Build([this](Scene& s, Transform& canvas) {
    MakeButton(s, "A", canvas, {0, 0, 100, 100});
    MakeButton(s, "B", canvas, {200, 0, 100, 100});
  });
  input().TouchBegin(0, {50, 50});
  // Both fingers are down in the same frame on different buttons. The second lifts first, so its
  // click must not depend on the state of the first.
  input().TouchBegin(1, {250, 50});
  RunFrames(1);
  input().TouchEnd(1, {250, 50});
  RunFrames(1);
  EXPECT_EQ(clicks, (std::map<std::string, int>{{"B", 1}}));
  input().TouchEnd(0, {50, 50});
  RunFrames(1);
  EXPECT_EQ(clicks, (std::map<std::string, int>{{"A", 1}, {"B", 1}}));

  // Lifted within the frame it touched down: pressed in that frame, released in the next.
  input().TouchBegin(3, {50, 50});
  input().TouchEnd(3, {50, 50});
  RunFrames(1);
  // One frame is not enough for the click here, unlike with the mouse: the button must be seen
  // pressed for a frame before the touch's release is routed.
  EXPECT_TRUE(scene().Find("A")->GetComponent<Button>()->isPressed());
  RunFrames(1);
  EXPECT_EQ(clicks["A"], 2);
}

TEST_F(UiTest, ANonInteractableButtonTakesThePressButGivesNoClick) {
  Build([this](Scene& s, Transform& canvas) {
    MakeButton(s, "Under", canvas, {0, 0, 200, 200});
    RectTransform& group = Box(s, "Group", canvas, {0, 0, 720, 1280});
    MakeButton(s, "Grouped", group.transform(), {300, 0, 100, 100});
    MakeButton(s, "Top", canvas, {0, 0, 100, 100});
  });
  auto& top = *scene().Find("Top")->GetComponent<Button>();
  top.interactable = false;
  Tap({50, 50});
  EXPECT_TRUE(clicks.empty());  // the button under it does not get it either
  // The result tells that the press reached the object, not that it was clicked: "Top" takes the
  // press and returns true while its callback stays silent.
  EXPECT_TRUE(events().Press(*scene().Find("Top")));
  EXPECT_TRUE(clicks.empty());
  top.interactable = true;
  Tap({50, 50});
  EXPECT_EQ(clicks, (std::map<std::string, int>{{"Top", 1}}));

  // A canvas group above can forbid interaction too.
  scene().Find("Group")->AddComponent<CanvasGroup>().interactable = false;
  Tap({350, 50});
  // count() looks without inserting, whereas operator[] would create an entry for "Grouped".
  EXPECT_EQ(clicks.count("Grouped"), 0u);
  // The button's own `interactable` is untouched; the method combines it with the groups above.
  EXPECT_FALSE(scene().Find("Grouped")->GetComponent<Button>()->IsInteractable());
}

TEST_F(UiTest, APressThatBeganOnAControlIsOverAControlUntilReleased) {
  std::vector<bool> seen;
  // Asks the question from inside Update, as game code would when deciding whether a touch is
  // meant for the world or for the interface. One answer is stored per frame.
  class Probe : public Component {
   public:
    explicit Probe(std::vector<bool>* out) : out_(out) {}
    void Update() override { out_->push_back(EventSystem::IsPointerOverControl(scene(), 0)); }

   private:
    std::vector<bool>* out_;
  };
  LoadScene([&](Scene& s) {
    // Updated before the event system: the answer must not wait for its routing.
    s.CreateObject("Probe").AddComponent<Probe>(&seen);
    s.CreateObject("EventSystem").AddComponent<EventSystem>();
    MakeButton(s, "A", MakeCanvas(s, "Canvas").transform(), {0, 0, 100, 100});
  });
  input().TouchBegin(0, {50, 50});
  RunFrames(1);
  input().TouchMove(0, {400, 400});  // off the button, still held
  RunFrames(1);
  input().TouchEnd(0, {400, 400});
  RunFrames(1);
  RunFrames(1);                       // no finger
  input().TouchBegin(0, {400, 400});  // begins on nothing
  RunFrames(1);
  // There is one entry for each of the five frames: pressed on A, dragged off, released, no
  // finger, and pressed on empty space. The third is true because a release still belongs to the
  // press that began it.
  EXPECT_EQ(seen, (std::vector<bool>{true, true, true, false, false}));

  // The mouse pointer: over a control while hovering it.
  input().SetMousePosition({50, 50});
  // No frame is run between moving the mouse and asking, so the answer has to come from the
  // current position and not from the last routed frame.
  EXPECT_TRUE(events().IsPointerOverGameObject());
  input().SetMousePosition({400, 400});
  EXPECT_FALSE(events().IsPointerOverGameObject());
}

TEST_F(UiTest, WithoutAnEventSystemNoPointerIsOverAControl) {
  LoadScene([](Scene& s) {
    // An image lies under the finger on purpose, so the false answer comes from the lack of an
    // event system and not from an empty spot.
    Box(s, "Img", MakeCanvas(s, "Canvas").transform(), {0, 0, 100, 100})
        .gameObject()
        .AddComponent<Image>();
  });
  input().TouchBegin(0, {50, 50});
  // The query is static and takes the scene, so it can be asked when there is no event system to
  // ask.
  EXPECT_FALSE(EventSystem::IsPointerOverControl(scene(), 0));
}

TEST_F(UiTest, EnterAndExitFollowTheHierarchyAndPressesGoToTheNearestHandler) {
  Build([this](Scene& s, Transform& canvas) {
    RectTransform& panel = Box(s, "Panel", canvas, {0, 0, 400, 400});
    panel.gameObject().AddComponent<Image>();
    panel.gameObject().AddComponent<PointerLog>(&journal);
    Button& b = MakeButton(s, "Btn", panel.transform(), {50, 50, 100, 100});
    b.gameObject().AddComponent<PointerLog>(&journal);
  });
  // Clears the journal first and returns a copy, so each result holds the events of one single
  // move.
  auto hover = [&](glm::vec2 p) {
    journal.clear();
    input().SetMousePosition(p);
    RunFrames(1);
    return journal;
  };
  EXPECT_EQ(hover({10, 10}), (std::vector<std::string>{"Panel:enter"}));
  EXPECT_EQ(hover({60, 60}), (std::vector<std::string>{"Btn:enter"}));  // still in the panel
  // Moving inside the same object gives neither enter nor exit; hover events mark changes, not
  // positions.
  EXPECT_TRUE(hover({70, 70}).empty());
  auto* btn = scene().Find("Btn")->GetComponent<Button>();
  // The mouse is over the button without pressing it, which is the state a button goes back to
  // being checked from before the press below.
  EXPECT_EQ(btn->currentSelectionState(), SelectionState::Highlighted);

  // The button handles its press: the panel above it hears nothing of it.
  journal.clear();
  input().PressMouse(0);
  RunFrames(1);
  EXPECT_TRUE(btn->isPressed());
  input().ReleaseMouse(0);
  RunFrames(1);
  EXPECT_FALSE(btn->isPressed());
  // The log shares the button's object and therefore hears the events the button handles. The
  // release is reported before the click that it completes.
  EXPECT_EQ(journal, (std::vector<std::string>{"Btn:down", "Btn:up", "Btn:click"}));
  EXPECT_EQ(clicks["Btn"], 1);

  // The panel has no handler anywhere above it, so it takes its own hits.
  EXPECT_EQ(hover({300, 300}), (std::vector<std::string>{"Btn:exit"}));
  journal.clear();
  input().PressMouse(0);
  input().ReleaseMouse(0);
  RunFrames(1);
  // Press and release happened before one frame, and the three events still arrive in their full
  // order.
  EXPECT_EQ(journal, (std::vector<std::string>{"Panel:down", "Panel:up", "Panel:click"}));
  EXPECT_EQ(hover({600, 600}), (std::vector<std::string>{"Panel:exit"}));
}

TEST_F(UiTest, DragGoesToTheNearestHandlerPastTheThresholdAndKeptDataFollows) {
  class Dragger : public Component, public PointerDownHandler, public DragHandler {
   public:
    // Keeps the address of the event data instead of a copy. This relies on the event system
    // updating one object in place for the pointer for as long as the test reads it.
    void OnPointerDown(const PointerEventData& d) override { press = &d; }
    void OnDrag(const PointerEventData& d) override { deltas.push_back(d.delta); }
    const PointerEventData* press = nullptr;
    std::vector<glm::vec2> deltas;
  };
  Build([](Scene& s, Transform& canvas) {
    RectTransform& area = Box(s, "Area", canvas, {0, 0, 400, 400});
    area.gameObject().AddComponent<Image>();
    area.gameObject().AddComponent<Dragger>();
    // The finger lands on a child: press and drag go up to the handler.
    Box(s, "Grip", area.transform(), {0, 0, 50, 50}).gameObject().AddComponent<Image>();
  });
  auto& dragger = *scene().Find("Area")->GetComponent<Dragger>();
  input().TouchBegin(0, {10, 10});
  RunFrames(1);
  // The finger has moved 5 pixels from the press. The move is swallowed, but the pointer's last
  // position still advances to (15, 10).
  input().TouchMove(0, {15, 10});  // under the threshold
  RunFrames(1);
  EXPECT_TRUE(dragger.deltas.empty());
  input().TouchMove(0, {30, 14});
  RunFrames(1);
  RunFrames(1);  // a still finger sends nothing
  // The delta is the step since the previous position, (30, 14) - (15, 10) = (15, 4), and not the
  // whole way from the press at (10, 10). One entry also shows that the still frame sent no drag.
  ASSERT_EQ(dragger.deltas, (std::vector<glm::vec2>{{15, 4}}));
  ASSERT_NE(dragger.press, nullptr);
  // Read through the pointer kept since the press: the data has since moved on to dragging, while
  // pressPosition still holds where the finger came down.
  EXPECT_TRUE(dragger.press->dragging);
  EXPECT_EQ(dragger.press->pressPosition, glm::vec2(10, 10));
  input().TouchMove(0, {20, 34});
  RunFrames(1);
  // The step from (30, 14) to (20, 34) is visible in the kept data without any new hook being
  // needed.
  EXPECT_EQ(dragger.press->delta, glm::vec2(-10, 20));
  input().TouchEnd(0, {20, 34});
  RunFrames(1);
  EXPECT_FALSE(dragger.press->down);
}

TEST_F(UiTest, PressByObjectClicksWhatAFingerAtItsCentreWouldClick) {
  Build([this](Scene& s, Transform& canvas) {
    MakeButton(s, "Buy", canvas, {100, 100, 200, 100});
    MakeButton(s, "Hidden", canvas, {400, 100, 200, 100}).gameObject().SetActive(false);
  });
  EventSystem& es = events();
  // Presses by object instead of by coordinates and completes within the call: the click is
  // counted although no frame was run.
  EXPECT_TRUE(es.Press(*scene().Find("Buy")));
  EXPECT_EQ(clicks["Buy"], 1);
  EXPECT_FALSE(es.Press(*scene().Find("EventSystem")));  // no rectangle to press
  Transform& canvas = scene().Find("Canvas")->transform();
  // The lookup through the canvas's Transform does reach an inactive child, so the false comes
  // from Press refusing it.
  EXPECT_FALSE(es.Press(canvas.Find("Hidden")->gameObject()));
  EXPECT_EQ(clicks.count("Hidden"), 0u);
  // Something drawn over the button takes the press, as it would a finger's.
  Box(scene(), "Shade", canvas, {0, 0, 720, 1280}).gameObject().AddComponent<Image>();
  // The press is tested against what is drawn at the button's place, so the full-screen image
  // added last gets it and the counter stays at 1.
  EXPECT_FALSE(es.Press(*scene().Find("Buy")));
  EXPECT_EQ(clicks["Buy"], 1);
}

TEST_F(UiTest, ButtonTintFollowsItsState) {
  Build([this](Scene& s, Transform& canvas) { MakeButton(s, "B", canvas, {0, 0, 100, 100}); });
  auto& b = *scene().Find("B")->GetComponent<Button>();
  auto& image = *scene().Find("B")->GetComponent<Image>();
  // Two colours that differ from the normal tint let the test tell which state was applied.
  b.colors.pressedColor = Color::red;
  b.colors.disabledColor = Color::gray;
  input().TouchBegin(0, {50, 50});
  RunFrames(1);
  EXPECT_EQ(image.tint, Color::red);
  EXPECT_EQ(image.drawColor(), Color::red);
  input().TouchEnd(0, {50, 50});
  RunFrames(1);
  b.interactable = false;
  // `interactable` is a plain field, so writing it notifies nobody. The forced update makes the
  // button read it again without running a frame.
  Canvas::ForceUpdateCanvases(scene());
  EXPECT_EQ(image.tint, Color::gray);
}

// ---- text field

TEST_F(UiTest, InputFieldTakesTypedCharactersWhileFocused) {
  std::vector<std::string> changes, ends;
  Build([&](Scene& s, Transform& canvas) {
    RectTransform& rt = Box(s, "Field", canvas, {0, 0, 300, 50});
    rt.gameObject().AddComponent<Image>();
    auto& field = rt.gameObject().AddComponent<InputField>();
    auto& label =
        Box(s, "Label", rt.transform(), {0, 0, 300, 50}).gameObject().AddComponent<Text>();
    // The field shows its text through this separate Text, which is why the label is checked along
    // with the field's own value.
    field.textComponent = &label;
    field.contentType = InputField::ContentType::DecimalNumber;
    field.onValueChanged.Add([&](const std::string& t) { changes.push_back(t); });
    field.onEndEdit.Add([&](const std::string& t) { ends.push_back(t); });
  });
  auto& field = *scene().Find("Field")->GetComponent<InputField>();
  // Typed before the field has focus. The character must be dropped and not kept back, or it would
  // turn up in the first edit below.
  input().TypeText("9");
  RunFrames(1);
  EXPECT_EQ(field.text(), "");  // not focused yet

  Tap({10, 10});
  ASSERT_TRUE(field.isFocused());
  input().TypeText("-12a.5.-");
  RunFrames(1);
  // The leading minus, the digits and the first point are kept. The "a", the second point and the
  // minus that is not in front are dropped.
  EXPECT_EQ(field.text(), "-12.5");
  EXPECT_EQ(scene().Find("Label")->GetComponent<Text>()->text, "-12.5");
  // Each backspace removes one character: "-12.5" becomes "-12." and then "-12".
  input().TypeText("\b\b");
  RunFrames(1);
  input().TypeText("\n");
  RunFrames(1);
  EXPECT_FALSE(field.isFocused());
  // The text changed twice, once per frame of typing, although each frame carried several
  // characters. The line break ends the edit and does not become part of the text.
  EXPECT_EQ(changes, (std::vector<std::string>{"-12.5", "-12"}));
  EXPECT_EQ(ends, (std::vector<std::string>{"-12"}));

  // Escape puts back the text the edit began with; a press elsewhere ends an edit too.
  Tap({10, 10});
  input().TypeText("7");
  RunFrames(1);
  // The edit began with "-12" and had reached "-127" when Escape came.
  input().PressKey(KeyEscape);
  RunFrames(1);
  EXPECT_EQ(field.text(), "-12");
  Tap({10, 10});
  input().TypeText("3");
  RunFrames(1);
  // The point is outside the 300 x 50 field with nothing under it. Unlike Escape, this way of
  // ending keeps the typed "3" and reports "-123".
  Tap({500, 500});
  EXPECT_FALSE(field.isFocused());
  EXPECT_EQ(ends.back(), "-123");
}

TEST(InputFieldTest, ContentTypesAndLimitFilterText) {
  struct Case {
    InputField::ContentType type;
    int limit;
    const char* typed;
    const char* kept;
  };
  using T = InputField::ContentType;
  // A limit of 0 means no limit. The row with escaped bytes holds two characters of two bytes each
  // in UTF-8 and then a "z": with a limit of 2 all four bytes stay, so the limit counts characters
  // and cannot cut one in half. For whole numbers the point is dropped and the digits close up,
  // which turns "1.5" into "15".
  const Case cases[] = {
      {T::Standard, 0, "Hi there!", "Hi there!"},
      {T::Standard, 0, "a\tb", "ab"},
      {T::Standard, 3, "abcdef", "abc"},
      {T::Standard, 2, "\xc3\xa9\xc3\xa9z", "\xc3\xa9\xc3\xa9"},
      {T::IntegerNumber, 0, "-3-4x", "-34"},
      {T::IntegerNumber, 0, "1.5", "15"},
      {T::DecimalNumber, 0, "1.2.3", "1.23"},
      {T::DecimalNumber, 0, "-.5-", "-.5"},
  };
  Engine engine;
  engine.RegisterScene("S", [](Scene& s) { s.CreateObject("F").AddComponent<InputField>(); });
  Scene& s = engine.LoadScene("S");
  auto& field = *s.Find("F")->GetComponent<InputField>();
  for (const Case& c : cases) {
    field.contentType = c.type;
    field.characterLimit = c.limit;
    // Text set by code goes through the same filter as typed text. Type and limit are written
    // first because they are read when the text is set.
    field.SetTextWithoutNotify(c.typed);
    EXPECT_EQ(field.text(), c.kept) << c.typed;
  }
}

// ---- layout

TEST_F(UiTest, VerticalGroupStacksChildrenFromTheTop) {
  Build([](Scene& s, Transform& canvas) {
    RectTransform& list = Box(s, "List", canvas, {0, 0, 200, 300});
    auto& group = list.gameObject().AddComponent<VerticalLayoutGroup>();
    // The order is left, right, top, bottom. The sides take 20 from the width of 200, which leaves
    // 180 for the rows.
    group.padding = {10, 10, 20, 20};
    group.spacing = 5;
    group.childControlWidth = true;
    // Without the extra height being shared out, the rows keep their own 50 and 60.
    group.childForceExpandHeight = false;
    Box(s, "Row0", list.transform(), {0, 0, 30, 50});
    Box(s, "Off", list.transform(), {0, 0, 30, 40}).gameObject().SetActive(false);
    Box(s, "Row1", list.transform(), {0, 0, 30, 60});
    RectTransform& free = Box(s, "Free", list.transform(), {7, 7, 30, 30});
    free.gameObject().AddComponent<LayoutElement>().ignoreLayout = true;
  });
  Canvas::ForceUpdateCanvases(scene());
  // The first row hangs 20 below the top: 300 - 20 - 50 = 230. The second follows after the
  // spacing of 5, at 230 - 5 - 60 = 165, so the inactive row between them takes neither height nor
  // spacing.
  ExpectRect(RectOf("Row0").worldRect(), {10, 230, 180, 50}, "row 0");
  ExpectRect(RectOf("Row1").worldRect(), {10, 165, 180, 60}, "row 1");
  ExpectRect(RectOf("Free").worldRect(), {7, 7, 30, 30}, "ignored");
}

TEST_F(UiTest, HorizontalGroupAlignsOrSharesTheRow) {
  Build([](Scene& s, Transform& canvas) {
    RectTransform& row = Box(s, "Row", canvas, {0, 0, 300, 100});
    auto& group = row.gameObject().AddComponent<HorizontalLayoutGroup>();
    group.childAlignment = TextAnchor::MiddleCenter;
    group.spacing = 10;
    // Expanding is switched off so that the children stay packed together; spare room then goes to
    // the alignment.
    group.childForceExpandWidth = group.childForceExpandHeight = false;
    Box(s, "A", row.transform(), {0, 0, 50, 20});
    Box(s, "B", row.transform(), {0, 0, 70, 20});
  });
  Canvas::ForceUpdateCanvases(scene());
  // The content is 50 + 10 + 70 = 130 wide, so the margin is (300 - 130) / 2 = 85, and B begins at
  // 85 + 50 + 10 = 145. Vertically it is (100 - 20) / 2 = 40.
  ExpectRect(RectOf("A").worldRect(), {85, 40, 50, 20});
  ExpectRect(RectOf("B").worldRect(), {145, 40, 70, 20});

  // Controlled and expanded: equal shares of the width, full height.
  auto& group = *scene().Find("Row")->GetComponent<HorizontalLayoutGroup>();
  group.childControlWidth = group.childControlHeight = true;
  group.childForceExpandWidth = group.childForceExpandHeight = true;
  // The new child joins the existing group at run time. Its size of 1 x 1 has no influence, since
  // the group now controls both axes.
  Box(scene(), "C", scene().Find("Row")->transform(), {0, 0, 1, 1});
  Canvas::ForceUpdateCanvases(scene());
  // Three children have two gaps of 10 between them, so 280 pixels are shared and each gets about
  // 93.33.
  const float share = (300.0f - 20.0f) / 3.0f;
  ExpectRect(RectOf("A").worldRect(), {0, 0, share, 100});
  ExpectRect(RectOf("C").worldRect(), {2 * (share + 10), 0, share, 100});
}

TEST_F(UiTest, GridPlacesCellsRowByRow) {
  Build([](Scene& s, Transform& canvas) {
    RectTransform& area = Box(s, "Grid", canvas, {0, 0, 400, 300});
    auto& grid = area.gameObject().AddComponent<GridLayoutGroup>();
    grid.cellSize = {100, 50};
    grid.spacing = {10, 5};
    grid.constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    // Three cells would fit, as 3 * 100 + 2 * 10 = 320 is less than 400. The fixed count is what
    // sends the third cell to a new row.
    grid.constraintCount = 2;
    for (const char* n : {"C0", "C1", "C2"}) Box(s, n, area.transform(), {0, 0, 1, 1});
  });
  Canvas::ForceUpdateCanvases(scene());
  // Cells fill from the upper left corner: the first row lies at 300 - 50 = 250 and the second at
  // 250 - 5 - 50 = 195. The children's own 1 x 1 is replaced by the cell size.
  ExpectRect(RectOf("C0").worldRect(), {0, 250, 100, 50});
  ExpectRect(RectOf("C1").worldRect(), {110, 250, 100, 50});
  ExpectRect(RectOf("C2").worldRect(), {0, 195, 100, 50});
}

/// A group made only of the base's hooks, as a custom grid would be.
class Columns : public LayoutGroup {
 public:
  void CalculateLayoutInputHorizontal() override {
    // The base runs first, because the loop below works on the child list that belongs to this
    // pass.
    LayoutGroup::CalculateLayoutInputHorizontal();
    const auto& kids = rectChildren();
    for (std::size_t i = 0; i < kids.size(); ++i) {
      // Axis 0 is measured from the left edge and axis 1 from the top, each with a start and a
      // size. Children stand 60 apart and are 50 wide, which leaves a gap of 10.
      SetChildAlongAxis(*kids[i], 0,
                        static_cast<float>(padding.left) + 60.0f * static_cast<float>(i), 50);
      SetChildAlongAxis(*kids[i], 1, static_cast<float>(padding.top), 40);
    }
  }
};

TEST_F(UiTest, LayoutGroupBaseLetsADerivedGroupPlaceChildren) {
  Build([](Scene& s, Transform& canvas) {
    RectTransform& area = Box(s, "Area", canvas, {100, 100, 300, 200});
    area.gameObject().AddComponent<Columns>().padding = {5, 0, 10, 0};
    Box(s, "K0", area.transform(), {0, 0, 1, 1});
    Box(s, "K1", area.transform(), {0, 0, 1, 1});
  });
  Canvas::ForceUpdateCanvases(scene());
  // The left edge is 100 + 5. The area's top is at 300, so 300 - 10 - 40 = 250; the second child
  // is 60 further right.
  ExpectRect(RectOf("K0").worldRect(), {105, 250, 50, 40});
  ExpectRect(RectOf("K1").worldRect(), {165, 250, 50, 40});
  auto& columns = *scene().Find("Area")->GetComponent<Columns>();
  EXPECT_EQ(columns.rectChildren().size(), 2u);
  scene().Destroy(*scene().Find("K0"));
  RunFrames(1);
  EXPECT_EQ(columns.rectChildren().size(), 1u);  // a destroyed child is never handed out
}

/// Three rows of 40 stacked from the top of a 200 x 300 list: R0 at 260..300, R1 at
/// 220..260, R2 at 180..220.
void BuildRows(Scene& s, Transform& canvas) {
  RectTransform& list = Box(s, "List", canvas, {0, 0, 200, 300});
  auto& group = list.gameObject().AddComponent<VerticalLayoutGroup>();
  // The group sets the width, so rows made 10 wide become 200 wide. Heights are left alone and not
  // expanded, which keeps the 40 that the expected positions count on.
  group.childControlWidth = true;
  group.childForceExpandHeight = false;
  for (const char* n : {"R0", "R1", "R2"})
    Box(s, n, list.transform(), {0, 0, 10, 40}).gameObject().AddComponent<Image>();
}

TEST_F(UiTest, LayoutRunsWhenWhatItReadsChangedBeforeTheNextPressOrDraw) {
  // `write` changes one input of the layout, and `row` is the row whose place proves that the
  // change was noticed.
  struct Case {
    const char* what;
    std::function<void(Scene&)> write;
    const char* row;  // a row that the write moves clear of where it was
    Rect laidOut;
  };
  auto rt = [](Scene& s, const char* name) -> RectTransform& {
    return *s.Find(name)->GetComponent<RectTransform>();
  };
  const std::vector<Case> cases = {
      {"size",
       [&](Scene& s) {
         // R0 now fills 200 to 300, R1 moves to 160 and R2 to 120. With the spacing of 50 in the
         // last case, R1 lands at 260 - 50 - 40 = 170 and R2 at 170 - 50 - 40 = 80.
         rt(s, "R0").sizeDelta = {10, 100};
       },
       "R2",
       {0, 120, 200, 40}},
      // The pass anchors each row to the top again.
      {"anchors",
       [&](Scene& s) {
         rt(s, "R1").anchorMin = rt(s, "R1").anchorMax = {0, 0};
       },
       "R1",
       {0, 220, 200, 40}},
      // The pass places a child by its pivot, so a new pivot leaves it where it was.
      {"pivot",
       [&](Scene& s) {
         rt(s, "R0").pivot = {1, 1};
       },
       "R0",
       {0, 260, 200, 40}},
      {"active", [](Scene& s) { s.Find("R0")->SetActive(false); }, "R2", {0, 220, 200, 40}},
      {"parent",
       [](Scene& s) { s.Find("R0")->transform().SetParent(&s.Find("Canvas")->transform()); },
       "R2",
       {0, 220, 200, 40}},
      {"layout element",
       [](Scene& s) { s.Find("R0")->AddComponent<LayoutElement>().ignoreLayout = true; },
       "R2",
       {0, 220, 200, 40}},
      {"group settings",
       [](Scene& s) { s.Find("List")->GetComponent<VerticalLayoutGroup>()->spacing = 50; },
       "R2",
       {0, 80, 200, 40}},
  };
  for (const Case& c : cases) {
    // A hit test and a draw both read the rectangles, so whichever comes first after a change has
    // to bring the layout up to date.
    for (const bool pressFirst : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (pressFirst ? ", press first" : ", draw first"));
      // The writes are lasting, so each round starts from a freshly built scene, and the
      // references below are taken anew.
      Build(BuildRows);
      const auto& group = *scene().Find("List")->GetComponent<VerticalLayoutGroup>();
      Image& row = *scene().Find(c.row)->GetComponent<Image>();
      // Asks for a new draw list on each call, because building the list is what may trigger the
      // layout. A row that is not drawn gives an empty rectangle.
      auto drawnRect = [&] {
        for (const Canvas::DrawnGraphic& dg : Canvas::DrawList(scene()))
          if (dg.graphic == &row) return dg.rect;
        return Rect{};
      };
      // This first draw also runs the initial layout, so the pass count taken next starts from a
      // settled state.
      const Rect before = drawnRect();

      // Nothing changed: neither a frame, nor drawing, nor a hit test lays out again.
      const std::uint64_t passes = group.layoutPasses();
      RunFrames(2);
      drawnRect();
      events().Raycast(before.center());
      // Pressing an object runs a hit test too, so it belongs to the actions that must not cost a
      // pass.
      EXPECT_TRUE(events().Press(*scene().Find("R1")));
      EXPECT_EQ(group.layoutPasses(), passes);

      c.write(scene());
      // Where the fields alone put it (no layout): the case must move it off that.
      ASSERT_FALSE(RectOf(c.row).worldRect().Contains(c.laidOut.center())) << "moves nothing";
      if (pressFirst) {
        EXPECT_EQ(events().Raycast(c.laidOut.center()), &row);
        ExpectRect(drawnRect(), c.laidOut, "drawn after the press");
      } else {
        ExpectRect(drawnRect(), c.laidOut, "drawn");
        EXPECT_EQ(events().Raycast(c.laidOut.center()), &row);
      }
      // Exactly one more pass for both readers: the first did the work and the second found
      // nothing changed.
      EXPECT_EQ(group.layoutPasses(), passes + 1);
    }
  }
}

TEST_F(UiTest, AGroupOfADerivedTypeLaysOutEveryTime) {
  // Its settings are its own, so an unchanged look at them proves nothing.
  Build([](Scene& s, Transform& canvas) {
    RectTransform& area = Box(s, "Area", canvas, {100, 100, 300, 200});
    area.gameObject().AddComponent<Columns>();
    Box(s, "K0", area.transform(), {0, 0, 1, 1});
  });
  const auto& columns = *scene().Find("Area")->GetComponent<Columns>();
  // Settles the scene, so that the pass counted below comes from the second, unchanged draw alone.
  Canvas::DrawList(scene());
  const std::uint64_t passes = columns.layoutPasses();
  Canvas::DrawList(scene());
  EXPECT_EQ(columns.layoutPasses(), passes + 1);
}

// ---- graphics

TEST_F(UiTest, GraphicsDrawByCanvasOrderThenParentBeforeChildren) {
  LoadScene([](Scene& s) {
    Transform& a = MakeCanvas(s, "A", 0).transform();
    RectTransform& a1 = Box(s, "a1", a, {0, 0, 10, 10});
    a1.gameObject().AddComponent<Image>();
    Box(s, "a2", a1.transform(), {0, 0, 10, 10}).gameObject().AddComponent<Image>();
    // A disabled graphic stays in the hierarchy but must be missing from the order.
    Box(s, "off", a, {0, 0, 10, 10}).gameObject().AddComponent<Image>().SetEnabled(false);
    Box(s, "a3", a, {0, 0, 10, 10}).gameObject().AddComponent<Text>();
    Transform& b = MakeCanvas(s, "B", -1).transform();
    Box(s, "b1", b, {0, 0, 10, 10}).gameObject().AddComponent<Image>();
  });
  std::vector<std::string> names;
  for (Graphic* g : Canvas::GraphicsInDrawOrder(scene())) names.push_back(g->gameObject().name());
  // "b1" comes first because its canvas has order -1, although it was built last. Within a canvas
  // the walk goes down before it goes on, so the child "a2" precedes the sibling "a3".
  EXPECT_EQ(names, (std::vector<std::string>{"b1", "a1", "a2", "a3"}));
}

TEST_F(UiTest, DrawListLaysOutFirstAndGivesCanvasRectangles) {
  Build([](Scene& s, Transform& canvas) {
    RectTransform& row = Box(s, "Row", canvas, {0, 0, 200, 100});
    row.gameObject().AddComponent<HorizontalLayoutGroup>().childForceExpandWidth = false;
    // Both boxes start at x = 0. The list shows B at 50 without a forced update, so building it
    // must have run the layout.
    Box(s, "A", row.transform(), {0, 0, 50, 100}).gameObject().AddComponent<Image>();
    Box(s, "B", row.transform(), {0, 0, 50, 100}).gameObject().AddComponent<Image>();
  });
  Canvas& canvas = *scene().Find("Canvas")->GetComponent<Canvas>();
  canvas.scaleFactor = 2;  // rectangles stay in canvas pixels
  const auto list = Canvas::DrawList(scene());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].graphic->gameObject().name(), "B");
  EXPECT_EQ(list[1].canvas, &canvas);
  ExpectRect(list[1].rect, {50, 0, 50, 100});
  // The rectangle's far corner (100, 100) is in canvas pixels and reaches the screen at twice
  // that. Drawing code has to make this conversion itself.
  EXPECT_EQ(canvas.CanvasToScreenPoint(list[1].rect.max()), glm::vec2(200, 200));
}

TEST_F(UiTest, ImageFillIsClampedAndShowsItsPart) {
  Build([](Scene& s, Transform& canvas) {
    Box(s, "Bar", canvas, {100, 100, 200, 40}).gameObject().AddComponent<Image>();
  });
  auto& image = *scene().Find("Bar")->GetComponent<Image>();
  image.SetFillAmount(1.5f);
  EXPECT_EQ(image.fillAmount(), 1.0f);
  image.SetFillAmount(-0.5f);
  EXPECT_EQ(image.fillAmount(), 0.0f);

  image.SetFillAmount(0.25f);
  // A simple image ignores the amount, although the value is stored and takes effect as soon as
  // the type changes.
  ExpectRect(image.FilledRect(), {100, 100, 200, 40}, "simple images show all");
  image.type = Image::Type::Filled;
  ExpectRect(image.FilledRect(), {100, 100, 50, 40}, "from the left");
  image.fillOrigin = 1;
  // A quarter of 200 is 50, and origin 1 counts from the far edge: 300 - 50 = 250. Filling
  // vertically takes a quarter of the height instead, 10 of 40.
  ExpectRect(image.FilledRect(), {250, 100, 50, 40}, "from the right");
  image.fillMethod = Image::FillMethod::Vertical;
  image.fillOrigin = 0;
  ExpectRect(image.FilledRect(), {100, 100, 200, 10}, "from the bottom");
}

TEST_F(UiTest, CanvasGroupsFadeTheirSubtree) {
  Build([](Scene& s, Transform& canvas) {
    RectTransform& outer = Box(s, "Outer", canvas, {0, 0, 10, 10});
    outer.gameObject().AddComponent<CanvasGroup>().alpha = 0.5f;
    RectTransform& img = Box(s, "Img", outer.transform(), {0, 0, 10, 10});
    img.gameObject().AddComponent<Image>().color = Color::white.WithAlpha(0.8f);
  });
  auto& image = *scene().Find("Img")->GetComponent<Image>();
  // The graphic's own alpha is multiplied by the group's: 0.8 * 0.5 = 0.4. With the inner group
  // cutting off the outer one it is 0.8 * 0.25 = 0.2.
  EXPECT_FLOAT_EQ(image.drawColor().a, 0.4f);
  auto& inner = scene().Find("Img")->AddComponent<CanvasGroup>();
  inner.alpha = 0.25f;
  inner.ignoreParentGroups = true;
  EXPECT_FLOAT_EQ(image.drawColor().a, 0.2f);  // its own group only
  // A disabled group loses its cut as well as its alpha, so the outer group counts again.
  inner.SetEnabled(false);
  EXPECT_FLOAT_EQ(image.drawColor().a, 0.4f);  // back to the outer group
}

TEST_F(UiTest, TheDrawListCarriesEachGraphicsGroupsAlphaAndControlAsTheQueriesSeeThem) {
  // Groups fading, locking and cutting off their parents; buttons enabled, off and under a
  // locked group; captions on a button's object, below it and two levels below.
  Build([this](Scene& s, Transform& canvas) {
    RectTransform& fade = Box(s, "Fade", canvas, {0, 0, 100, 100});
    fade.gameObject().AddComponent<CanvasGroup>().alpha = 0.5f;
    Button& on = MakeButton(s, "On", fade.transform(), {0, 0, 50, 50});
    Text& onText =
        Box(s, "OnText", on.transform(), {0, 0, 50, 50}).gameObject().AddComponent<Text>();
    onText.text = "on";
    RectTransform& deep = Box(s, "Deep", onText.transform(), {0, 0, 10, 10});
    deep.gameObject().AddComponent<Image>();
    Button& off = MakeButton(s, "Off", fade.transform(), {50, 0, 50, 50});
    off.interactable = false;
    // Adds a second graphic to the button's own object, so "Off" appears twice in the list, both
    // times with the same control.
    off.gameObject().AddComponent<Text>().text = "off";

    RectTransform& locked = Box(s, "Locked", canvas, {100, 0, 100, 100});
    CanvasGroup& lock = locked.gameObject().AddComponent<CanvasGroup>();
    lock.interactable = false;
    lock.alpha = 0.8f;
    Button& under = MakeButton(s, "Under", locked.transform(), {0, 0, 50, 50});
    RectTransform& own = Box(s, "Own", under.transform(), {0, 0, 20, 20});
    CanvasGroup& cut = own.gameObject().AddComponent<CanvasGroup>();
    // Cuts the fade inherited from "Locked", while the button "Under" in between stays locked by
    // that same group.
    cut.ignoreParentGroups = true;
    cut.alpha = 0.25f;
    own.gameObject().AddComponent<Image>();
    RectTransform& twice = Box(s, "Twice", locked.transform(), {50, 0, 50, 50});
    twice.gameObject().AddComponent<CanvasGroup>().alpha = 0.5f;
    // A second group on the same object, switched off again: its 0.5 must not be multiplied in.
    CanvasGroup& later = twice.gameObject().AddComponent<CanvasGroup>();
    later.alpha = 0.5f;
    later.SetEnabled(false);
    twice.gameObject().AddComponent<Image>();
  });
  const auto list = Canvas::DrawList(scene());
  // Five under "Fade", counting the image and the text of "Off", and three under "Locked".
  ASSERT_EQ(list.size(), 8u);
  for (const Canvas::DrawnGraphic& dg : list) {
    const GameObject& o = dg.graphic->gameObject();
    // The nearest control upwards, the object itself included, is the reference for what the list
    // worked out on its own walk.
    const Selectable* control = dg.graphic->GetComponentInParent<Selectable>();
    EXPECT_FLOAT_EQ(dg.groupAlpha, CanvasGroup::AlphaOf(o)) << o.name();
    EXPECT_EQ(dg.control, control) << o.name();
    EXPECT_EQ(dg.controlDisabled,
              control && control->currentSelectionState() == SelectionState::Disabled)
        << o.name();
  }
  // Returns the first entry of that name, or an empty one when there is none.
  auto find = [&](const std::string& name) {
    for (const Canvas::DrawnGraphic& dg : list)
      if (dg.graphic->gameObject().name() == name) return dg;
    return Canvas::DrawnGraphic{};
  };
  // The figures themselves, so that the queries and the walk cannot be wrong together.
  EXPECT_FLOAT_EQ(find("Deep").groupAlpha, 0.5f);
  EXPECT_FALSE(find("Deep").controlDisabled);
  EXPECT_TRUE(find("Off").controlDisabled);
  EXPECT_TRUE(find("Under").controlDisabled);
  EXPECT_FLOAT_EQ(find("Own").groupAlpha, 0.25f);
  EXPECT_TRUE(find("Own").controlDisabled);  // the cut is of the alpha, not of the button
  // The parent's 0.8 times the enabled group's 0.5; with the disabled group counted as well it
  // would be 0.2.
  EXPECT_FLOAT_EQ(find("Twice").groupAlpha, 0.4f);
  EXPECT_EQ(find("Twice").control, nullptr);
}

TEST_F(UiTest, OnlyAButtonsOwnCaptionLeftAtUpperLeftIsCentred) {
  struct Case {
    const char* name;
    TextAnchor drawn;
  };
  static const Case kCases[] = {
      {"OnButton", TextAnchor::MiddleCenter},  // the button's own object
      {"Caption", TextAnchor::MiddleCenter},   // a child of the button
      {"Placed", TextAnchor::LowerRight},      // a child that chose its alignment
      {"Nested", TextAnchor::UpperLeft},       // two levels below the button
      {"InField", TextAnchor::UpperLeft},      // a child of a control that is no button
      {"Loose", TextAnchor::UpperLeft},        // no control at all
  };
  Build([this](Scene& s, Transform& canvas) {
    auto text = [&](const std::string& name, Transform& parent) -> Text& {
      Text& t = Box(s, name, parent, {0, 0, 50, 50}).gameObject().AddComponent<Text>();
      t.text = name;
      return t;
    };
    Button& b = MakeButton(s, "B", canvas, {0, 0, 100, 100});
    b.gameObject().AddComponent<Text>().text = "OnButton";
    text("Caption", b.transform());
    text("Placed", b.transform()).alignment = TextAnchor::LowerRight;
    // "Middle" is itself a text and a direct child of the button, which puts "Nested" two levels
    // down.
    text("Nested", text("Middle", b.transform()).transform());
    RectTransform& field = Box(s, "Field", canvas, {100, 0, 100, 100});
    field.gameObject().AddComponent<Image>();
    field.gameObject().AddComponent<InputField>();
    text("InField", field.transform());
    text("Loose", canvas);
  });
  const auto list = Canvas::DrawList(scene());
  for (const Case& c : kCases) {
    // Searched by text and not by object name, since the first case sits on the object "B". The
    // type is tested before the cast because the list also holds images.
    const auto it = std::find_if(list.begin(), list.end(), [&](const Canvas::DrawnGraphic& dg) {
      return dg.graphic->graphicType() == GraphicType::Text &&
             static_cast<const Text*>(dg.graphic)->text == c.name;
    });
    ASSERT_NE(it, list.end()) << c.name;
    EXPECT_EQ(it->TextAlignment(), c.drawn) << c.name;
  }
}

TEST_F(UiTest, ADisabledControlsGraphicsAreGreyedAndItsTextFaded) {
  Build([this](Scene& s, Transform& canvas) {
    for (const char* name : {"Live", "Dead"}) {
      Button& b = MakeButton(s, name, canvas, {0, 0, 100, 100});
      b.interactable = std::string(name) == "Live";
      b.colors.disabledColor = Color::white;  // the state tint alone would not show it
      // A strongly coloured image makes the greying measurable: its channels lie (220 - 40) / 255,
      // about 0.71, apart.
      b.GetComponent<Image>()->color = Color::FromBytes(40, 120, 220);
      Text& t = Box(s, std::string(name) + "Text", b.transform(), {0, 0, 100, 100})
                    .gameObject()
                    .AddComponent<Text>();
      t.text = name;
      t.color = Color::FromBytes(250, 200, 40);
    }
  });
  // A frame lets the buttons apply their state before the colours are read.
  RunFrames(1);
  auto find = [&](const std::string& name) {
    for (const Canvas::DrawnGraphic& dg : Canvas::DrawList(scene()))
      if (dg.graphic->gameObject().name() == name) return dg.DrawColor();
    ADD_FAILURE() << name;
    return Color{};
  };
  // The distance between the strongest and the weakest channel is zero for pure grey, so a small
  // value means greyed whatever the brightness.
  auto saturation = [](Color c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); };
  const Color live = find("Live"), dead = find("Dead");
  EXPECT_FLOAT_EQ(live.b, Color::FromBytes(40, 120, 220).b);
  EXPECT_LT(saturation(dead), saturation(live) / 3);
  EXPECT_FLOAT_EQ(dead.a, live.a);
  const Color liveText = find("LiveText"), deadText = find("DeadText");
  EXPECT_FLOAT_EQ(liveText.a, 1.0f);
  // The text's own alpha is 1, so the 0.8 is the fade that disabling adds. The image above keeps
  // its alpha and loses colour alone.
  EXPECT_FLOAT_EQ(deadText.a, 0.8f);
  EXPECT_LT(saturation(deadText), saturation(liveText) / 3);
}

}  // namespace
}  // namespace brickfield

// ---- finger-sized targets and tall screens

namespace brickfield {
namespace {

TEST(HitRect, GrowsAroundTheArtToTheLeastSizeAndStaysOnTheScreen) {
  const Rect screen{0, 0, 720, 1280};
  // An 80 x 58 box with a least size of 88 grows by 8 and 30, half to each side, so (100, 100)
  // becomes (96, 85). Near the top, 1195 + 88 would pass 1280, so the target slides down to 1192
  // without shrinking. For art reaching to x = 760 the target stops at 760 - 88 = 672: holding the
  // whole art goes before staying on the screen.
  struct Case {
    const char* what;
    Rect drawn;
    glm::vec2 least;
    Rect hit;
  } cases[] = {
      {"no least size", {100, 100, 40, 30}, {0, 0}, {100, 100, 40, 30}},
      {"larger than the least", {100, 100, 200, 100}, {88, 88}, {100, 100, 200, 100}},
      {"grown about its centre", {100, 100, 80, 58}, {88, 88}, {96, 85, 88, 88}},
      {"one axis only", {100, 100, 140, 40}, {88, 0}, {100, 100, 140, 40}},
      {"at the top edge", {600, 1210, 80, 58}, {88, 88}, {596, 1192, 88, 88}},
      {"at the bottom left corner", {0, 4, 60, 64}, {88, 88}, {0, 0, 88, 88}},
      // Off the screen itself: the target still holds the whole art.
      {"past the edge", {700, 1260, 60, 40}, {88, 88}, {672, 1212, 88, 88}},
  };
  for (const Case& c : cases) {
    // An image without an object or a canvas is enough, because the drawn rectangle and the screen
    // are passed in.
    Image g;
    g.hitMinSize = c.least;
    const Rect r = g.HitRect(c.drawn, screen);
    EXPECT_EQ(r, c.hit) << c.what << ": " << r.x << " " << r.y << " " << r.width << " " << r.height;
  }
}

TEST(PortraitScreen, FollowsTheOutputsShapeBetween9By16And9By21) {
  // The width stays 720 and the height follows the output: 720 * 915 / 412 is about 1599. Outputs
  // taller than 9:21 are held at 1680, those wider than the reference at 1280, and a size of zero
  // falls back to the reference.
  struct Case {
    int w, h;
    glm::ivec2 screen;
  } cases[] = {
      {360, 640, {720, 1280}},                             // the reference's own shape
      {1080, 1920, {720, 1280}}, {412, 915, {720, 1599}},  // 9:20
      {1080, 2520, {720, 1680}},                           // 9:21
      {1080, 2800, {720, 1680}},                           // taller: bars above and below
      {1280, 720, {720, 1280}},                            // landscape: bars beside
      {0, 0, {720, 1280}},                                 // no output yet
  };
  for (const Case& c : cases)
    EXPECT_EQ(PortraitScreenFor({720, 1280}, c.w, c.h), c.screen) << c.w << " x " << c.h;
  // A landscape layout is not made taller.
  EXPECT_EQ(PortraitScreenFor({1280, 720}, 412, 915), glm::ivec2(1280, 720));
}

class TallScreenTest : public UiTest {};

TEST_F(TallScreenTest, AnExpandingCanvasKeepsItsWidthAndGrowsTallerOnATallScreen) {
  Build([](Scene&, Transform& canvas) {
    auto& c = *canvas.gameObject().GetComponent<Canvas>();
    c.scaleMode = Canvas::ScaleMode::ScaleWithScreenSize;
    c.referenceResolution = {720, 1280};
    // Matching by height would give a scale of 1600 / 1280 = 1.25 on a 720 x 1600 screen and a
    // canvas 576 wide. Expand has to win over this value, or the layout would lose its width.
    c.matchWidthOrHeight = 1.0f;
    c.screenMatchMode = Canvas::ScreenMatchMode::Expand;
  });
  auto& c = *scene().FindObjectOfType<Canvas>();
  // The smaller of the two ratios is taken, so the reference fits whole: 360 x 800 gives 0.5 from
  // the width and 0.625 from the height, hence 0.5 and a canvas of 720 x 1600. On the wide screen
  // the height decides and the width grows.
  struct Case {
    int w, h;
    float scale;
    glm::vec2 size;
  } cases[] = {{720, 1280, 1.0f, {720, 1280}},
               {720, 1600, 1.0f, {720, 1600}},
               {360, 800, 0.5f, {720, 1600}},
               {1440, 1280, 1.0f, {1440, 1280}}};
  for (const Case& k : cases) {
    // The canvas is not rebuilt between sizes, so scale and size must follow the screen as it is
    // now.
    input().screen().SetSize(k.w, k.h);
    EXPECT_FLOAT_EQ(c.effectiveScaleFactor(), k.scale) << k.w << " x " << k.h;
    EXPECT_FLOAT_EQ(c.size().x, k.size.x) << k.w << " x " << k.h;
    EXPECT_FLOAT_EQ(c.size().y, k.size.y) << k.w << " x " << k.h;
  }
}

class FingerTargetTest : public UiTest {
 protected:
  void SetUp() override {
    Build([this](Scene& s, Transform& canvas) {
      Box(s, "Bar", canvas, {0, 1180, 720, 100}).gameObject().AddComponent<Image>();
      // The art spans 510 to 590 and 600 to 680, and the targets grow by 4 on each side to 506 to
      // 594 and 596 to 684. They stay 2 pixels apart, so a tap in the gap has one owner.
      for (auto [name, x] : {std::pair{"Left", 510.0f}, std::pair{"Gear", 600.0f}})
        MakeButton(s, name, canvas, {x, 1210, 80, 58})
            .gameObject()
            .GetComponent<Image>()
            ->hitMinSize = {88, 88};
      // A thin strip drawn over the bar and under the gear's target.
      Box(s, "Stripe", canvas, {0, 1190, 720, 18}).gameObject().AddComponent<Image>();
      // Starts inactive, so the first checks see the buttons uncovered. Its pointer is kept
      // because the test switches it on later; it is valid while this scene is loaded.
      RectTransform& dim = Box(s, "Dim", canvas, {0, 0, 720, 1280});
      dim.gameObject().AddComponent<Image>();
      dim.gameObject().SetActive(false);
      dim_ = &dim.gameObject();
    });
  }
  // Turns a miss into a word, so a failed comparison can be read and no null pointer is followed.
  std::string HitAt(glm::vec2 p) {
    const Graphic* g = events().Raycast(p);
    return g ? g->gameObject().name() : "nothing";
  }
  GameObject* dim_ = nullptr;
};

TEST_F(FingerTargetTest, ATapBesideASmallButtonReachesItUnlessAControlOrACardTakesIt) {
  // The target's right edge is at 684, so 683 goes to "Gear" and 686 to "Bar". The strip is drawn
  // after the buttons but ends at 1208, below their art at 1210, and the gear still takes the tap
  // at 1200.
  struct Case {
    const char* what;
    glm::vec2 at;
    const char* hit;
  } cases[] = {
      {"on the art", {640, 1239}, "Gear"},
      {"on the strip under it", {640, 1200}, "Gear"},
      {"on the bar beside it", {686, 1239}, "Bar"},
      {"on the bar beside it, inside the target", {683, 1239}, "Gear"},
      {"in the gap, inside the left one's target", {593, 1239}, "Left"},
      {"in the gap, inside the gear's target", {597, 1239}, "Gear"},
      {"on the other button's art", {589, 1239}, "Left"},
      {"far from both", {100, 1239}, "Bar"},
  };
  for (const Case& c : cases) EXPECT_EQ(HitAt(c.at), c.hit) << c.what;
  // A card over the bar keeps the buttons under it from taking its taps.
  dim_->SetActive(true);
  // Tested beside the art as well as on it: the card covers both, so the enlarged target must not
  // reach through it either.
  EXPECT_EQ(HitAt({640, 1200}), "Dim");
  EXPECT_EQ(HitAt({640, 1239}), "Dim");
}

}  // namespace
}  // namespace brickfield
