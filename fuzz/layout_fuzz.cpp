// Any bytes as a layout grid: a grid whose cells all lie inside it, or one LayoutError line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/layouts.h"

namespace {

bool Inside(const brickfield::Layout& layout, brickfield::LayoutCell cell) {
  return cell.column >= 0 && cell.column < layout.columns && cell.row >= 0 &&
         cell.row < layout.rows;
}

bool InReadingOrder(const std::vector<brickfield::LayoutCell>& cells) {
  for (std::size_t n = 1; n < cells.size(); ++n) {
    const auto& a = cells[n - 1];
    const auto& b = cells[n];
    if (a.row > b.row || (a.row == b.row && a.column >= b.column)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto layout = brickfield::ParseLayout(text, "layout.txt");
    if (layout.blocks.empty() || layout.startPoints.empty()) __builtin_trap();
    if (!InReadingOrder(layout.blocks) || !InReadingOrder(layout.startPoints)) __builtin_trap();
    for (const auto* cells : {&layout.blocks, &layout.startPoints})
      for (const auto& cell : *cells) {
        if (!Inside(layout, cell)) __builtin_trap();
        const glm::vec2 centre = brickfield::CellCenter(layout, cell, {0.5f, 0.25f});
        if (!std::isfinite(centre.x) || !std::isfinite(centre.y)) __builtin_trap();
      }
  } catch (const brickfield::LayoutError& e) {
    const std::string_view what = e.what();
    if (what.rfind("layout.txt", 0) != 0 || what.find('\n') != std::string_view::npos)
      __builtin_trap();
    // A position names a character, or the problem is the grid as a whole.
    if ((e.line() == 0) != (e.column() == 0) || e.line() < 0 || e.column() < 0) __builtin_trap();
  }
  return 0;
}
