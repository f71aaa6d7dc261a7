#pragma once

#include <glm/glm.hpp>
#include <string>

#include "platform/color.h"
#include "platform/ui.h"

namespace brickfield {

/// Where an interface rectangle sits in its parent, in canvas pixels (y up).
struct Place {
  glm::vec2 anchorMin{0.0f};
  glm::vec2 anchorMax{0.0f};
  glm::vec2 pivot{0.0f};
  glm::vec2 position{0.0f};
  glm::vec2 size{100.0f};

  /// A box `size` big whose lower left corner is `corner` from the parent's lower left.
  static Place At(glm::vec2 corner, glm::vec2 size) { return {.position = corner, .size = size}; }
  /// The whole parent, inset by `inset` on every side.
  static Place Fill(float inset = 0.0f) {
    return {.anchorMax = {1, 1}, .pivot = {0.5f, 0.5f}, .size = {-2 * inset, -2 * inset}};
  }
  /// A strip along the bottom (or top) of the parent, `height` tall, full width.
  static Place Bottom(float height, float offset = 0.0f) {
    return {.anchorMax = {1, 0}, .position = {0, offset}, .size = {0, height}};
  }
  static Place Top(float height, float offset = 0.0f) {
    return {.anchorMin = {0, 1},
            .anchorMax = {1, 1},
            .pivot = {0, 1},
            .position = {0, -offset},
            .size = {0, height}};
  }
  /// An At box laid out on a parent `referenceH` tall, kept as far from the parent's top
  /// (FromTop) or vertical middle (FromMiddle) when the parent is taller: on a tall phone
  /// the top bars stay at the top edge and the cards in the middle.
  static Place FromTop(Place p, float referenceH) { return Pinned(p, referenceH, 1.0f); }
  static Place FromMiddle(Place p, float referenceH) { return Pinned(p, referenceH, 0.5f); }

 private:
  static Place Pinned(Place p, float referenceH, float anchorY) {
    p.anchorMin.y = p.anchorMax.y = anchorY;
    p.position.y -= referenceH * anchorY;
    return p;
  }
};

/// Small helpers for building interface trees in code with sensible looks.
class UiBuilder {
 public:
  explicit UiBuilder(Scene& scene) : scene_(scene) {}

  /// The root object "Canvas", scaled from `referenceResolution` to the screen by the axis
  /// that fits (the world camera does the same): a taller screen gives a taller canvas.
  Transform& ScreenCanvas(glm::vec2 referenceResolution);
  GameObject& Node(const std::string& name, Transform& parent, const Place& place);
  Image& Panel(const std::string& name, Transform& parent, const Place& place, Color color,
               std::string sprite = "rounded");
  Text& Label(const std::string& name, Transform& parent, const Place& place,
              const std::string& text, int fontSize, Color color,
              TextAnchor alignment = TextAnchor::MiddleCenter);
  /// A button with a caption child named `name` + "Text".
  Button& MakeButton(const std::string& name, Transform& parent, const Place& place, Color color,
                     const std::string& caption, int fontSize = 18, Color textColor = Color::white);
  /// The caption made by MakeButton.
  static Text* Caption(Button& button);
  /// For a screen laid out on a reference `referenceH` tall: the children of `parent` placed
  /// by At whose lower edge is at `fromY` or above keep their distance from the top (the
  /// rest stay by the bottom), or every such child keeps its distance from the middle. On a
  /// taller screen a menu's heading stays at the top edge and a card stays whole.
  static void PinToTop(Transform& parent, float referenceH, float fromY);
  static void PinToMiddle(Transform& parent, float referenceH);

 private:
  Scene& scene_;
};

/// The interface's colour scheme. Fills that carry a caption are dark enough for kText on
/// them to read at 4.5:1 or more (3:1 once greyed as disabled); the light variants are for
/// text and bars on the dark panels.
namespace ui_colors {
inline constexpr Color kBackground = Color::FromBytes(24, 28, 48);
inline constexpr Color kPanel = Color::FromBytes(34, 40, 66);
inline constexpr Color kRow = Color::FromBytes(46, 54, 86);
inline constexpr Color kText = Color::FromBytes(236, 240, 255);
inline constexpr Color kDim = Color::FromBytes(172, 182, 216);
inline constexpr Color kGold = Color::FromBytes(255, 207, 72);
inline constexpr Color kCrystal = Color::FromBytes(116, 215, 255);
inline constexpr Color kGreen = Color::FromBytes(20, 110, 58);
inline constexpr Color kBlue = Color::FromBytes(24, 88, 150);
inline constexpr Color kOrange = Color::FromBytes(145, 72, 0);
inline constexpr Color kPurple = Color::FromBytes(110, 56, 140);
inline constexpr Color kRed = Color::FromBytes(170, 40, 32);
inline constexpr Color kGreenLight = Color::FromBytes(46, 204, 113);
inline constexpr Color kOrangeLight = Color::FromBytes(243, 156, 18);
inline constexpr Color kRedLight = Color::FromBytes(255, 125, 110);
/// The smallest font size on the 720 x 1280 canvas: 14 pixels on a 360 x 640 screen.
inline constexpr int kMinFont = 28;
/// The smallest target a finger gets on the 720 x 1280 canvas: 44 pixels on a 360 x 640
/// screen. A smaller button's taps are taken this far around its centre.
inline constexpr float kMinTouch = 88;
}  // namespace ui_colors

}  // namespace brickfield
