/*
 * Turns a text grid into block and start point cells, and cells into positions. ParseLayout splits
 * the text into lines, trims blank ones at both ends and walks the rest character by character,
 * throwing LayoutError at the first bad character; only a fully read grid is checked for blocks
 * and start points. CellCenter then maps a cell to local space using the layout's final size.
 */
#include "game/layouts.h"

#include <algorithm>
#include <cstdio>

namespace brickfield {

namespace {

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  // The <= lets empty text yield one empty line, and text ending in a newline a last empty one;
  // ParseLayout trims both as blank.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // Files written on Windows end their lines with "\r\n".
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

bool IsBlank(std::string_view line) {
  // Only spaces count as blank, so a line holding a tab stays in the grid and is reported as byte
  // 0x09.
  return line.find_first_not_of(' ') == std::string_view::npos;
}

// Printable ASCII is quoted as it is; anything else by its byte value, so the message stays
// readable whatever the file holds.
std::string Describe(unsigned char c) {
  if (c >= 0x21 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
  char buf[16];
  std::snprintf(buf, sizeof buf, "byte 0x%02X", c);
  return buf;
}

std::string Where(std::string_view source, int line, int column) {
  return std::string(source) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

}  // namespace

Layout ParseLayout(std::string_view text, std::string_view source) {
  const std::vector<std::string_view> lines = SplitLines(text);
  std::size_t first = 0;
  while (first < lines.size() && IsBlank(lines[first])) ++first;
  std::size_t last = lines.size();
  while (last > first && IsBlank(lines[last - 1])) --last;
  if (first == last) throw LayoutError(std::string(source) + ": empty layout", 0, 0);

  Layout layout;
  layout.rows = static_cast<int>(last - first);
  for (std::size_t i = first; i < last; ++i) {
    const std::string_view line = lines[i];
    const int row = static_cast<int>(i - first);
    // Trailing spaces are empty cells that add no width.
    const std::size_t used = line.find_last_not_of(' ') + 1;
    int column = 0;
    // For a blank row inside the grid the search gives npos, and adding 1 wraps to 0: the row has
    // no cells but still counts in rows.
    for (std::size_t k = 0; k < used; ++k, ++column) {
      const auto c = static_cast<unsigned char>(line[k]);
      if (c == kLayoutBlock || c == kLayoutArmoured) {
        layout.blocks.push_back({column, row, c == kLayoutArmoured});
      } else if (c == kLayoutStartPoint) {
        layout.startPoints.push_back({column, row});
      } else if (c != kLayoutEmpty && c != ' ') {
        // Counted from the start of the text, including the blank lines trimmed above, so it can
        // differ from row + 1.
        const int lineNo = static_cast<int>(i) + 1;
        throw LayoutError(Where(source, lineNo, column + 1) + "unexpected " + Describe(c) +
                              " (expected '#' block, 'A' armoured block, 'S' start point, "
                              "'.' or space empty)",
                          lineNo, column + 1);
      }
    }
    layout.columns = std::max(layout.columns, column);
  }
  if (layout.blocks.empty())
    throw LayoutError(std::string(source) + ": no block ('#' or 'A')", 0, 0);
  if (layout.startPoints.empty())
    throw LayoutError(std::string(source) + ": no start point ('S')", 0, 0);
  return layout;
}

bool Layout::HasArmour() const {
  return std::any_of(blocks.begin(), blocks.end(), [](const LayoutCell& c) { return c.armoured; });
}

glm::vec2 CellCenter(const Layout& layout, LayoutCell cell, glm::vec2 cellSize) {
  // With 4 columns of width 2, column 0 lands at (0.5 - 2) * 2 = -3 and column 3 at 3. Rows count
  // downwards while y runs up, so the row is subtracted.
  const float x = (static_cast<float>(cell.column) + 0.5f - layout.columns * 0.5f) * cellSize.x;
  const float y = (layout.rows * 0.5f - static_cast<float>(cell.row) - 0.5f) * cellSize.y;
  return {x, y};
}

}  // namespace brickfield
