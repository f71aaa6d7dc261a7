/*
 * Builds a fixed table of named icons from convex polygons in the unit square and looks them up by
 * name. Small helpers make the recurring parts, and MakeIcons pairs each finished icon with its
 * name. The table is built on the first lookup that passes the name filter and stays constant
 * afterwards, so the pointers handed out keep pointing at the same icons while the program runs.
 */
#include "platform/icons.h"

#include <cmath>
#include <numbers>
#include <string>
#include <utility>

namespace brickfield {

namespace {

using Part = std::vector<glm::vec2>;

// Approximates a circle by a regular polygon whose first corner lies straight right of the centre.
// With y down, the corners run clockwise on screen: of 16, number 4 has the angle pi/2 and sits at
// the bottom. The loop stops short of the full turn, so the first corner is not repeated.
Part Disc(glm::vec2 c, float r, int n = 16) {
  Part p;
  for (int i = 0; i < n; ++i) {
    const float a =
        2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / static_cast<float>(n);
    p.push_back(c + r * glm::vec2(std::cos(a), std::sin(a)));
  }
  return p;
}

Part Box(glm::vec2 lo, glm::vec2 hi) { return {lo, {hi.x, lo.y}, hi, {lo.x, hi.y}}; }

// A bar with its corners cut, so a stack of them reads as coins.
Part Coin(float top, float bottom) {
  // The cut must stay below half the height, or the side edges would cross. For Coin(0.76, 0.94)
  // it is 0.063, leaving sides from 0.823 to 0.877.
  const float c = (bottom - top) * 0.35f;
  return {{0.14f + c, top},    {0.86f - c, top},    {0.86f, top + c},    {0.86f, bottom - c},
          {0.86f - c, bottom}, {0.14f + c, bottom}, {0.14f, bottom - c}, {0.14f, top + c}};
}

// A chevron pointing up with its tip at `tipY`, in two convex arms.
void ChevronUp(std::vector<Part>& parts, float tipY) {
  // The arms share the edge at x = 0.5. A chevron reaches down to tipY + h + w, so a tip at 0.44
  // ends at 0.95; above 0.49 it would leave the unit square.
  const float w = 0.17f, h = 0.34f;
  parts.push_back({{0.1f, tipY + h}, {0.5f, tipY}, {0.5f, tipY + w}, {0.1f, tipY + h + w}});
  parts.push_back({{0.5f, tipY}, {0.9f, tipY + h}, {0.9f, tipY + h + w}, {0.5f, tipY + w}});
}

// A chevron pointing right with its tip at `tipX`.
void ChevronRight(std::vector<Part>& parts, float tipX) {
  // The back edge lies at tipX - d, so tips from 0.36 to 1 stay inside the square.
  const float w = 0.16f, d = 0.36f;
  parts.push_back({{tipX - d, 0.12f}, {tipX - d + w, 0.12f}, {tipX, 0.5f}, {tipX - w, 0.5f}});
  parts.push_back({{tipX - w, 0.5f}, {tipX, 0.5f}, {tipX - d + w, 0.88f}, {tipX - d, 0.88f}});
}

Icon Gem() {
  return {{{{0.24f, 0.14f}, {0.76f, 0.14f}, {0.98f, 0.4f}, {0.5f, 0.94f}, {0.02f, 0.4f}}}};
}

Icon Bolt() {
  // A zigzag is not convex, so it is made of two triangles that overlap between y = 0.4 and y =
  // 0.6.
  return {{{{0.66f, 0.0f}, {0.16f, 0.6f}, {0.56f, 0.6f}},
           {{0.44f, 0.4f}, {0.84f, 0.4f}, {0.34f, 1.0f}}}};
}

std::vector<std::pair<std::string, Icon>> MakeIcons() {
  std::vector<std::pair<std::string, Icon>> icons;
  icons.emplace_back("diamond", Gem());
  icons.emplace_back("icon-crystal", Gem());
  icons.emplace_back("icon-income", Icon{{Coin(0.76f, 0.94f), Coin(0.55f, 0.73f),
                                          Coin(0.34f, 0.52f), Disc({0.5f, 0.16f}, 0.15f)}});
  icons.emplace_back("icon-power", Bolt());
  // A price tag pointing left.
  icons.emplace_back(
      "icon-discount",
      Icon{{{{0.02f, 0.5f}, {0.3f, 0.18f}, {0.96f, 0.18f}, {0.96f, 0.82f}, {0.3f, 0.82f}}}});
  {
    Icon rank;
    ChevronUp(rank.parts, 0.08f);
    ChevronUp(rank.parts, 0.44f);
    icons.emplace_back("icon-coaching", std::move(rank));
  }
  icons.emplace_back("icon-durability", Icon{{Disc({0.3f, 0.34f}, 0.23f),
                                              Disc({0.7f, 0.34f}, 0.23f),
                                              {{0.08f, 0.44f}, {0.92f, 0.44f}, {0.5f, 0.92f}}}});
  icons.emplace_back("icon-armour", Icon{{{{0.5f, 0.04f},
                                           {0.9f, 0.16f},
                                           {0.86f, 0.58f},
                                           {0.5f, 0.96f},
                                           {0.14f, 0.58f},
                                           {0.1f, 0.16f}}}});
  {
    Icon fast;
    ChevronRight(fast.parts, 0.58f);
    ChevronRight(fast.parts, 0.94f);
    icons.emplace_back("icon-speed", std::move(fast));
  }
  icons.emplace_back("icon-engine", Bolt());
  icons.emplace_back("icon-consumption", Icon{{{{0.5f, 0.02f}, {0.78f, 0.56f}, {0.22f, 0.56f}},
                                               Disc({0.5f, 0.64f}, 0.3f)}});
  // The case is hollow, which no single convex part can be, so four thin bars frame it and two
  // charge blocks sit inside.
  icons.emplace_back("icon-battery",
                     Icon{{Box({0.36f, 0.04f}, {0.64f, 0.14f}), Box({0.2f, 0.14f}, {0.8f, 0.22f}),
                           Box({0.2f, 0.88f}, {0.8f, 0.96f}), Box({0.2f, 0.14f}, {0.28f, 0.96f}),
                           Box({0.72f, 0.14f}, {0.8f, 0.96f}), Box({0.34f, 0.66f}, {0.66f, 0.8f}),
                           Box({0.34f, 0.46f}, {0.66f, 0.6f})}});
  icons.emplace_back("icon-thrusters",
                     Icon{{{{0.32f, 0.04f}, {0.68f, 0.04f}, {0.8f, 0.44f}, {0.2f, 0.44f}},
                           {{0.22f, 0.5f}, {0.42f, 0.5f}, {0.3f, 0.86f}},
                           {{0.4f, 0.5f}, {0.6f, 0.5f}, {0.5f, 0.98f}},
                           {{0.58f, 0.5f}, {0.78f, 0.5f}, {0.7f, 0.86f}}}});
  return icons;
}

}  // namespace

const Icon* FindIcon(std::string_view name) {
  // Most images name no icon: only these two spellings reach the table.
  if (name != "diamond" && !name.starts_with("icon-")) return nullptr;
  static const std::vector<std::pair<std::string, Icon>> icons = MakeIcons();
  for (const auto& [n, icon] : icons)
    if (n == name) return &icon;
  // Reached by a name with the right prefix that the table lacks.
  return nullptr;
}

}  // namespace brickfield
