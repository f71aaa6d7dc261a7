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
#include "platform/draw_list.h"
#include "platform/screen.h"
#include "platform/text_layout.h"

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;

namespace brickfield {

class Log;
class Scene;
class Text;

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

/// Draws a scene through one SDL_Renderer (a window's, or a software one on a surface):
/// DrawPass turns the scene into a draw list (the main camera's view of the world, then the
/// canvases on top), and this submits it, in DejaVu Sans for text.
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
  /// The surface that the software renderer given was made on (SDL_CreateSoftwareRenderer),
  /// which must outlive the renderer: blends can then be done straight into it. A window's
  /// software renderer needs no telling.
  void DrawsOn(SDL_Surface* surface);
  /// The fit of the last frame's screen into the output.
  const Viewport& viewport() const { return viewport_; }
  /// The fit of a screen into the renderer's current output size.
  Viewport FitOutput(glm::vec2 screen) const;
  const FrameStats& lastFrame() const { return stats_; }
  /// The output's rectangles the last frame drew again; empty when it drew the whole output
  /// (lastFrame().wholeFrame) or nothing.
  const std::vector<SDL_Rect>& redrawnRects() const;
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
