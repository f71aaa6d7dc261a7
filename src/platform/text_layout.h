#pragma once

#include <glm/glm.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lru_cache.h"
#include "platform/ui.h"

namespace brickfield {

/// The sizes of the interface font, asked by layout and drawing; a backend answers them
/// from the font it rasterises with, so what is laid out is what is drawn.
class FontMetrics {
 public:
  struct Face {
    /// From the top of a line to its bottom.
    int height = 0;
    /// From one line's top to the next's.
    int lineSkip = 0;
  };
  virtual ~FontMetrics() = default;
  /// Whether there is a font at all.
  virtual bool Available() = 0;
  /// False when the font cannot be had at `pixelSize` in `style`.
  virtual bool FaceAt(int pixelSize, Text::FontStyle style, Face& out) = 0;
  /// The size of one rendered line in pixels; zero when it cannot be measured.
  virtual glm::ivec2 LineSize(std::string_view line, int pixelSize, Text::FontStyle style) = 0;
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

/// Lays texts out in their boxes. Text is split into lines at "\n" and shrunk to fit its
/// box, down to its minimum size (resizeTextMinSize, or fontSize if smaller); best fit
/// takes the largest size between the two bounds that fits. Text that still does not fit
/// at the minimum wraps at spaces (Wrap) and drops the lines below the box (Truncate).
/// Layouts are cached by everything they depend on, so an unchanged label costs a look-up.
class TextLayouter {
 public:
  explicit TextLayouter(FontMetrics& metrics) : metrics_(metrics), layouts_(1024, nullptr) {}

  /// The layout of `text` for a box of `box` output pixels, `pixelsPerUnit` output pixels
  /// to one of its font units; empty without a font. Valid until the next call.
  const TextLayout& LayOut(const Text& text, glm::vec2 box, float pixelsPerUnit);
  FontMetrics& metrics() { return metrics_; }

 private:
  bool At(const Text& t, const std::vector<std::string>& raw, int size, float k, int boxW, int boxH,
          TextLayout& out);
  void WrapAndCut(const Text& t, int boxW, int boxH, TextLayout& best);
  int Width(std::string_view line, int px, Text::FontStyle style) {
    return line.empty() ? 0 : metrics_.LineSize(line, px, style).x;
  }

  FontMetrics& metrics_;
  LruCache<TextLayout> layouts_;
};

}  // namespace brickfield
