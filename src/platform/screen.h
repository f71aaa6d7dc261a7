#pragma once

#include <algorithm>
#include <cmath>
#include <glm/glm.hpp>
#include <optional>

namespace brickfield {

/// An axis-aligned rectangle: position is the minimum corner (bottom left, y up).
struct Rect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  static constexpr Rect MinMax(float xMin, float yMin, float xMax, float yMax) {
    return {xMin, yMin, xMax - xMin, yMax - yMin};
  }
  constexpr float xMin() const { return x; }
  constexpr float yMin() const { return y; }
  constexpr float xMax() const { return x + width; }
  constexpr float yMax() const { return y + height; }
  glm::vec2 position() const { return {x, y}; }
  glm::vec2 size() const { return {width, height}; }
  glm::vec2 min() const { return {x, y}; }
  glm::vec2 max() const { return {x + width, y + height}; }
  glm::vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
  /// Minimum edges inclusive, maximum edges exclusive, so adjacent rectangles never both
  /// contain a point on their shared edge.
  bool Contains(glm::vec2 p) const { return p.x >= x && p.x < xMax() && p.y >= y && p.y < yMax(); }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

/// The display that the input positions refer to, in pixels (origin bottom left, y up).
/// The front end sets it before loading a scene and whenever the window changes, so that
/// components reading it on their first frame see the real size.
class Screen {
 public:
  int width() const { return width_; }
  int height() const { return height_; }
  glm::vec2 size() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
  float dpi() const { return dpi_; }
  /// The area not covered by notches and rounded corners; the whole screen unless set.
  Rect safeArea() const {
    return safeArea_.value_or(Rect{0, 0, static_cast<float>(width_), static_cast<float>(height_)});
  }

  void SetSize(int width, int height) {
    width_ = width > 0 ? width : 1;
    height_ = height > 0 ? height : 1;
  }
  void SetSafeArea(Rect area) { safeArea_ = area; }
  void ResetSafeArea() { safeArea_.reset(); }
  void SetDpi(float dpi) { dpi_ = dpi; }

 private:
  int width_ = 720;
  int height_ = 1280;
  float dpi_ = 160.0f;
  std::optional<Rect> safeArea_;
};

/// The tallest shape (height over width) that a portrait layout grows into: 9:21 phones.
inline constexpr float kTallestPortrait = 21.0f / 9.0f;

/// The screen a portrait layout made for `reference` is laid out on when shown on an output
/// of `outputWidth` x `outputHeight`: the reference's width, and a height that follows the
/// output's shape from the reference's own up to `tallest`. Wider outputs keep the reference
/// (bars beside it), taller ones stop at `tallest` (bars above and below). A reference
/// wider than tall is kept as it is.
inline glm::ivec2 PortraitScreenFor(glm::ivec2 reference, int outputWidth, int outputHeight,
                                    float tallest = kTallestPortrait) {
  if (reference.x <= 0 || reference.y < reference.x || outputWidth <= 0 || outputHeight <= 0)
    return reference;
  const float shape = static_cast<float>(outputHeight) / static_cast<float>(outputWidth);
  const float own = static_cast<float>(reference.y) / static_cast<float>(reference.x);
  const float fitted = std::clamp(shape, own, std::max(own, tallest));
  return {reference.x,
          std::max(reference.y,
                   static_cast<int>(std::lround(fitted * static_cast<float>(reference.x))))};
}

}  // namespace brickfield
