#include "platform/physics.h"

namespace brickfield {

Physics2D::~Physics2D() = default;

void Physics2D::Step(float dt) {
  (void)dt;
  (void)scene_;
}

}  // namespace brickfield
