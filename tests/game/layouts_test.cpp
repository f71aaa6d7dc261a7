/*
 * Checks the parsing of text grids into blocks and start points, and the placing of their cells in
 * the world. Cells are written column first, then row, counted from zero at the top left. A grid
 * that parses but cannot be a set raises an error without a position, while a bad character raises
 * one that names its line and column.
 */
#include "game/layouts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brickfield {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(LayoutsTest, ReadsBlocksAndStartPointsInReadingOrder) {
  const Layout layout = ParseLayout(
      "\n"
      "##.#\n"
      ".S  \n"
      "#  S#\n"
      "\n");
  EXPECT_EQ(layout.rows, 3);
  // The widest line sets the column count: "#  S#" has five cells, and the shorter lines above it
  // are accepted as they are. The blank first and last lines add no rows.
  EXPECT_EQ(layout.columns, 5);
  EXPECT_THAT(layout.blocks, ElementsAre(LayoutCell{0, 0}, LayoutCell{1, 0}, LayoutCell{3, 0},
                                         LayoutCell{0, 2}, LayoutCell{4, 2}));
  EXPECT_THAT(layout.startPoints, ElementsAre(LayoutCell{1, 1}, LayoutCell{3, 2}));
}

TEST(LayoutsTest, ArmouredBlocksAreBlocksMarkedSo) {
  const Layout layout = ParseLayout("A#\nSA\n");
  EXPECT_THAT(layout.blocks,
              ElementsAre(LayoutCell{0, 0, true}, LayoutCell{1, 0, false}, LayoutCell{1, 1, true}));
  EXPECT_TRUE(layout.HasArmour());
  EXPECT_FALSE(ParseLayout("#S\n").HasArmour());
  EXPECT_THROW(ParseLayout("aS\n"), LayoutError) << "only the capital marks armour";
}

TEST(LayoutsTest, WindowsLineEndsAndAMissingLastNewlineReadTheSame) {
  const Layout unix = ParseLayout("#S\n.#\n");
  // Differs in two ways at once: a carriage return that must not count as a cell or a bad
  // character, and a last line with no newline.
  const Layout windows = ParseLayout("#S\r\n.#");
  EXPECT_EQ(windows.rows, unix.rows);
  EXPECT_EQ(windows.columns, unix.columns);
  EXPECT_EQ(windows.blocks, unix.blocks);
  EXPECT_EQ(windows.startPoints, unix.startPoints);
}

TEST(LayoutsTest, ABlankLineInsideTheGridIsARowOfEmptyCells) {
  const Layout layout = ParseLayout("#\n\nS\n");
  EXPECT_EQ(layout.rows, 3);
  EXPECT_THAT(layout.startPoints, ElementsAre(LayoutCell{0, 2}));
}

TEST(LayoutsTest, RejectsGridsThatCannotBeASet) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"empty file", "", "level.txt: empty layout"},
      {"only blank lines", "\n   \n\r\n", "level.txt: empty layout"},
      {"no start point", "##\n..\n", "level.txt: no start point ('S')"},
      {"no block", "S.\n", "level.txt: no block ('#' or 'A')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ParseLayout(c.text, "level.txt");
      // Reached only if the parser throws nothing; without it a wrongly accepted grid would pass
      // silently.
      ADD_FAILURE() << "accepted";
    } catch (const LayoutError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      // Zero means no position, since real lines and columns count from one.
      EXPECT_EQ(e.line(), 0);
      EXPECT_EQ(e.column(), 0);
    }
  }
}

TEST(LayoutsTest, ABadCharacterIsNamedWithItsLineAndColumn) {
  struct Case {
    const char* what;
    std::string text;
    int line;
    int column;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"a letter", "##\n#Sx#\n", 2, 3, "'x'"},
      {"after leading blank lines", "\n\n  ##\n S*\n", 4, 3, "'*'"},
      {"a tab", "#\tS\n", 1, 2, "byte 0x09"},
      {"a lower-case start point", "#s\n", 1, 2, "'s'"},
      {"non-ASCII", "#S\xC3\xA9\n", 1, 3, "byte 0xC3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      ParseLayout(c.text, "grid.txt");
      ADD_FAILURE() << "accepted";
    } catch (const LayoutError& e) {
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.column(), c.column);
      const std::string where =
          "grid.txt:" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": ";
      EXPECT_THAT(e.what(), HasSubstr(where + "unexpected " + c.shown));
    }
  }
}

TEST(LayoutsTest, CellCentresAreCentredOnTheOriginWithYUp) {
  const Layout layout = ParseLayout("#.#\nS..\n");  // 3 columns, 2 rows
  const glm::vec2 size{2.0f, 1.0f};
  // Column 0 of three lies one cell left of the middle, so x = -1 * 2 = -2; row 0 of two lies half
  // a cell above it, so y = 0.5 * 1 = 0.5.
  EXPECT_EQ(CellCenter(layout, {0, 0}, size), glm::vec2(-2.0f, 0.5f));
  EXPECT_EQ(CellCenter(layout, {1, 0}, size), glm::vec2(0.0f, 0.5f));
  EXPECT_EQ(CellCenter(layout, {2, 1}, size), glm::vec2(2.0f, -0.5f));
}

}  // namespace
}  // namespace brickfield
