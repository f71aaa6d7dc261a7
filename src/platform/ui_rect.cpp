/*
 * Turns anchors, pivots and offsets into rectangles, keeps them in step with transform positions,
 * and lists what the canvases draw. A rectangle is worked out from its parent's, up to the canvas
 * frame, and SyncIn settles whether anchoredPosition or the transform was changed last. Root
 * canvases are sorted by sortingOrder and passed to WalkCanvas, which reports graphics to a
 * visitor. CanvasGroup queries climb from an object through its ancestors until a group ends the
 * climb.
 */
#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/ui_walk.h"

namespace brickfield {

namespace {

const Screen& ScreenOf(const Component& c) { return c.scene().input().screen(); }

bool Differs(glm::vec2 a, glm::vec2 b, float tolerance) {
  return std::abs(a.x - b.x) > tolerance || std::abs(a.y - b.y) > tolerance;
}

}  // namespace

// ---- RectTransform

RectTransform* RectTransform::parentRectTransform() const {
  Transform* p = transform().parent();
  return p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::canvas() const {
  Canvas* c = GetComponentInParent<Canvas>();
  return c ? c->rootCanvas() : nullptr;
}

// A canvas without a parent rectangle fills the whole frame, so its anchors, sizeDelta and
// anchoredPosition have no effect.
bool RectTransform::drivenByCanvas() const {
  return GetComponent<Canvas>() != nullptr && parentRectTransform() == nullptr;
}

Rect RectTransform::CanvasFrame() const {
  const glm::vec2 size = canvas() ? canvas()->size() : ScreenOf(*this).size();
  return {0.0f, 0.0f, size.x, size.y};
}

Rect RectTransform::parentRect() const {
  if (const RectTransform* p = parentRectTransform()) return p->rect();
  return CanvasFrame();
}

Rect RectTransform::RectIn(const Rect& parent, bool driven) const {
  const glm::vec2 size =
      driven ? parent.size() : parent.size() * (anchorMax - anchorMin) + sizeDelta;
  // The result is relative to the rectangle's own pivot. A parent 400 wide with anchors 0.25 and
  // 0.75 and a sizeDelta of 20 gives width 220, and pivot 0.5 puts x at -110.
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

Rect RectTransform::rect() const { return RectIn(parentRect(), drivenByCanvas()); }

glm::vec2 RectTransform::PivotIn(const Rect& parent, bool driven) const {
  if (driven) return parent.position() + parent.size() * pivot;
  // The reference point lies between the anchors in proportion to the pivot, and anchoredPosition
  // is the distance from there.
  const glm::vec2 anchorRef = anchorMin + (anchorMax - anchorMin) * pivot;
  return parent.position() + parent.size() * anchorRef + anchoredPosition;
}

void RectTransform::SyncIn(const Rect& parent, bool local, bool driven) {
  Transform& t = transform();
  // If only the transform moved since the last sync, the move is folded into anchoredPosition. If
  // anchoredPosition changed as well, or on the first sync, it wins and the transform is
  // overwritten.
  if (synced_ && !driven && t.version() != syncedVersion_ && anchoredPosition == syncedAnchored_) {
    const glm::vec2 current = local ? glm::vec2(t.localPosition()) : glm::vec2(t.position());
    anchoredPosition += current - PivotIn(parent, driven);
  }
  const glm::vec2 want = PivotIn(parent, driven);
  if (local) {
    const glm::vec3 lp = t.localPosition();
    if (Differs(glm::vec2(lp), want, 0.0f)) t.SetLocalPosition({want.x, want.y, lp.z});
  } else {
    // Written through the parent's inverse matrix, so compare with a tolerance.
    const glm::vec3 wp = t.position();
    if (Differs(glm::vec2(wp), want, 1e-4f)) t.SetPosition({want.x, want.y, wp.z});
  }
  // Read after the write above, so that this method's own change is not taken for an outside move
  // next time.
  syncedVersion_ = t.version();
  syncedAnchored_ = anchoredPosition;
  synced_ = true;
}

Rect RectTransform::SyncChain() {
  RectTransform* p = parentRectTransform();
  // Ancestors are synced first, since this position is measured in the parent's rectangle.
  const Rect parent = p ? p->SyncChain() : CanvasFrame();
  const bool driven = !p && GetComponent<Canvas>() != nullptr;
  SyncIn(parent, p != nullptr, driven);
  return RectIn(parent, driven);
}

Rect RectTransform::worldRect() {
  // Syncing has to come before the position is read, or a changed anchor would not show yet. Only
  // position and scale enter the result, not rotation.
  const Rect r = SyncChain();
  const glm::vec3 p = transform().position();
  const glm::vec3 s = transform().lossyScale();
  const float x0 = p.x + r.x * s.x, x1 = p.x + r.xMax() * s.x;
  const float y0 = p.y + r.y * s.y, y1 = p.y + r.yMax() * s.y;
  // A negative scale swaps the edges, so they are sorted again.
  return Rect::MinMax(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

bool RectTransform::ContainsScreenPoint(glm::vec2 screenPoint) {
  const Canvas* c = canvas();
  return Contains(c ? c->ScreenToCanvasPoint(screenPoint) : screenPoint);
}

void RectTransform::SetOffsetMin(glm::vec2 value) {
  const glm::vec2 offset = value - offsetMin();
  // The opposite corner stays put: with pivot 0.5 and an offset of 10, the size drops by 10 and
  // the pivot moves by 5, leaving the maximum edge where it was.
  sizeDelta -= offset;
  anchoredPosition += offset * (glm::vec2(1.0f) - pivot);
}

void RectTransform::SetOffsetMax(glm::vec2 value) {
  const glm::vec2 offset = value - offsetMax();
  sizeDelta += offset;
  anchoredPosition += offset * pivot;
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  const int i = static_cast<int>(axis);
  // The anchors already supply part of the size: 300 wanted in a parent of 400 with anchors 0 and
  // 1 gives -100.
  sizeDelta[i] = size - parentRect().size()[i] * (anchorMax[i] - anchorMin[i]);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  const int i = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
  const bool fromEnd = edge == Edge::Top || edge == Edge::Right;
  const float anchor = fromEnd ? 1.0f : 0.0f;
  anchorMin[i] = anchor;
  anchorMax[i] = anchor;
  sizeDelta[i] = size;
  // Inset 10, size 100 and pivot 0.5 give 60 from the left but -60 from the top, as y grows
  // upward.
  anchoredPosition[i] = fromEnd ? -inset - size * (1.0f - pivot[i]) : inset + size * pivot[i];
}

// ---- Canvas

glm::vec2 Canvas::screenSize() const { return ScreenOf(*this).size(); }

Rect Canvas::safeArea() const { return ScreenOf(*this).safeArea(); }

Rect Graphic::HitRect(const Rect& drawn, const Rect& screen) const {
  // Grows evenly on both sides up to hitMinSize: 20 drawn with a minimum of 44 adds 12 each way.
  // Larger graphics are not shrunk.
  const glm::vec2 grow = glm::max(hitMinSize - drawn.size(), glm::vec2(0.0f)) * 0.5f;
  const glm::vec2 size = drawn.size() + 2.0f * grow;
  glm::vec2 lo = drawn.min() - grow;
  // Slides the target onto the screen without resizing it: drawn from 2 to 22 it would start at
  // -10, so it covers 0 to 44 instead.
  lo = glm::min(glm::max(lo, screen.min()), screen.max() - size);
  // However the screen cuts it, the drawn rectangle stays inside its target.
  lo = glm::clamp(lo, drawn.max() - size, drawn.min());
  return {lo.x, lo.y, size.x, size.y};
}

float Canvas::effectiveScaleFactor() const {
  if (!isRootCanvas()) return rootCanvas()->effectiveScaleFactor();
  if (scaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0.0f ? scaleFactor : 1.0f;
  const glm::vec2 screen = screenSize();
  if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) return 1.0f;
  // The smaller ratio is taken so that the whole reference area fits on the screen.
  if (screenMatchMode == ScreenMatchMode::Expand)
    return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
  // Blending in log space keeps the scale symmetric for growing and shrinking screens.
  const float logWidth = std::log2(screen.x / referenceResolution.x);
  const float logHeight = std::log2(screen.y / referenceResolution.y);
  const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  // Ratios 2 and 0.5 with match 0.5 have logs 1 and -1, which blend to 0 and so to scale 1; a
  // plain average would give 1.25.
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

bool Canvas::isRootCanvas() const {
  for (Transform* t = transform().parent(); t; t = t->parent())
    if (t->gameObject().GetComponent<Canvas>()) return false;
  return true;
}

// Gives the outermost canvas, or this one if there is none above, so the result is never null.
Canvas* Canvas::rootCanvas() const {
  Canvas* root = const_cast<Canvas*>(this);
  for (Transform* t = transform().parent(); t; t = t->parent())
    if (Canvas* c = t->gameObject().GetComponent<Canvas>()) root = c;
  return root;
}

void Canvas::UpdateLayout() {
  // The visitor does nothing, because the walk is run only for its effect on the layout.
  auto ignore = [](Graphic&, const Rect&, const CanvasWalkFrame&) {};
  WalkCanvas(*this, true, ignore);
}

std::vector<Canvas*> Canvas::RootCanvasesInDrawOrder(Scene& scene) {
  std::vector<Canvas*> out;
  for (Canvas* c : scene.FindObjectsOfType<Canvas>())
    if (c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
  // The stable sort keeps canvases of equal sortingOrder in the order the scene returned them.
  std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder < b->sortingOrder;
  });
  return out;
}

void Canvas::ForceUpdateCanvases(Scene& scene) {
  for (Canvas* c : RootCanvasesInDrawOrder(scene)) c->UpdateLayout();
}

std::vector<Graphic*> Canvas::GraphicsInDrawOrder(Scene& scene) {
  std::vector<Graphic*> out;
  auto visit = [&](Graphic& g, const Rect&, const CanvasWalkFrame&) { out.push_back(&g); };
  for (Canvas* c : RootCanvasesInDrawOrder(scene)) WalkCanvas(*c, false, visit);
  return out;
}

std::vector<Canvas::DrawnGraphic> Canvas::DrawList(Scene& scene) {
  std::vector<DrawnGraphic> out;
  DrawList(scene, out);
  return out;
}

// Refills the caller's vector, so one kept between frames can reuse its memory. The entries point
// at live graphics and canvases and must not outlast them.
void Canvas::DrawList(Scene& scene, std::vector<DrawnGraphic>& out) {
  out.clear();
  for (Canvas* c : RootCanvasesInDrawOrder(scene)) {
    auto visit = [&](Graphic& g, const Rect& r, const CanvasWalkFrame& f) {
      out.push_back({&g, c, r, f.alpha, f.control, f.controlDisabled});
    };
    WalkCanvas(*c, true, visit);
  }
}

// ---- CanvasGroup

float CanvasGroup::AlphaOf(const GameObject& object) {
  float alpha = 1.0f;
  for (const Transform* t = &object.transform(); t; t = t->parent())
    for (const auto& c : t->gameObject().components())
      if (auto* g = c->As<CanvasGroup>(); g && g->enabled()) {
        alpha *= g->alpha;
        // The group's own alpha still counts before the climb ends. Without the flag, 0.5 inside
        // 0.5 gives 0.25.
        if (g->ignoreParentGroups) return alpha;
      }
  return alpha;
}

bool CanvasGroup::AllowsInteraction(const GameObject& object) {
  for (const Transform* t = &object.transform(); t; t = t->parent())
    for (const auto& c : t->gameObject().components())
      if (auto* g = c->As<CanvasGroup>(); g && g->enabled()) {
        // Checked before ignoreParentGroups, so a group that cuts off its parents can still refuse
        // for itself.
        if (!g->interactable) return false;
        if (g->ignoreParentGroups) return true;
      }
  return true;
}

// Climbs as AllowsInteraction does but reads blocksRaycasts, so a group that is not interactable
// can still receive raycasts.
bool CanvasGroup::AllowsRaycasts(const GameObject& object) {
  for (const Transform* t = &object.transform(); t; t = t->parent())
    for (const auto& c : t->gameObject().components())
      if (auto* g = c->As<CanvasGroup>(); g && g->enabled()) {
        if (!g->blocksRaycasts) return false;
        if (g->ignoreParentGroups) return true;
      }
  return true;
}

}  // namespace brickfield
