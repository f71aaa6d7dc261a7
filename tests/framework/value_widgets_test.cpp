/*
 * Exercises the components that show values on screen: labels that repeat a number and bars that
 * glide towards a share of their full size. Objects are usually built inactive, wired through
 * public fields and then activated, because activation is when the widgets look up their
 * references, show the first value and subscribe. After that, value changes reach labels at once
 * through the change event, while bars only move when a frame runs. Expected bar positions
 * therefore come from one glide step per frame.
 */
#include "framework/value_widgets.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/data_variables.h"
#include "framework/value_assets.h"
#include "platform/render.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

TEST(GlideTest, MovesAShareOfTheRemainingDistanceAndNeverOvershoots) {
  struct Case {
    float from, to, dt, speed, expected;
  };
  // The share covered is dt x speed, held between 0 and 1. For 0 to 4 at 1/30 s and speed 15 it is
  // 0.5, which gives 2. For dt 0.5 and speed 10 it would be 5, so it is cut to 1 and the target is
  // hit exactly. A negative speed counts as 0 and does not move away from the target.
  const Case cases[] = {
      {0, 1, 1.0f / 60, 10, 1.0f / 6},  // a sixth of the way at 60 frames per second
      {1, 0.5f, 1.0f / 60, 10, 1 - 0.5f / 6},
      {0.2f, 0.2f, 1.0f / 60, 10, 0.2f},
      {0, 1, 0.5f, 10, 1},  // a long frame lands on the target
      {0, 4, 1.0f / 30, 15, 2},
      {3, 1, 1.0f / 60, 0, 3},  // no speed: no movement
      {3, 1, 1.0f / 60, -5, 3},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(Glide(c.from, c.to, c.dt, c.speed), c.expected)
        << c.from << " -> " << c.to << " dt " << c.dt << " speed " << c.speed;
}

class ValueWidgetsTest : public testing::EngineTest {
 protected:
  // The scene starts empty because the tests add their own objects in their bodies, after setup.
  void SetUp() override {
    LoadScene([](Scene&) {});
  }
  // Pass false for `active` when references must be in place before the components wake up; a
  // widget activated without them reports errors and does not subscribe.
  GameObject& Make(const char* name, bool active = true) {
    GameObject& o = scene().CreateObject(name);
    o.SetActive(active);
    return o;
  }
  // One frame of 1/60 s at speed 10 covers 1/6 of the remaining distance.
  static constexpr float kShare = 10.0f / 60.0f;  // default speed at 60 frames per second
};

// --- text widgets ---

TEST_F(ValueWidgetsTest, TextFloatShowsPrefixAndInvariantTextAndFollowsChanges) {
  auto& value = engine.assets().Create<FloatWithEvent>("value");
  // Writing the field raises no event, so the first text can only come from the widget reading the
  // value on activation.
  value._count = 2.5f;
  engine.culture() = Culture{',', '.'};  // the widget writes the invariant form regardless
  struct Case {
    const char* prefix;
    const char* shown;
  };
  for (const Case& c : {Case{"x", "x2.5"}, Case{"", "2.5"}}) {
    GameObject& o = Make("Label", false);
    auto& label = o.AddComponent<Text>();
    auto& widget = o.AddComponent<TextFloatUI>();
    widget.count = &value;
    widget.countText = &label;
    widget._pref = c.prefix;
    o.SetActive(true);
    EXPECT_EQ(label.text, c.shown);
    scene().Destroy(o);
    // The frame lets the destruction complete before the next label is made, so no earlier widget
    // is still subscribed when the listener count is checked at the end.
    RunFrames(1);
  }

  GameObject& o = Make("Label", false);
  auto& label = o.AddComponent<Text>();
  auto& widget = o.AddComponent<TextFloatUI>();
  widget.count = &value;
  widget.countText = &label;
  o.SetActive(true);
  value.SetCount(1234567.0f);
  EXPECT_EQ(label.text, "1234567");
  value.SetCount(0.125f);
  EXPECT_EQ(label.text, "0.125");

  o.SetActive(false);
  // The widget unsubscribes on deactivation, so the label keeps its last text and the value is
  // left with no listeners.
  value.SetCount(9);
  EXPECT_EQ(label.text, "0.125");
  EXPECT_EQ(value.onChanged.Count(), 0);
}

TEST_F(ValueWidgetsTest, IntWidgetsShowDecimalWithAndWithoutPrefix) {
  auto& plain = engine.assets().Create<IntWithEvent>("plain");
  auto& saved = engine.assets().Create<IntData>("saved");
  // Both values are set without an event, so the first texts below show what activation alone
  // produces.
  plain._count = -7;
  saved._count = 12;

  GameObject& a = Make("Plain", false);
  auto& plainText = a.AddComponent<Text>();
  auto& plainWidget = a.AddComponent<TextIntUI>();
  plainWidget.count = &plain;
  plainWidget.countText = &plainText;
  a.SetActive(true);

  GameObject& b = Make("Saved", false);
  auto& savedText = b.AddComponent<Text>();
  auto& savedWidget = b.AddComponent<TextIntDataUI>();
  savedWidget.count = &saved;
  savedWidget.countText = &savedText;
  savedWidget._pref = "Stage ";
  b.SetActive(true);

  EXPECT_EQ(plainText.text, "-7");
  EXPECT_EQ(savedText.text, "Stage 12");
  plain.SetCount(40);
  saved.SetCount(13);
  EXPECT_EQ(plainText.text, "40");
  EXPECT_EQ(savedText.text, "Stage 13");

  // Only the second widget is switched off; its label must stay at 13 while the saved value moves
  // on to 14.
  b.SetActive(false);
  saved.SetCount(14);
  EXPECT_EQ(savedText.text, "Stage 13");
}

TEST_F(ValueWidgetsTest, AWidgetWithoutALabelIsReportedAndNeitherSubscribesNorFails) {
  auto& f = engine.assets().Create<FloatWithEvent>("f");
  auto& i = engine.assets().Create<IntWithEvent>("i");
  auto& d = engine.assets().Create<IntData>("d");
  GameObject& o = Make("NoLabels", false);
  o.AddComponent<TextFloatUI>().count = &f;
  o.AddComponent<TextIntUI>().count = &i;
  o.AddComponent<TextIntDataUI>().count = &d;
  // This one lacks both the value and the label and so reports twice. With the three missing
  // labels above, that makes the five errors expected below.
  o.AddComponent<TextFloatUI>();  // nothing configured at all
  o.SetActive(true);
  EXPECT_EQ(f.onChanged.Count(), 0);
  EXPECT_EQ(i.onChanged.Count(), 0);
  EXPECT_EQ(d.onChanged.Count(), 0);
  // Changing the values and then deactivating must add no errors, even though there is neither a
  // label to write to nor a subscription to remove.
  f.SetCount(1);
  i.SetCount(1);
  d.SetCount(1);
  o.SetActive(false);
  // One line per missing reference, at creation only.
  EXPECT_EQ(log().ErrorCount(), 5);
  EXPECT_TRUE(log().ContainsError("NoLabels: TextIntDataUI: countText is not set"));
  EXPECT_TRUE(log().ContainsError("NoLabels: TextFloatUI: count is not set"));
}

TEST_F(ValueWidgetsTest, TextUIWritesTheIntItIsGiven) {
  GameObject& o = Make("Counter");
  auto& widget = o.AddComponent<TextUI>();
  auto& label = o.AddComponent<Text>();
  // This widget has no value to follow: it writes only when called, so the label can be assigned
  // after activation.
  widget._text = &label;
  widget.UpdateText(42);
  EXPECT_EQ(label.text, "42");
  widget.UpdateText(-3);
  EXPECT_EQ(label.text, "-3");
}

// --- bars ---

TEST_F(ValueWidgetsTest, ImageBarJumpsOnFullAndEmptyAndGlidesOtherwise) {
  GameObject& o = Make("Bar", false);
  auto& image = o.AddComponent<Image>();
  auto& bar = o.AddComponent<ImageBar>();  // takes the image on its object
  o.SetActive(true);
  EXPECT_EQ(bar._image, &image);

  bar.SetFull();
  EXPECT_EQ(image.fillAmount(), 1.0f);
  // SetFull writes the image at once, whereas SetPercent only moves the target; the fill stays at
  // 1 until a frame runs.
  bar.SetPercent(0.5f);
  EXPECT_EQ(image.fillAmount(), 1.0f);
  RunFrames(1);
  EXPECT_FLOAT_EQ(image.fillAmount(), 1.0f - 0.5f * kShare);
  float previous = image.fillAmount();
  // Each step must approach 0.5 from above without passing it. The gap shrinks by a factor of 5/6
  // per frame, so after 120 frames it is far below the tolerance.
  for (int i = 0; i < 120; ++i) {
    RunFrames(1);
    EXPECT_LE(image.fillAmount(), previous);
    EXPECT_GE(image.fillAmount(), 0.5f);
    previous = image.fillAmount();
  }
  EXPECT_NEAR(image.fillAmount(), 0.5f, 1e-4f);

  // Unlike SetFull, SetState(true) glides: one frame covers a sixth of the way from the current
  // fill to 1.
  bar.SetState(true);
  RunFrames(1);
  EXPECT_FLOAT_EQ(image.fillAmount(), previous + (1 - previous) * kShare);
  bar.SetEmpty();
  EXPECT_EQ(image.fillAmount(), 0.0f);
  // The extra frame shows that SetEmpty also moved the target; otherwise the bar would start
  // gliding back towards full.
  RunFrames(1);
  EXPECT_EQ(image.fillAmount(), 0.0f);
}

TEST_F(ValueWidgetsTest, ImageBarStartingEmptyIsEmptiedWhenCreated) {
  GameObject& o = Make("Bar", false);
  auto& other = Make("Elsewhere").AddComponent<Image>();
  auto& bar = o.AddComponent<ImageBar>();
  // An image assigned beforehand is kept, even though it sits on another object.
  bar._image = &other;
  bar._startEmpty = true;
  // 30 / 60 = 0.5, so a single frame after SetState(true) fills half of the empty bar.
  bar._speedChange = 30;
  o.SetActive(true);
  EXPECT_EQ(other.fillAmount(), 0.0f);
  bar.SetState(true);
  RunFrames(1);
  EXPECT_FLOAT_EQ(other.fillAmount(), 0.5f);
}

TEST_F(ValueWidgetsTest, TiledBarThatNothingDrivesShrinksAlongItsAxisOnly) {
  GameObject& o = Make("Tiled", false);
  auto& sprite = o.AddComponent<SpriteRenderer>();
  sprite.drawMode = SpriteRenderer::DrawMode::Tiled;
  sprite.size = {2, 3};
  auto& bar = o.AddComponent<SpriteBarByTiled>();
  o.SetActive(true);
  // With no percentage given the target is 0, so the width goes from 2 to 2 - 2/6, about 1.67.
  RunFrames(1);
  EXPECT_EQ(bar._beginSize, 2.0f);
  EXPECT_FLOAT_EQ(sprite.size.x, 2 - 2 * kShare);
  EXPECT_EQ(sprite.size.y, 3.0f);

  bar.SetFull();  // no jump: it glides back
  RunFrames(1);
  const float x = 2 - 2 * kShare;
  EXPECT_FLOAT_EQ(sprite.size.x, x + (2 - x) * kShare);
}

TEST_F(ValueWidgetsTest, TiledBarByHeightGlidesToAFractionOfItsStartHeight) {
  GameObject& o = Make("Tiled", false);
  auto& sprite = o.AddComponent<SpriteRenderer>();
  sprite.size = {2, 4};
  auto& bar = o.AddComponent<SpriteBarByTiled>();
  bar._spriteRenderer = &sprite;
  bar._scaleType = SpriteBarByTiled::ScaleType::Height;
  // The percentage is given before activation, when the start height has not been measured yet. It
  // must survive until then: the target becomes 0.5 x 4 = 2, and the first frame moves from 4 to
  // about 3.67.
  bar.SetPercent(0.5f);
  o.SetActive(true);
  RunFrames(1);
  EXPECT_EQ(bar._beginSize, 4.0f);
  EXPECT_FLOAT_EQ(sprite.size.y, 4 - 2 * kShare);
  RunSeconds(5);
  EXPECT_NEAR(sprite.size.y, 2.0f, 1e-4f);
  EXPECT_EQ(sprite.size.x, 2.0f);

  // Starting empty clears the target whenever it is enabled again.
  bar._startEmpty = true;
  // SetFull makes the target non-zero first, so the 0 read below can only come from enabling the
  // bar again.
  bar.SetFull();
  o.SetActive(false);
  o.SetActive(true);
  EXPECT_EQ(bar._targetSize, 0.0f);
}

TEST_F(ValueWidgetsTest, SpriteBarFollowsItsCountsInWidthAndColour) {
  auto& cur = engine.assets().Create<IntWithEvent>("cur");
  auto& max = engine.assets().Create<IntWithEvent>("max");
  cur._count = 1;
  max._count = 4;
  GameObject& o = Make("Bar", false);
  // Width is driven through the local x scale, so a start of 2 shows that the bar scales relative
  // to its initial size and leaves y alone.
  o.transform().SetLocalScale({2, 3, 1});
  auto& sprite = o.AddComponent<SpriteRenderer>();
  auto& bar = o.AddComponent<SpriteBar>();
  bar.curCount = &cur;
  bar.maxCount = &max;
  bar._changeColor = true;
  bar._beginColor = Color{1, 0.5f, 0, 1};
  bar._endColor = Color{0, 0.5f, 1, 1};
  o.SetActive(true);
  RunFrames(1);

  EXPECT_EQ(bar._image, &sprite);
  EXPECT_EQ(bar._beginLocalScaleX, 2.0f);
  // The differences are begin minus end per channel: red 1 - 0 = 1 and blue 0 - 1 = -1.
  EXPECT_FLOAT_EQ(bar._differenceR, 1.0f);
  EXPECT_FLOAT_EQ(bar._differenceB, -1.0f);
  // One of four gives a target of 0.5, and the first frame moves from 2 to 2 - 1.5 / 6 = 1.75.
  const float x = 2 + (0.5f - 2) * kShare;  // toward 2 x 1 / 4
  EXPECT_FLOAT_EQ(o.transform().localScale().x, x);
  EXPECT_EQ(o.transform().localScale().y, 3.0f);
  EXPECT_FLOAT_EQ(sprite.color.r, 0 + x * 1);
  EXPECT_FLOAT_EQ(sprite.color.g, 0.5f);
  EXPECT_FLOAT_EQ(sprite.color.b, 1 - x);
  EXPECT_EQ(sprite.color.a, 100.0f);

  // Four of four makes the target the full start width again, so the bar grows back to 2.
  cur.SetCount(4);
  RunSeconds(5);
  EXPECT_NEAR(o.transform().localScale().x, 2.0f, 1e-4f);
}

TEST_F(ValueWidgetsTest, SpriteBarWithoutAMaximumHoldsItsWidth) {
  auto& cur = engine.assets().Create<IntWithEvent>("cur");
  auto& max = engine.assets().Create<IntWithEvent>("max");
  // Only the current count is given a value. Without a maximum there is no ratio to glide to, so
  // the scale has to stay at 1 over several frames.
  cur._count = 3;
  GameObject& o = Make("Bar");
  auto& bar = o.AddComponent<SpriteBar>();
  bar.curCount = &cur;
  bar.maxCount = &max;
  RunFrames(3);
  EXPECT_EQ(o.transform().localScale().x, 1.0f);
  EXPECT_EQ(bar._image, nullptr);  // no colour change asked: the renderer is not taken
}

}  // namespace
}  // namespace brickfield
