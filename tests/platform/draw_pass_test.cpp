#include "platform/draw_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/render.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::EngineTest;

/// A font whose glyphs are half as wide as the pixel size: lines measure without any font
/// engine.
class FixedFont : public FontMetrics {
 public:
  bool Available() override { return true; }
  bool FaceAt(int px, Text::FontStyle, Face& out) override {
    out = {px, px + 2};
    return true;
  }
  glm::ivec2 LineSize(std::string_view line, int px, Text::FontStyle) override {
    return {static_cast<int>(line.size()) * px / 2, px};
  }
};

RectTransform& Box(Scene& s, const std::string& name, Transform& parent, Rect r) {
  RectTransform& rt = s.CreateObject(name, &parent).AddComponent<RectTransform>();
  rt.anchorMin = rt.anchorMax = {0.0f, 0.0f};
  rt.pivot = {0.0f, 0.0f};
  rt.anchoredPosition = {r.x, r.y};
  rt.sizeDelta = {r.width, r.height};
  return rt;
}

Transform& MakeCanvas(Scene& s) {
  GameObject& c = s.CreateObject("Canvas");
  c.AddComponent<RectTransform>();
  c.AddComponent<Canvas>();
  return c.transform();
}

/// A button with a plain box image and a caption filling it, a little inset.
Button& MakeButton(Scene& s, const std::string& name, Transform& parent, Rect r,
                   const std::string& caption) {
  RectTransform& rt = Box(s, name, parent, r);
  rt.gameObject().AddComponent<Image>().color = Color::FromBytes(40, 120, 220);
  Button& b = rt.gameObject().AddComponent<Button>();
  RectTransform& ct = s.CreateObject("Caption", &rt.transform()).AddComponent<RectTransform>();
  ct.anchorMin = {0.0f, 0.0f};
  ct.anchorMax = {1.0f, 1.0f};
  ct.sizeDelta = {-12.0f, -8.0f};
  Text& t = ct.gameObject().AddComponent<Text>();
  t.text = caption;
  t.fontSize = 40;
  t.color = Color::white;
  return b;
}

class DrawPassTest : public EngineTest {
 protected:
  // 720 × 1280, the screen's own size: output pixels are canvas pixels with y down.
  const DrawList& Build() { return pass.Build(scene(), 720, 1280, Color::black); }

  std::optional<DrawCommand> TextCopy(const DrawList& list, std::string_view text) {
    for (const DrawCommand& c : list.commands())
      if (c.kind == DrawCommand::Kind::Copy && c.image == DrawImage::TextLine &&
          list.TextOf(c) == text)
        return c;
    return std::nullopt;
  }
  /// The fill covering the canvas rectangle `r` exactly.
  std::optional<DrawCommand> FillAt(const DrawList& list, Rect r) {
    for (const DrawCommand& c : list.commands())
      if (c.kind == DrawCommand::Kind::Fill && c.dst.x == r.x && c.dst.w == r.width &&
          c.dst.y == 1280.0f - r.yMax() && c.dst.h == r.height)
        return c;
    return std::nullopt;
  }

  FixedFont font;
  DrawPass pass{font};
};

int Saturation(Rgba8 c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }

TEST_F(DrawPassTest, CaptionsAreCentredLabelsKeepTheirPlaceAndDisabledButtonsAreDimmed) {
  LoadScene([](Scene& s) {
    Transform& canvas = MakeCanvas(s);
    MakeButton(s, "Go", canvas, {100, 800, 400, 200}, "go");
    MakeButton(s, "No", canvas, {100, 100, 400, 200}, "no").interactable = false;
    Text& label = Box(s, "Label", canvas, {100, 400, 400, 200}).gameObject().AddComponent<Text>();
    label.text = "hi";
    label.fontSize = 40;
    label.color = Color::white;
  });
  RunFrames(1);
  const DrawList& list = Build();

  // "go" is 40 × 40 pixels; its button spans x 100..500 and output y 280..480.
  const auto go = TextCopy(list, "go");
  ASSERT_TRUE(go);
  EXPECT_NEAR(go->dst.x + go->dst.w * 0.5f, 300.0f, 1.0f);
  EXPECT_NEAR(go->dst.y + go->dst.h * 0.5f, 380.0f, 1.0f);
  EXPECT_EQ(go->dst.w, 40.0f);
  // The plain label stays at its box's upper left corner.
  const auto hi = TextCopy(list, "hi");
  ASSERT_TRUE(hi);
  EXPECT_EQ(hi->dst.x, 100.0f);
  EXPECT_EQ(hi->dst.y, 1280.0f - 600.0f);

  // The disabled button: its caption faded, its box greyed.
  const auto no = TextCopy(list, "no");
  ASSERT_TRUE(no);
  EXPECT_EQ(go->color.a, 255);
  EXPECT_NEAR(no->color.a, 0.8f * 255.0f, 1.0f);
  const auto live = FillAt(list, {100, 800, 400, 200});
  const auto dead = FillAt(list, {100, 100, 400, 200});
  ASSERT_TRUE(live && dead);
  EXPECT_LT(Saturation(dead->color), Saturation(live->color) / 3);
}

