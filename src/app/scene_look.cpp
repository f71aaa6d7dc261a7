/*
 * Decides whether a frame would look different from the one before by writing what the picture
 * depends on into a byte buffer and comparing it with the previous buffer. Changed goes through
 * the world first and looks at the interface only if the world's bytes are unchanged. The two
 * buffers swap roles on each call, so each answer is relative to the call before.
 */
#include "app/scene_look.h"

#include <cstring>

#include "platform/input.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {

void SceneLook::Put(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  now_.insert(now_.end(), bytes, bytes + size);
}

void SceneLook::PutText(std::string_view text) {
  // The length first, so that two texts side by side cannot read as two others.
  Put(text.size());
  Put(text.data(), text.size());
}

bool SceneLook::Changed(Scene& scene, glm::ivec2 outputSize) {
  now_.clear();
  Put(outputSize);
  const Screen& screen = scene.input().screen();
  Put(screen.size());
  Put(screen.safeArea());

  if (Camera* cam = Camera::main(scene)) {
    Put(cam);
    Put(cam->transform().localToWorldMatrix());
    Put(cam->orthographic);
    Put(cam->orthographicSize);
    Put(cam->fieldOfView);
    Put(cam->nearClipPlane);
    Put(cam->farClipPlane);
    Put(cam->backgroundColor);
    Put(cam->rect);
    Put(cam->aspect());
  }
  // Disabled sprites are left out, so switching one on or off changes the bytes even if nothing
  // else moves.
  for (SpriteRenderer* s : scene.FindObjectsOfType<SpriteRenderer>()) {
    if (!s->isActiveAndEnabled()) continue;
    Put(s);
    Put(s->transform().localToWorldMatrix());
    Put(s->shape);
    // The count goes before the points, so a list of varying length cannot blend into the fields
    // after it.
    Put(s->points.size());
    Put(s->points.data(), s->points.size() * sizeof(glm::vec2));
    Put(s->color);
    Put(s->size);
    Put(s->drawMode);
    Put(s->tileSize);
    Put(s->sortingLayer);
    Put(s->sortingOrder);
    Put(s->flipX);
    Put(s->flipY);
  }
  for (ParticleSystem* p : scene.FindObjectsOfType<ParticleSystem>()) {
    if (!p->isActiveAndEnabled() || p->particleCount() == 0) continue;
    Put(p);
    Put(p->sortingLayer);
    Put(p->sortingOrder);
    Put(p->transform().position().z);
    for (const Particle& q : p->particles()) {
      Put(q.position);
      Put(q.color);
      Put(q.size);
      Put(q.startLifetime);
      Put(q.remainingLifetime);
    }
  }

  // While the world moves the frame is drawn anyway: the interface, whose draw list lays out
  // every canvas, is looked at only once the world stands still.
  const std::size_t world = now_.size();
  // The lengths are compared first: last_ holds at least lastWorld_ bytes, so memcmp then stays
  // inside both buffers.
  const bool worldStill = world == lastWorld_ && std::memcmp(now_.data(), last_.data(), world) == 0;
  if (!worldStill) {
    lastWorld_ = world;
    // The stored look now ends after the world, with no interface to compare against. If the world
    // moves in call 1 and then rests, call 2 still reports a change and call 3 is the first that
    // can report none.
    lastComplete_ = false;
    now_.swap(last_);
    return true;
  }

  for (const Canvas::DrawnGraphic& dg : Canvas::DrawList(scene)) {
    const Graphic& g = *dg.graphic;
    Put(dg.graphic);
    Put(dg.canvas);
    Put(dg.canvas->effectiveScaleFactor());
    Put(dg.rect);
    Put(dg.groupAlpha);
    Put(dg.control);
    Put(dg.controlDisabled);
    Put(g.color);
    Put(g.tint);
    // Fields common to all graphics are already in; this adds those that only an image or a text
    // has.
    switch (g.graphicType()) {
      case GraphicType::Image: {
        const auto& image = static_cast<const Image&>(g);
        PutText(image.sprite);
        Put(image.type);
        Put(image.fillMethod);
        Put(image.fillOrigin);
        Put(image.fillClockwise);
        Put(image.preserveAspect);
        Put(image.fillAmount());
        break;
      }
      case GraphicType::Text: {
        const auto& text = static_cast<const Text&>(g);
        PutText(text.text);
        Put(text.fontSize);
        Put(text.fontStyle);
        Put(text.alignment);
        Put(text.horizontalOverflow);
        Put(text.verticalOverflow);
        Put(text.lineSpacing);
        Put(text.resizeTextForBestFit);
        Put(text.resizeTextMinSize);
        Put(text.resizeTextMaxSize);
        break;
      }
      case GraphicType::Other:
        break;
    }
  }

  // Compares world and interface together, which counts only if the previous call stored both.
  const bool changed = !lastComplete_ || now_ != last_;
  lastComplete_ = true;
  now_.swap(last_);
  return changed;
}

}  // namespace brickfield
