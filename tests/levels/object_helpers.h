#pragma once

#include <glm/glm.hpp>
#include <string>

#include "platform/physics.h"
#include "platform/scene.h"

namespace brickfield::testing {

// Small builders for tests that place objects and walls in a scene.

inline GameObject& At(Scene& s, const std::string& name, glm::vec3 p) {
  GameObject& o = s.CreateObject(name);
  o.transform().SetPosition(p);
  return o;
}

inline Rigidbody2D& Body(GameObject& o) {
  return o.AddComponent<Rigidbody2D>(Rigidbody2DDef{.gravityScale = 0});
}

inline BoxCollider2D& Wall(Scene& s, const std::string& name, glm::vec3 p, glm::vec2 size,
                           int layer = 0) {
  GameObject& o = At(s, name, p);
  o.SetLayer(layer);
  return o.AddComponent<BoxCollider2D>(size);
}

}  // namespace brickfield::testing
