#pragma once

namespace brickfield {

class Scene;

/// The scene's 2D physics world (Box2D).
class Physics2D {
 public:
  explicit Physics2D(Scene& scene) : scene_(scene) {}
  ~Physics2D();
  /// One fixed step, then the contact callbacks gathered during it.
  void Step(float dt);

 private:
  Scene& scene_;
};

}  // namespace brickfield
