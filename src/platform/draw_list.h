#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"

namespace brickfield {

/// Where the scene's screen lands in the output: scaled uniformly to fit, centred, with
/// bars on the sides that do not fit. Output pixels have their origin top left, y down.
struct Viewport {
  float x = 0.0f;
  float y = 0.0f;
  float scale = 1.0f;
  glm::vec2 screen{720.0f, 1280.0f};

  static Viewport Fit(glm::vec2 screen, int outputWidth, int outputHeight);
  /// A screen pixel (origin bottom left, y up) in output pixels.
  glm::vec2 ToOutput(glm::vec2 screenPoint) const {
    return {x + screenPoint.x * scale, y + (screen.y - screenPoint.y) * scale};
  }
  /// An output pixel back in screen pixels, for mapping the pointer.
  glm::vec2 ToScreen(glm::vec2 outputPoint) const {
    return {(outputPoint.x - x) / scale, screen.y - (outputPoint.y - y) / scale};
  }
};

/// A colour as the output stores it.
struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  static Rgba8 From(Color c);
  friend constexpr bool operator==(const Rgba8&, const Rgba8&) = default;
};

/// Whole output pixels, origin top left.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  /// The overlap; false (and `out` empty) when there is none or either is empty.
  static bool Intersect(const PixelRect& a, const PixelRect& b, PixelRect& out);
  friend constexpr bool operator==(const PixelRect&, const PixelRect&) = default;
};

/// Output pixels, not yet cut to whole ones.
struct FloatRect {
  float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
};

struct DrawVertex {
  glm::vec2 position;
  Rgba8 color;
};

/// What a copy shows. The backend makes the texture and keeps it for later frames.
enum class DrawImage : std::uint8_t {
  /// A disc `size` pixels across in `imageColor`, its edge smoothed by coverage.
  Disc,
  /// One line of text at `size` pixels in `style`, white, tinted by the copy's colour.
  TextLine,
};

/// One drawing call, in output pixels. The calls of a list are made in order.
struct DrawCommand {
  enum class Kind : std::uint8_t { Clip, Fill, Copy, Triangles };
  Kind kind = Kind::Fill;
  /// Fill: blended with what lies under it (else it replaces it, alpha included).
  bool blend = false;
  /// Fill: a shape's box rather than a background, which a backend may draw from a texture
  /// of its colour when it stays from frame to frame.
  bool shape = false;
  /// Copy: `src` is the part of the image copied (else all of it).
  bool hasSrc = false;
  DrawImage image = DrawImage::Disc;
  /// Fill: its colour. Copy: the tint of the image (colour and alpha modulation).
  Rgba8 color;
  /// Copy of a Disc: the disc's own colour.
  Rgba8 imageColor;
  /// Copy: the disc's diameter or the text's pixel size.
  int size = 0;
  /// Copy of a TextLine: the font style (see Text::FontStyle).
  int style = 0;
  /// Clip: the clip of the calls that follow. Copy: the source part.
  PixelRect rect;
  /// Fill and Copy: where on the output.
  FloatRect dst;
  /// Copy of a TextLine: the text's bytes in the list's text. Triangles: the vertices and
  /// indices in the list's arrays.
  std::uint32_t first = 0, count = 0;
  std::uint32_t firstIndex = 0, indexCount = 0;
};

/// A frame's drawing as a list of fills, copies and triangles, with no drawing library
/// behind it: a backend submits it. Kept from frame to frame so its arrays are reused.
class DrawList {
 public:
  /// A backend keeps discs up to this diameter as textures; larger ones are triangles.
  static constexpr int kMaxDisc = 256;

  void Clear();
  void SetClip(const PixelRect& clip);
  void Fill(const FloatRect& rect, Rgba8 color, bool blend, bool shape = false);
  void CopyDisc(int diameter, Rgba8 discColor, const PixelRect* src, const FloatRect& dst,
                Rgba8 tint);
  void CopyText(std::string_view line, int pixelSize, int style, const FloatRect& dst, Rgba8 tint);
  void Triangles(const std::vector<DrawVertex>& vertices, const std::vector<int>& indices);

  const std::vector<DrawCommand>& commands() const { return commands_; }
  const std::vector<DrawVertex>& vertices() const { return vertices_; }
  const std::vector<int>& indices() const { return indices_; }
  std::string_view TextOf(const DrawCommand& copy) const {
    return std::string_view(text_).substr(copy.first, copy.count);
  }

 private:
  std::vector<DrawCommand> commands_;
  std::vector<DrawVertex> vertices_;
  std::vector<int> indices_;
  std::string text_;
};

/// Turns shapes into a draw list. Axis-aligned boxes become fills, which a software
/// renderer does many times faster than triangles (opaque ones with no blending at all);
/// discs become copies of disc images; everything else is gathered into triangles for as
/// few calls as possible, handed over before anything else is drawn on top of them.
class ShapeBatch {
 public:
  explicit ShapeBatch(DrawList& out) : out_(out) {}

  /// An axis-aligned ellipse: false when too large for a disc image, for the caller to
  /// draw it as a fan. `fading` colours change from frame to frame: they tint one white
  /// disc instead of having their own.
  bool Disc(glm::vec2 center, glm::vec2 radius, Rgba8 color, bool fading = false);
  /// One quarter of a disc of radius `r` whole pixels into the square at `at`: `qx`, `qy`
  /// pick the quarter (0 left or top, 1 right or bottom).
  bool Quarter(glm::vec2 at, int r, int qx, int qy, Rgba8 color);
  /// A convex polygon.
  void Fan(const std::vector<glm::vec2>& points, Rgba8 color);
  void Box(glm::vec2 lo, glm::vec2 hi, Rgba8 color);
  /// Hands the gathered triangles to the list.
  void Flush();
  DrawList& list() { return out_; }

 private:
  DrawList& out_;
  std::vector<DrawVertex> vertices_;
  std::vector<int> indices_;
};

/// Keeps the part of a convex polygon inside a box.
void ClipToBox(std::vector<glm::vec2>& poly, glm::vec2 lo, glm::vec2 hi,
               std::vector<glm::vec2>& scratch);
/// Keeps the part of polygon `poly` inside the convex polygon `clip` (either winding).
void ClipToConvex(std::vector<glm::vec2>& poly, const std::vector<glm::vec2>& clip,
                  std::vector<glm::vec2>& scratch);
/// Points of an ellipse, about `chord` pixels apart.
void Ellipse(std::vector<glm::vec2>& out, glm::vec2 center, glm::vec2 radius, float chord = 4.0f);
void RoundedBox(std::vector<glm::vec2>& out, glm::vec2 lo, glm::vec2 hi, float radius);
/// A rounded box as three boxes and four quarter discs: the boxes take the cheap fill.
void RoundedBoxInParts(ShapeBatch& batch, glm::vec2 lo, glm::vec2 hi, float radius, Rgba8 c,
                       std::vector<glm::vec2>& scratch);

}  // namespace brickfield
