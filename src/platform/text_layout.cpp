/*
 * Finds the font size at which a text fits its box and caches the resulting lines and widths.
 * LayOut builds a key from the inputs and, on a miss, splits the text and has At measure the
 * largest size, then searches smaller ones. If none is accepted, WrapAndCut reworks the layout At
 * made at the minimum size. Sizes are tried in the text's own units, while measuring is done in
 * output pixels after scaling by k.
 */
#include "platform/text_layout.h"

#include <algorithm>
#include <cmath>

namespace brickfield {

namespace {

// Always returns at least one line, which At relies on when it subtracts one from the count. A
// final newline yields an empty last line: "a\n" gives "a" and "".
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    std::string line(text.substr(start, end == std::string_view::npos ? end : end - start));
    // Trailing blanks would pull centred and right-aligned lines off their place.
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.pop_back();
    out.push_back(std::move(line));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

// Fills `out` for one size and returns whether that size is acceptable. This is looser than
// out.fits: a direction in which the text may overflow does not count against the size, though it
// still clears fits. Size 20 at k 1.5 is measured at 30 pixels.
bool TextLayouter::At(const Text& t, const std::vector<std::string>& raw, int size, float k,
                      int boxW, int boxH, TextLayout& out) {
  out.fontSize = size;
  out.pixelSize = std::max(1, static_cast<int>(std::lround(static_cast<float>(size) * k)));
  FontMetrics::Face face;
  if (!metrics_.FaceAt(out.pixelSize, t.fontStyle, face)) return false;
  out.lineHeight = std::max(1, static_cast<int>(std::lround(static_cast<float>(face.lineSkip) *
                                                            std::max(0.0f, t.lineSpacing))));
  out.lines = raw;
  out.widths.clear();
  int widest = 0;
  for (const std::string& l : out.lines) {
    out.widths.push_back(Width(l, out.pixelSize, t.fontStyle));
    widest = std::max(widest, out.widths.back());
  }
  // The last line takes the full face height and the others one line step: three lines with a step
  // of 20 and a height of 18 need 58.
  const int height = out.lineHeight * (static_cast<int>(out.lines.size()) - 1) + face.height;
  out.fits = widest <= boxW && height <= boxH;
  const bool fitWidth = t.horizontalOverflow == Text::HorizontalWrapMode::Wrap;
  const bool fitHeight = t.verticalOverflow == Text::VerticalWrapMode::Truncate;
  return (!fitWidth || widest <= boxW) && (!fitHeight || height <= boxH);
}

// Expects `best` as At left it for the minimum size, since it reuses the pixel size, line height
// and unwrapped lines.
void TextLayouter::WrapAndCut(const Text& t, int boxW, int boxH, TextLayout& best) {
  best.fits = false;
  FontMetrics::Face face;
  const bool font = metrics_.FaceAt(best.pixelSize, t.fontStyle, face);
  const int px = best.pixelSize;
  if (font && t.horizontalOverflow == Text::HorizontalWrapMode::Wrap) {
    std::vector<std::string> wrapped;
    for (const std::string& line : best.lines) {
      if (Width(line, px, t.fontStyle) <= boxW) {
        wrapped.push_back(line);
        continue;
      }
      std::string current;
      std::size_t pos = 0;
      while (pos <= line.size()) {
        std::size_t space = line.find(' ', pos);
        if (space == std::string::npos) space = line.size();
        const std::string word = line.substr(pos, space - pos);
        std::string joined = current;
        if (!joined.empty()) joined += ' ';
        joined += word;
        // A word wider than the box goes on a line of its own and sticks out; without the empty
        // test, a blank line would be added before it.
        if (!current.empty() && Width(joined, px, t.fontStyle) > boxW) {
          wrapped.push_back(current);
          current = word;
        } else {
          current = joined;
        }
        pos = space + 1;
      }
      wrapped.push_back(current);
    }
    best.lines = std::move(wrapped);
  }
  if (font && t.verticalOverflow == Text::VerticalWrapMode::Truncate) {
    // The first line stays even if the box is too low for it. With a step of 20, a face height of
    // 18 and a box of 50, a second line ends at 38 and is kept, while a third would end at 58.
    std::size_t keep = 1;
    while (keep < best.lines.size() &&
           best.lineHeight * static_cast<int>(keep) + face.height <= boxH)
      ++keep;
    best.lines.resize(std::min(keep, best.lines.size()));
  }
  best.widths.clear();
  for (const std::string& l : best.lines)
    best.widths.push_back(font ? Width(l, px, t.fontStyle) : 0);
}

const TextLayout& TextLayouter::LayOut(const Text& t, glm::vec2 box, float k) {
  static const TextLayout kNone;
  if (t.text.empty() || !metrics_.Available()) return kNone;
  int hi = 0, lo = 0;
  if (t.resizeTextForBestFit) {
    hi = std::max(1, t.resizeTextMaxSize);
    lo = std::clamp(t.resizeTextMinSize, 1, hi);
  } else {
    hi = std::max(1, t.fontSize);
    // Without best fit the text may still shrink from its font size to the minimum. A minimum
    // above the font size is capped, so both bounds are equal and only one size is tried.
    lo = std::clamp(std::min(t.resizeTextMinSize, hi), 1, hi);
  }
  const int boxW = static_cast<int>(std::floor(box.x + 0.5f));
  const int boxH = static_cast<int>(std::floor(box.y + 0.5f));
  // Raw bytes: formatting numbers into the key cost more than the look-up.
  std::string key;
  key.reserve(64 + t.text.size());
  // Must hold every input that At and WrapAndCut read, or two different labels would share a
  // layout.
  AppendRaw(key, lo, hi, t.fontStyle, t.horizontalOverflow, t.verticalOverflow, boxW, boxH, k,
            t.lineSpacing);
  key += t.text;
  if (const TextLayout* cached = layouts_.Find(key)) return *cached;

  const std::vector<std::string> raw = SplitLines(t.text);
  TextLayout best;
  if (!At(t, raw, hi, k, boxW, boxH, best)) {
    // The largest size that fits, searched between the bounds (widths grow with the size).
    int good = -1;
    // With bounds 10 and 20, where 16 is the largest that fits, it tries 14, 17, 15 and 16. Size
    // 20 is left out because it has just failed.
    int a = lo, b = hi - 1;
    TextLayout probe;
    while (a <= b) {
      const int mid = a + (b - a) / 2;
      if (At(t, raw, mid, k, boxW, boxH, probe)) {
        good = mid;
        best = probe;
        a = mid + 1;
      } else {
        b = mid - 1;
      }
    }
    if (good < 0) {
      // `best` still holds the rejected largest size, so it is measured again at the minimum
      // before wrapping.
      At(t, raw, lo, k, boxW, boxH, best);
      WrapAndCut(t, boxW, boxH, best);
    }
  }
  return layouts_.Insert(key, best);
}

}  // namespace brickfield
