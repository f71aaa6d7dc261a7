/*
 * Builds by code one fixed picture in two parts: world objects seen by an orthographic camera, and
 * a canvas laid out in canvas units. BuildDrawScene makes the world objects first and then the
 * canvas, where MakeButton takes its rectangle from Box and its label from Caption. The helpers
 * return references to components that live in the scene, so the caller can finish their setup in
 * place. Nothing here runs a frame; that is left to the caller.
 */
#pragma once

#include <string>

#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield::testing {

/// Colours the drawing tests look for.
inline constexpr Color kSky = Color::FromBytes(24, 32, 48);
inline constexpr Color kBrick = Color::FromBytes(230, 70, 60);
inline constexpr Color kBall = Color::FromBytes(250, 220, 90);
inline constexpr Color kButton = Color::FromBytes(40, 120, 220);
inline constexpr Color kPanel = Color::FromBytes(18, 22, 34, 235);

// Anchors and pivot all sit at the lower-left corner, so r.x and r.y place the box's own corner
// and sizeDelta is its plain size, whatever the parent's size. The box {40, 60, 200, 150} spans 40
// to 240 across and 60 to 210 up.
inline RectTransform& Box(Scene& s, const std::string& name, Transform& parent, Rect r) {
  RectTransform& rt = s.CreateObject(name, &parent).AddComponent<RectTransform>();
  rt.anchorMin = rt.anchorMax = {0.0f, 0.0f};
  rt.pivot = {0.0f, 0.0f};
  rt.anchoredPosition = {r.x, r.y};
  rt.sizeDelta = {r.width, r.height};
  return rt;
}

// The anchors span the whole parent, which makes sizeDelta a difference from the parent's size: on
// a 200 by 150 button the text gets 188 by 142.
inline Text& Caption(Scene& s, Transform& parent, const std::string& text, int size) {
  RectTransform& rt = s.CreateObject("Caption", &parent).AddComponent<RectTransform>();
  rt.anchorMin = {0.0f, 0.0f};
  rt.anchorMax = {1.0f, 1.0f};
  rt.sizeDelta = {-12.0f, -8.0f};  // a little padding inside the button
  Text& t = rt.gameObject().AddComponent<Text>();
  t.text = text;
  t.fontSize = size;
  t.color = Color::white;
  // The label covers nearly the whole button, so as a raycast target it could take presses meant
  // for the button.
  t.raycastTarget = false;
  return t;
}

inline Button& MakeButton(Scene& s, const std::string& name, Transform& parent, Rect r,
                          const std::string& caption, int size = 40) {
  RectTransform& rt = Box(s, name, parent, r);
  Image& image = rt.gameObject().AddComponent<Image>();
  image.color = kButton;
  image.sprite = "rounded";
  Button& b = rt.gameObject().AddComponent<Button>();
  Caption(s, rt.transform(), caption, size);
  return b;
}

