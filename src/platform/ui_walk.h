#pragma once

// The walk over an interface tree that layout, drawing and hit tests share.

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "platform/ui.h"

namespace brickfield {

// What a walk of an interface tree hands from a parent to its children.
struct CanvasWalkFrame {
  Rect rect;             // the rectangle the children are placed in
  bool local;            // that rectangle is the parent's own (else the whole canvas)
  glm::mat4 world;       // the parent's local-to-world matrix
  glm::vec3 scale;       // the parent's lossy scale
  bool rays;             // canvas groups so far let hit tests through
  bool interactable;     // canvas groups so far allow interaction
  float alpha;           // the canvas groups' alpha so far
  Selectable* control;   // the nearest selectable, on this object or above
  bool controlDisabled;  // and whether it is disabled
};

// Visits one root canvas's tree in drawing order (parent first, children in sibling order)
// in a single pass: syncs each rectangle from what its parent hands down, lays out the
// groups whose inputs changed and refreshes tints when `layout`, and calls visit(graphic,
// worldRect, frame) with the object's own frame (its groups and its nearest selectable taken into
// account).
template <class F>
void WalkCanvasTree(GameObject& o, const CanvasWalkFrame& parent, const Rect& canvasFrame,
                    bool layout, F& visit) {
  if (!o.activeInHierarchy()) return;
  // One type test per component: sort them out once.
  RectTransform* rt = nullptr;
  bool hasCanvas = false;
  bool rays = parent.rays, interactable = parent.interactable;
  float ownAlpha = 1.0f;
  bool alphaCut = false;
  Selectable* control = nullptr;
  InterfaceComponent* found[16];
  std::size_t count = 0;
  bool overflow = false;
  for (const auto& c : o.components()) {
    auto* ui = c->As<InterfaceComponent>();
    if (!ui) continue;
    switch (ui->interfaceKind()) {
      case InterfaceComponent::Kind::RectTransform:
        if (!rt) rt = static_cast<RectTransform*>(ui);
        break;
      case InterfaceComponent::Kind::Canvas:
        hasCanvas = true;
        break;
      case InterfaceComponent::Kind::CanvasGroup: {
        const auto* g = static_cast<CanvasGroup*>(ui);
        if (!g->enabled()) break;
        rays = g->ignoreParentGroups ? g->blocksRaycasts : rays && g->blocksRaycasts;
        interactable = g->ignoreParentGroups ? g->interactable : interactable && g->interactable;
        // As CanvasGroup::AlphaOf counts them: up to the first group that ignores its parents.
        if (!alphaCut) {
          ownAlpha *= g->alpha;
          alphaCut = g->ignoreParentGroups;
        }
        break;
      }
      case InterfaceComponent::Kind::Selectable:
        if (!control) control = static_cast<Selectable*>(ui);
        [[fallthrough]];
      default:
        if (count < std::size(found))
          found[count++] = ui;
        else
          overflow = true;
        break;
    }
  }
  const bool driven = hasCanvas && !parent.local;
  Rect own{};
  if (rt) {
    rt->SyncIn(parent.rect, parent.local, driven);
    own = rt->RectIn(parent.rect, driven);
  }
  const Transform& t = o.transform();
  const glm::vec3 lp = t.localPosition();
  glm::mat4 world;
  if (t.localRotation() == glm::quat(1.0f, 0.0f, 0.0f, 0.0f) && t.localScale() == glm::vec3(1.0f)) {
    // Most interface objects only move: the product with the identity parts, term for term.
    world = parent.world;
    world[3] =
        parent.world[0] * lp.x + parent.world[1] * lp.y + parent.world[2] * lp.z + parent.world[3];
  } else {
    world = parent.world * glm::translate(glm::mat4(1.0f), lp) * glm::toMat4(t.localRotation()) *
            glm::scale(glm::mat4(1.0f), t.localScale());
  }
  const glm::vec3 scale = parent.scale * t.localScale();
  Rect worldRect{};
  if (rt) {
    const glm::vec2 p(world[3]);
    const float x0 = p.x + own.x * scale.x, x1 = p.x + own.xMax() * scale.x;
    const float y0 = p.y + own.y * scale.y, y1 = p.y + own.yMax() * scale.y;
    worldRect =
        Rect::MinMax(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
  }
  const CanvasWalkFrame next{rt ? own : canvasFrame,
                             rt != nullptr,
                             world,
                             scale,
                             rays,
                             interactable,
                             alphaCut ? ownAlpha : parent.alpha * ownAlpha,
                             control ? control : parent.control,
                             control ? control->StateWith(interactable) == SelectionState::Disabled
                                     : parent.controlDisabled};
  auto handle = [&](InterfaceComponent* ui) {
    switch (ui->interfaceKind()) {
      case InterfaceComponent::Kind::Graphic:
        if (ui->isActiveAndEnabled()) visit(*static_cast<Graphic*>(ui), worldRect, next);
        break;
      case InterfaceComponent::Kind::LayoutGroup:
        if (layout && ui->isActiveAndEnabled()) static_cast<LayoutGroup*>(ui)->RebuildIfChanged();
        break;
      case InterfaceComponent::Kind::Selectable:
        if (layout) static_cast<Selectable*>(ui)->RefreshTint(interactable);
        break;
      default:
        break;
    }
  };
  if (!overflow) {
    for (std::size_t i = 0; i < count; ++i) handle(found[i]);
  } else {
    for (const auto& c : o.components())
      if (auto* ui = c->As<InterfaceComponent>()) handle(ui);
  }
  for (Transform* child : t.children())
    WalkCanvasTree(child->gameObject(), next, canvasFrame, layout, visit);
}

template <class F>
void WalkCanvas(Canvas& canvas, bool layout, F& visit) {
  const glm::vec2 size = canvas.size();
  const Rect canvasFrame{0.0f, 0.0f, size.x, size.y};
  const Transform* p = canvas.transform().parent();
  const RectTransform* prt = p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
  Selectable* control = p ? p->gameObject().GetComponentInParent<Selectable>() : nullptr;
  const CanvasWalkFrame start{
      prt ? prt->rect() : canvasFrame,
      prt != nullptr,
      p ? p->localToWorldMatrix() : glm::mat4(1.0f),
      p ? p->lossyScale() : glm::vec3(1.0f),
      true,
      p ? CanvasGroup::AllowsInteraction(p->gameObject()) : true,
      p ? CanvasGroup::AlphaOf(p->gameObject()) : 1.0f,
      control,
      control && control->currentSelectionState() == SelectionState::Disabled};
  WalkCanvasTree(canvas.gameObject(), start, canvasFrame, layout, visit);
}

}  // namespace brickfield