TEST_F(DrawPassTest, SpritesComeBySortingLayerThenOrderThenFartherFirstUnderTheInterface) {
  struct Sprite {
    int layer, order;
    float z;
    std::uint8_t red;
  };
  // In creation order; the red channel names each one.
  static const Sprite kSprites[] = {
      {0, 0, 0.0f, 10}, {1, 0, 0.0f, 20}, {0, 5, 0.0f, 30}, {0, 5, 2.0f, 40}, {-1, 9, 0.0f, 50},
  };
  LoadScene([](Scene& s) {
    GameObject& cam = s.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.transform().SetPosition({0.0f, 0.0f, -10.0f});
    cam.AddComponent<Camera>().backgroundColor = Color::black;
    float x = -3.0f;
    for (const Sprite& k : kSprites) {
      GameObject& o = s.CreateObject("Sprite");
      o.transform().SetPosition({x += 1.0f, 0.0f, k.z});
      auto& r = o.AddComponent<SpriteRenderer>();
      r.color = Color::FromBytes(k.red, 100, 100);
      r.sortingLayer = k.layer;
      r.sortingOrder = k.order;
    }
    Box(s, "Panel", MakeCanvas(s), {0, 0, 720, 100}).gameObject().AddComponent<Image>().color =
        Color::FromBytes(1, 2, 3);
  });
  RunFrames(1);
  const DrawList& list = Build();
  std::vector<int> reds;
  for (const DrawCommand& c : list.commands())
    if (c.kind == DrawCommand::Kind::Fill && c.color.g == 100)
      reds.push_back(c.color.r);
    else if (c.kind == DrawCommand::Kind::Fill && c.color == Rgba8{1, 2, 3, 255})
      reds.push_back(-1);
  EXPECT_EQ(reds, (std::vector<int>{50, 10, 40, 30, 20, -1}));
  EXPECT_EQ(pass.stats().shapes, 5);
  EXPECT_EQ(pass.stats().graphics, 1);
}

}  // namespace
}  // namespace brickfield

namespace brickfield {
namespace {

// A built-in icon is drawn as its shapes, fitted into the largest square in the centre of
// the image; any other name keeps the image's box.
TEST_F(DrawPassTest, ImagesNamingAnIconDrawItsShapesInTheirSquare) {
  LoadScene([](Scene& s) {
    Transform& canvas = MakeCanvas(s);
    Image& gem = Box(s, "Gem", canvas, {100, 800, 400, 200}).gameObject().AddComponent<Image>();
    gem.sprite = "icon-crystal";
    gem.color = Color::FromBytes(116, 215, 255);
    Image& plain = Box(s, "Plain", canvas, {100, 100, 400, 200}).gameObject().AddComponent<Image>();
    plain.sprite = "icon-unknown";
  });
  RunFrames(1);
  const DrawList& list = Build();
  EXPECT_FALSE(FillAt(list, {100, 800, 400, 200}));
  EXPECT_TRUE(FillAt(list, {100, 100, 400, 200}));
  int vertices = 0;
  for (const DrawCommand& c : list.commands()) {
    if (c.kind != DrawCommand::Kind::Triangles) continue;
    for (std::uint32_t i = c.first; i < c.first + c.count; ++i) {
      const DrawVertex& v = list.vertices()[i];
      if (v.color.b != 255) continue;
      ++vertices;
      // The box spans output y 280..480; its centred square x 200..400.
      EXPECT_GE(v.position.x, 200.0f - 0.01f);
      EXPECT_LE(v.position.x, 400.0f + 0.01f);
      EXPECT_GE(v.position.y, 280.0f - 0.01f);
      EXPECT_LE(v.position.y, 480.0f + 0.01f);
    }
  }
  EXPECT_GE(vertices, 5);
}

}  // namespace
}  // namespace brickfield
