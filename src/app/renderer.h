#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"
#include "platform/screen.h"

struct SDL_Renderer;
struct SDL_Surface;

namespace brickfield {

class Log;
class Scene;
class Text;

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

/// How a text is laid out in its box: the pixel size chosen and the lines at that size.
struct TextLayout {
  int pixelSize = 0;
  /// The font size in the text's own units (canvas pixels) that pixelSize stands for.
  int fontSize = 0;
  std::vector<std::string> lines;
  /// Widths of the lines in output pixels.
  std::vector<int> widths;
  int lineHeight = 0;
  /// Every line of the text fits the box at pixelSize: nothing wrapped, dropped or running
  /// past the edges.
  bool fits = false;
};

struct RendererOptions {
#ifdef BRICKFIELD_FONT
  static constexpr const char* kDefaultFont = BRICKFIELD_FONT;
#else
  static constexpr const char* kDefaultFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
#endif

  std::string fontPath = kDefaultFont;
  /// Rasterised text lines kept for later frames.
  std::size_t textCacheEntries = 512;
  /// Around the screen when the output's shape differs.
  Color letterbox{0.04f, 0.04f, 0.06f, 1.0f};
};

/// Draws a scene through one SDL_Renderer (a window's, or a software one on a surface): the
/// main camera's view of the world, then the canvases on top.
///
/// World: sprites in sorting order (layer, order, farther first) as filled rectangles,
/// ellipses and convex polygons, tiled sprites as repeated tiles; particles as small discs
/// that fade with their remaining lifetime. Interface: images (their `sprite` may name a
/// shape: "circle", "rounded"; anything else is a rectangle) with horizontal, vertical and
/// radial fill, and text in DejaVu Sans. Text is split into lines at "\n" and shrunk to fit
/// its box, down to its minimum size (resizeTextMinSize, or fontSize if smaller); best fit
/// takes the largest size between the two bounds that fits. Text that still does not fit
/// at the minimum wraps at spaces (Wrap) and drops the lines below the box (Truncate).
/// A button's caption left at the default upper-left alignment is drawn centred. The graphics
/// of a disabled control are drawn greyed; the state tints of the selectables (pressed
/// darker, disabled faded) are part of each graphic's draw colour already.
///
/// Rasterised lines are cached by (text, pixel size, style) with an upper bound, and tinted
/// at draw time, so an unchanged label costs no rasterising however its colour changes.
/// Discs come from cached textures, one per diameter and colour; on the software renderer
/// boxes that stay the same from frame to frame do too, as copies beat its fills.
/// @warning Not thread-safe; use it on the thread that owns the SDL_Renderer.
class Renderer {
 public:
  struct FrameStats {
    int shapes = 0;
    int particles = 0;
    int graphics = 0;
    int textLines = 0;
    /// Lines rasterised this frame (cache misses).
    int textRasterised = 0;
    /// Drawing calls handed to SDL: fills, copies and geometry.
    int batches = 0;
    /// Output pixels drawn again: on the software renderer only what changed since the last
    /// frame, elsewhere the whole output.
    std::int64_t redrawnPixels = 0;
    int redrawnRects = 0;
    bool wholeFrame = false;
  };

  /// `target` is not owned and must outlive the renderer. Font problems go to `log` once.
  Renderer(SDL_Renderer* target, Log& log, RendererOptions options = {});
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;
  ~Renderer();

  /// Draws one frame of the scene over the whole output; does not present. On the software
  /// renderer only the parts that differ from the last frame are drawn again, so nothing else
  /// may draw on its surface between frames without calling Invalidate.
  void Draw(Scene& scene);
  /// The next frame is drawn whole: the output's pixels were lost or drawn over.
  void Invalidate();
  /// The fit of the last frame's screen into the output.
  const Viewport& viewport() const { return viewport_; }
  /// The fit of a screen into the renderer's current output size.
  Viewport FitOutput(glm::vec2 screen) const;
  const FrameStats& lastFrame() const { return stats_; }
  std::size_t textCacheSize() const;
  bool hasFont() const;

  /// Lays out `text` for a box of `box` output pixels, `pixelsPerUnit` output pixels to
  /// one of its font units. Empty when there is no font.
  TextLayout LayOutText(const Text& text, glm::vec2 box, float pixelsPerUnit);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Viewport viewport_;
  FrameStats stats_;
};

/// Draws one frame of the scene onto `surface` with SDL's software renderer.
bool RenderSceneToSurface(Scene& scene, SDL_Surface* surface, std::string* error = nullptr,
                          const RendererOptions& options = {});

/// Draws the scene at `width` × `height` pixels and writes it as a PNG. The file appears
/// whole or not at all (written beside it, then renamed).
bool SaveScreenshot(Scene& scene, const std::filesystem::path& file, int width, int height,
                    std::string* error = nullptr, const RendererOptions& options = {});

}  // namespace brickfield
