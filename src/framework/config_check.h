#pragma once

#include <initializer_list>
#include <string_view>

namespace brickfield {

class Component;

/// One reference a component cannot do without, and whether configuration set it.
struct Required {
  template <class T>
  Required(std::string_view field, const T& reference)
      : field(field), set(static_cast<bool>(reference)) {}
  std::string_view field;
  bool set;
};

/// Reports each required reference left unset as one error line, "<object>: <component>:
/// <field> is not set", so a wire missing from the content is a configuration error and not
/// a game that is silently wrong. Call it once, when the component starts; the component
/// keeps its fallbacks. Returns true when every reference is set.
bool CheckRequired(const Component& component, std::string_view type,
                   std::initializer_list<Required> references);

}  // namespace brickfield
