#pragma once

// Switching objects on and off together or one at a time.

#include <vector>

#include "platform/object.h"

namespace brickfield {

/// Switches a list of objects on and off together.
/// The shipped content does not place it.
class ActivatorGO : public Component {
 public:
  std::vector<Ref<GameObject>> _objects;

  void Activate();
  void Deactivate();
  /// Not supported: logs an error and changes nothing.
  void Switch();
};

/// Keeps exactly one object of a list switched on.
/// The shipped content does not place it.
class Switcher : public Component {
 public:
  std::vector<Ref<GameObject>> _objects;
  /// The object switched on last.
  int _curIndex = 0;

  /// Switches the current object off and the one at `index` on; an index outside the
  /// list is an error and changes nothing.
  void Switch(int index);

  void Start() override;
};

}  // namespace brickfield
