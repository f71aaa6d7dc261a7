// Building blocks the level templates and the ship template share.
#pragma once

#include <functional>
#include <utility>

#include "content/level_assets.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace brickfield::level_parts {

// Registers `f` under the receiver's address and the label `op`. Handlers that capture references
// need those objects to be alive whenever the event fires.
template <class R, class F>
void Listen(Event<>& event, R& receiver, const char* op, F f) {
  event.Add(&receiver, op, std::function<void()>(std::move(f)));
}

SpriteRenderer& Sprite(GameObject& o, glm::vec2 size, Color color, int order,
                       SpriteRenderer::Shape shape = SpriteRenderer::Shape::Rectangle);

// `local` is an offset from the parent, not a scene position.
GameObject& Child(Scene& scene, const char* name, GameObject& parent, glm::vec2 local);

}  // namespace brickfield::level_parts
