#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/color.h"
#include "platform/draw_list.h"
#include "platform/text_layout.h"
#include "platform/ui.h"

namespace brickfield {

class Camera;
class ParticleSystem;
class Scene;
class SpriteRenderer;

/// Turns a scene into a frame's draw list, with no drawing library behind it: the main
/// camera's view of the world, then the canvases on top. A backend submits the list.
///
/// World: sprites in sorting order (layer, order, farther first) as filled rectangles,
/// ellipses and convex polygons, tiled sprites as repeated tiles; particles as small discs
/// that fade with their remaining lifetime. Interface: images (their `sprite` may name a
/// shape: "circle", "rounded"; anything else is a rectangle) with horizontal, vertical and
/// radial fill, and text laid out by TextLayouter. Colours and caption placement come
/// from the interface model (Canvas::DrawnGraphic).
class DrawPass {
 public:
  struct Stats {
    int shapes = 0;
    int particles = 0;
    int graphics = 0;
    int textLines = 0;
  };

  explicit DrawPass(FontMetrics& metrics) : text_(metrics), batch_(list_) {}
  DrawPass(const DrawPass&) = delete;
  DrawPass& operator=(const DrawPass&) = delete;

  /// The frame of `scene` for an output of `width` × `height` pixels; `letterbox` fills
  /// what the screen does not cover. Valid until the next call.
  const DrawList& Build(Scene& scene, int width, int height, Color letterbox);
  /// The fit of the last frame's screen into the output.
  const Viewport& viewport() const { return viewport_; }
  const Stats& stats() const { return stats_; }
  TextLayouter& text() { return text_; }

 private:
  /// A sprite or a particle system, with what the draw order sorts by.
  struct WorldItem {
    int layer;
    int order;
    float z;
    const SpriteRenderer* sprite;
    const ParticleSystem* particles;
  };
  struct WorldView;

  void OpaqueFill(const PixelRect& rect, Color c);
  void DrawWorld(Scene& scene, Camera& cam);
  void DrawParticles(const ParticleSystem& particles, const WorldView& view);
  void DrawSprite(const SpriteRenderer& sprite, const WorldView& view);
  void DrawShape(const SpriteRenderer& s, const WorldView& view, const glm::mat4& world,
                 glm::vec2 center, glm::vec2 size, const glm::vec2* boxLo, const glm::vec2* boxHi);
  void DrawInterface(Scene& scene);
  void DrawImage(const Canvas::DrawnGraphic& dg, glm::vec2 tl, glm::vec2 br, float k);
  void FillImage(const Image& image, bool rounded, glm::vec2 tl, glm::vec2 br, float radius,
                 Rgba8 c);
  void FillRounded(glm::vec2 tl, glm::vec2 br, float radius, Rgba8 c, glm::vec2 lo, glm::vec2 hi);
  void DrawText(const Canvas::DrawnGraphic& dg, glm::vec2 tl, glm::vec2 br, float k);

  /// A label's lines and their sizes, kept with what they were laid out from: most labels
  /// are the same from frame to frame, and the layout's and the font's caches are looked up
  /// by the whole text.
  struct TextMemo {
    bool Same(const Text& t, glm::vec2 box, float k) const;
    bool valid = false;
    std::int64_t frame = 0;
    std::string text;
    int fontSize = 0, minSize = 0, maxSize = 0;
    bool bestFit = false;
    Text::FontStyle style{};
    Text::HorizontalWrapMode horizontal{};
    Text::VerticalWrapMode vertical{};
    float lineSpacing = 0.0f;
    glm::vec2 box{0.0f};
    float k = 0.0f;
    int pixelSize = 0, lineHeight = 0, faceHeight = 0;
    std::vector<std::string> lines;
    std::vector<glm::ivec2> sizes;
  };
  const TextMemo& TextLinesOf(const Text& text, glm::vec2 box, float k);

  TextLayouter text_;
  DrawList list_;
  ShapeBatch batch_;
  Viewport viewport_;
  PixelRect screenRect_;
  Stats stats_;
  std::vector<glm::vec2> poly_, clip_, scratch_;
  std::vector<WorldItem> items_;
  std::vector<Canvas::DrawnGraphic> graphics_;
  std::unordered_map<const Text*, TextMemo> texts_;
  std::int64_t frame_ = 0;
};

}  // namespace brickfield