/// A camera over a few bricks, a ball, a wedge, a tiled floor and sparks; a canvas with a
/// title, a bottom panel holding a progress bar and three buttons (one can be pressed,
/// one is disabled), and a round timer.
inline void BuildDrawScene(Scene& s) {
  GameObject& camObject = s.CreateObject("Main Camera");
  camObject.SetTag("MainCamera");
  camObject.transform().SetPosition({0.0f, 0.0f, -10.0f});
  Camera& cam = camObject.AddComponent<Camera>();
  cam.orthographicSize = 5.0f;
  cam.backgroundColor = kSky;

  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) {
      GameObject& brick = s.CreateObject("Brick");
      // Columns fall at x = -1.8, -0.6, 0.6 and 1.8, rows at y = 3.4, 2.8 and 2.2. With bricks of
      // 1.1 by 0.5 this leaves gaps of 0.1 both ways.
      brick.transform().SetPosition({-1.8f + 1.2f * col, 3.4f - 0.6f * row, 0.0f});
      auto& r = brick.AddComponent<SpriteRenderer>();
      r.size = {1.1f, 0.5f};
      r.color = kBrick;
      // Alpha by row is 1.0, 0.75 and 0.5, so blending with the sky is drawn as well as solid
      // colour.
      r.color.a = 1.0f - 0.25f * static_cast<float>(row);
    }
  GameObject& ball = s.CreateObject("Ball");
  ball.transform().SetPosition({0.6f, 0.5f, 0.0f});
  auto& br = ball.AddComponent<SpriteRenderer>();
  br.shape = SpriteRenderer::Shape::Circle;
  br.size = {0.6f, 0.6f};
  br.color = kBall;
  br.sortingOrder = 2;

  GameObject& wedge = s.CreateObject("Wedge");
  wedge.transform().SetPosition({-1.6f, 0.4f, 0.0f});
  wedge.transform().SetEulerAngles({0.0f, 0.0f, 15.0f});
  auto& wr = wedge.AddComponent<SpriteRenderer>();
  wr.shape = SpriteRenderer::Shape::Polygon;
  wr.points = {{-0.5f, -0.4f}, {0.5f, -0.4f}, {0.0f, 0.5f}};
  wr.color = Color::FromBytes(120, 210, 140);

  GameObject& floor = s.CreateObject("Floor");
  floor.transform().SetPosition({0.0f, -1.3f, 0.0f});
  auto& fr = floor.AddComponent<SpriteRenderer>();
  fr.size = {5.4f, 0.4f};
  fr.drawMode = SpriteRenderer::DrawMode::Tiled;
  // Nine tiles of 0.6 fill the 5.4 width exactly and one fills the height, so no tile is cut.
  fr.tileSize = {0.6f, 0.4f};
  fr.color = Color::FromBytes(90, 100, 130);

  GameObject& sparks = s.CreateObject("Sparks");
  // The same spot as the ball; sorting order 3 against the ball's 2 puts the sparks in front of
  // it.
  sparks.transform().SetPosition({0.6f, 0.5f, 0.0f});
  auto& ps = sparks.AddComponent<ParticleSystem>();
  ps.emission.rateOverTime = 40.0f;
  ps.main.startSpeed = 1.5f;
  ps.main.startSize = 0.12f;
  ps.main.startLifetime = 1.0f;
  ps.main.startColor = Color::FromBytes(255, 250, 200);
  ps.sortingOrder = 3;

  s.CreateObject("EventSystem").AddComponent<EventSystem>();
  GameObject& canvasObject = s.CreateObject("Canvas");
  canvasObject.AddComponent<RectTransform>();
  canvasObject.AddComponent<Canvas>();
  Transform& canvas = canvasObject.transform();

  RectTransform& title = Box(s, "Title", canvas, {40, 1150, 640, 90});
  Text& tt = title.gameObject().AddComponent<Text>();
  tt.text = "Stage 12";
  tt.fontSize = 56;
  tt.alignment = TextAnchor::MiddleCenter;
  tt.color = Color::white;

  RectTransform& panel = Box(s, "Panel", canvas, {0, 0, 720, 330});
  panel.gameObject().AddComponent<Image>().color = kPanel;
  // Shares its rectangle with Bar, so this colour shows where the fill stops: 0.6 of 640 is 384
  // units filled and 256 left bare.
  RectTransform& barBack = Box(s, "BarBack", panel.transform(), {40, 260, 640, 36});
  barBack.gameObject().AddComponent<Image>().color = Color::FromBytes(50, 56, 74);
  RectTransform& bar = Box(s, "Bar", panel.transform(), {40, 260, 640, 36});
  Image& fill = bar.gameObject().AddComponent<Image>();
  fill.color = Color::FromBytes(90, 200, 120);
  fill.type = Image::Type::Filled;
  fill.SetFillAmount(0.6f);

  MakeButton(s, "LevelUp", panel.transform(), {40, 60, 200, 150}, "level up \n1.235M", 44);
  MakeButton(s, "Buy", panel.transform(), {260, 60, 200, 150}, "buy\n$250");
  MakeButton(s, "Merge", panel.transform(), {480, 60, 200, 150}, "merge").interactable = false;

  RectTransform& timer = Box(s, "Timer", canvas, {620, 1160, 70, 70});
  Image& ring = timer.gameObject().AddComponent<Image>();
  ring.sprite = "circle";
  ring.color = Color::FromBytes(240, 240, 255, 200);
  ring.type = Image::Type::Filled;
  ring.fillMethod = Image::FillMethod::Radial;
  // Seven tenths of a full turn is 252 degrees of ring.
  ring.SetFillAmount(0.7f);
}

}  // namespace brickfield::testing
