#pragma once

#include <glm/glm.hpp>
#include <string_view>
#include <vector>

namespace brickfield {

/// A flat one-colour icon an Image can name in its `sprite`: convex parts in the unit
/// square, x to the right and y down, drawn fitted to the image's rectangle.
struct Icon {
  std::vector<std::vector<glm::vec2>> parts;
};

/// The built-in icon of that name ("diamond", or "icon-" followed by one of crystal,
/// income, power, discount, coaching, durability, armour, speed, engine, consumption,
/// battery, thrusters); null for any other name.
const Icon* FindIcon(std::string_view name);

}  // namespace brickfield
