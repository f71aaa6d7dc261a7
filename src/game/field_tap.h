#pragma once

#include <deque>
#include <glm/glm.hpp>

#include "platform/object.h"

namespace brickfield {

class Arrows;

/// Lets a finger hit the blocks: a tap on a block deals the damage of one ball of
/// `_damageTier` through the ball controller's hit path, so it pays and shows exactly as
/// such a ball's hit would. At most `_perSecond` taps count in any one second; the others
/// are dropped, not kept for later. A tap on the interface or on empty field does nothing.
class FieldTap : public Component {
 public:
  Arrows* _arrows = nullptr;
  /// The tier (1-based) whose ball damage a tap deals.
  int _damageTier = 1;
  /// Taps counted in any one second of game time; 0 turns tapping off.
  int _perSecond = 0;
  /// The physics layer the blocks are on.
  int _blockLayer = 0;
  /// Taps that hit a block, since the scene was made.
  int _hits = 0;

  /// A tap at a screen point (pixels, origin bottom left); true when it hit a block.
  bool TapAt(glm::vec2 screenPoint);
  /// What a tap deals now: one ball of the tap's tier, with every factor that ball has.
  float TapDamage() const;

 protected:
  void Update() override;

 private:
  /// Game times of the taps counted within the last second.
  std::deque<double> counted_;
};

}  // namespace brickfield
