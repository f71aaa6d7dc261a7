// The window leaves a frame undrawn when the scene's look is unchanged: every change to
// what is drawn must show in the look, and a scene that stands still must not.

#include "app/scene_look.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/draw_scene.h"
#include "platform/input.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::BuildDrawScene;
using testing::EngineTest;

// Gives each test the drawing scene, one look and an output size. The look compares the scene with
// what it saw at the previous call, so calls to Changed are not repeatable questions: asking once
// uses up the answer.
class SceneLookTest : public EngineTest {
 protected:
  void SetUp() override {
    LoadScene(BuildDrawScene);
    // The sparks would change the look every frame.
    Find("Sparks").GetComponent<ParticleSystem>()->Stop(true);
    // One frame brings the freshly loaded scene up to date before the first look.
    RunFrames(1);
  }
  GameObject& Find(const std::string& name) { return *scene().Find(name); }
  template <class T>
  T& Get(const std::string& name) {
    return *Find(name).GetComponent<T>();
  }
  bool Changed() { return look.Changed(scene(), output); }
  /// Looks until the look comes out unchanged: a change in the world is reported without
  /// looking at the interface, so a change can take two looks to settle. False when it
  /// does not settle in three.
  bool Settles() {
    // Stops at the first unchanged look. A change that keeps being reported through all three
    // looks makes this false.
    for (int i = 0; i < 3; ++i)
      if (!Changed()) return true;
    return false;
  }

  SceneLook look;
  glm::ivec2 output{360, 640};
};

TEST_F(SceneLookTest, AStillSceneSettlesAndStaysUnchanged) {
  // A look that has seen nothing yet reports a change, so the first frame is drawn.
  EXPECT_TRUE(Changed());
  EXPECT_TRUE(Settles());
  RunFrames(3);
  EXPECT_FALSE(Changed());
  EXPECT_FALSE(Changed());
  // After Forget the same still scene counts as new again, as on the very first look.
  look.Forget();
  EXPECT_TRUE(Changed());
  EXPECT_TRUE(Settles());
}

TEST_F(SceneLookTest, EveryChangeToWhatIsDrawnChangesTheLook) {
  struct Case {
    const char* what;
    // Finds its objects when it is run, not when the table is built: the loop loads the scene anew
    // for each case, and a reference taken earlier would point into the old one.
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"output size",
       [&] {
         output = {720, 1280};
       }},
      {"screen size", [&] { scene().input().screen().SetSize(1080, 1920); }},
      {"camera moved",
       [&] {
         Find("Main Camera").transform().SetPosition({0.1f, 0, -10});
       }},
      {"camera zoom", [&] { Get<Camera>("Main Camera").orthographicSize = 6.0f; }},
      {"background", [&] { Get<Camera>("Main Camera").backgroundColor = Color::white; }},
      {"sprite moved",
       [&] {
         Find("Ball").transform().SetPosition({0.7f, 0.5f, 0});
       }},
      {"sprite turned",
       [&] {
         Find("Wedge").transform().SetEulerAngles({0, 0, 40});
       }},
      {"sprite scaled",
       [&] {
         Find("Ball").transform().SetLocalScale({2, 2, 1});
       }},
      {"sprite hidden", [&] { Find("Ball").SetActive(false); }},
      {"sprite disabled", [&] { Get<SpriteRenderer>("Ball").SetEnabled(false); }},
      {"sprite colour", [&] { Get<SpriteRenderer>("Ball").color.a = 0.5f; }},
      {"sprite size", [&] { Get<SpriteRenderer>("Ball").size.x = 0.7f; }},
      {"sprite shape",
       [&] { Get<SpriteRenderer>("Ball").shape = SpriteRenderer::Shape::Rectangle; }},
      {"polygon point", [&] { Get<SpriteRenderer>("Wedge").points[2].y = 0.6f; }},
      {"sorting", [&] { Get<SpriteRenderer>("Ball").sortingOrder = -1; }},
      {"flip", [&] { Get<SpriteRenderer>("Wedge").flipX = true; }},
      {"tile size", [&] { Get<SpriteRenderer>("Floor").tileSize.x = 0.5f; }},
      {"new sprite", [&] { scene().CreateObject("Extra").AddComponent<SpriteRenderer>(); }},
      {"particle", [&] { Get<ParticleSystem>("Sparks").Emit(1); }},
      {"caption", [&] { Get<Text>("Title").text = "Stage 13"; }},
      {"font size", [&] { Get<Text>("Title").fontSize = 50; }},
      {"text colour", [&] { Get<Text>("Title").color = Color::black; }},
      {"alignment", [&] { Get<Text>("Title").alignment = TextAnchor::UpperLeft; }},
      {"image colour", [&] { Get<Image>("Panel").color.r = 0.5f; }},
      {"fill", [&] { Get<Image>("Bar").SetFillAmount(0.61f); }},
      {"image shape", [&] { Get<Image>("Panel").sprite = "rounded"; }},
      {"graphic hidden", [&] { Find("Timer").SetActive(false); }},
      {"rectangle moved", [&] { Get<RectTransform>("Timer").anchoredPosition.x = 600; }},
      {"rectangle resized", [&] { Get<RectTransform>("Panel").sizeDelta.y = 300; }},
      {"control disabled", [&] { Get<Button>("Buy").interactable = false; }},
      {"group alpha", [&] { Find("Panel").AddComponent<CanvasGroup>().alpha = 0.5f; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from a fresh scene, so that one change cannot hide or cause the next.
    LoadScene(BuildDrawScene);
    Find("Sparks").GetComponent<ParticleSystem>()->Stop(true);
    // The first two cases alter the output and the screen size, so both are set back here along
    // with the scene.
    output = {360, 640};
    scene().input().screen().SetSize(720, 1280);
    RunFrames(1);
    look.Forget();
    ASSERT_TRUE(Changed());
    // The baseline has to be settled before the change is made. Otherwise the second look left
    // over from loading could be taken for the effect of the change.
    ASSERT_TRUE(Settles());
    c.change();
    EXPECT_TRUE(Changed());
    EXPECT_TRUE(Settles()) << "the look did not settle after the change";
  }
}

TEST_F(SceneLookTest, ChangesToWhatIsNotDrawnLeaveTheLookAlone) {
  GameObject& ball = Find("Ball");
  EXPECT_TRUE(Changed());
  // Hiding the ball is itself a visible change. It is looked at and settled first, so that the
  // final check covers just the edits that follow.
  ball.SetActive(false);
  EXPECT_TRUE(Changed());
  ASSERT_TRUE(Settles());
  // Hidden: neither its place nor its colour is drawn.
  ball.transform().SetPosition({1, 1, 0});
  ball.GetComponent<SpriteRenderer>()->color = Color::black;
  // A name is not drawn, so renaming a visible button must not cost a redraw either.
  Find("Buy").SetName("Buy2");
  EXPECT_FALSE(Changed());
}

}  // namespace
}  // namespace brickfield
