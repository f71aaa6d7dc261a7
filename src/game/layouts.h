#pragma once

#include <glm/glm.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brickfield {

/// One cell of a layout grid: column from the left, row from the top line, both from 0.
struct LayoutCell {
  int column = 0;
  int row = 0;
  /// A block that ignores hits below its family's armour.
  bool armoured = false;
  friend bool operator==(const LayoutCell&, const LayoutCell&) = default;
};

/// A set layout read from a text grid, one character a cell:
/// '#' a block, 'A' an armoured block, 'S' a start point for balls, '.' or a space an empty
/// cell.
/// Blank lines before the first and after the last row are not part of the grid.
struct Layout {
  int columns = 0;
  int rows = 0;
  /// In reading order (row by row, left to right).
  std::vector<LayoutCell> blocks;
  std::vector<LayoutCell> startPoints;

  bool HasArmour() const;
};

/// A grid that cannot be a set layout. line() and column() are 1-based and name the bad
/// character; both are 0 when the problem is the grid as a whole.
class LayoutError : public std::runtime_error {
 public:
  LayoutError(const std::string& what, int line, int column)
      : std::runtime_error(what), line_(line), column_(column) {}
  int line() const { return line_; }
  int column() const { return column_; }

 private:
  int line_;
  int column_;
};

inline constexpr char kLayoutBlock = '#';
inline constexpr char kLayoutArmoured = 'A';
inline constexpr char kLayoutStartPoint = 'S';
inline constexpr char kLayoutEmpty = '.';

/// Parses a grid; `source` (a file name) starts every error message.
/// Throws LayoutError for a character outside the grid alphabet, an empty grid, or a grid
/// without a block or without a start point (a set needs both to finish and to place balls).
Layout ParseLayout(std::string_view text, std::string_view source = "layout");

/// The centre of a cell in a set's local space: the grid is centred on the origin, x to the
/// right and y up, each cell `cellSize` wide and high.
glm::vec2 CellCenter(const Layout& layout, LayoutCell cell, glm::vec2 cellSize);

}  // namespace brickfield
