#include "game/ball_trail.h"

#include "framework/data_variables.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace brickfield {

void BallTrail::OnEnable() {
  // A ball taken from the pool starts where it is now, not where it was last.
  past_.assign(_dots.size() + 1, transform().position());
  sinceSample_ = 0;
}

void BallTrail::LateUpdate() {
  const bool hidden = _reduceEffects && _reduceEffects->Value();
  const glm::vec3 here = transform().position();
  // The dots may be given after the trail was enabled (a template builds it so).
  if (past_.size() != _dots.size() + 1) past_.assign(_dots.size() + 1, here);
  sinceSample_ += scene().time().deltaTime();
  if (sinceSample_ >= _spacing && !past_.empty()) {
    sinceSample_ = 0;
    past_.pop_back();
    past_.insert(past_.begin(), here);
  }
  // The newest sample may be where the ball is now, under it: the dots start one behind.
  for (std::size_t i = 0; i < _dots.size(); ++i) {
    SpriteRenderer* dot = _dots[i];
    dot->SetEnabled(!hidden);
    if (hidden) continue;
    // Children of the ball: a local point puts them back where it was.
    const glm::vec3 back = transform().InverseTransformPoint(past_[i + 1]);
    dot->transform().SetLocalPosition({back.x, back.y, 0.01f});
  }
}

}  // namespace brickfield
