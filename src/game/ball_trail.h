#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "platform/object.h"

namespace brickfield {

class BoolData;
class SpriteRenderer;

/// A few fading copies of a ball along the way it came, for the higher tiers. Drawing only:
/// its sprites are the ball's children, moved each frame to where the ball was, and the
/// ball's motion is not touched. Hidden while the player asks for fewer effects.
class BallTrail : public Component {
 public:
  /// Nearest the ball first.
  std::vector<SpriteRenderer*> _dots;
  /// Seconds between two dots.
  float _spacing = 0.03f;
  /// Reduce effects: the trail hides while it is set; may be null.
  BoolData* _reduceEffects = nullptr;

 protected:
  void OnEnable() override;
  void LateUpdate() override;

 private:
  std::vector<glm::vec3> past_;
  float sinceSample_ = 0;
};

}  // namespace brickfield
