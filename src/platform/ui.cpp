/*
 * Places, draws and drives an interface made of canvases. WalkCanvasTree carries rectangles, group
 * settings and the nearest control from parent to child in one pass, and layout, draw lists and
 * hit tests are all built on that walk. RectTransform keeps anchors and transform in step, and
 * layout groups write into their children's anchors before the walk reaches them. EventSystem lays
 * out the canvases, finds the topmost graphic under each pointer and sends events to the
 * components there, which change control states and in turn the tints that are drawn.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>
#include <limits>

#include "platform/input.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace brickfield {

namespace {

const Screen& ScreenOf(const Component& c) { return c.scene().input().screen(); }

// Goes by component order and skips disabled components, so a disabled one does not hide an
// enabled one behind it. Null when there is none.
template <class T>
T* FirstEnabled(const GameObject& o) {
  for (const auto& c : o.components())
    if (auto* t = dynamic_cast<T*>(c.get()); t && t->enabled()) return t;
  return nullptr;
}

// The comparison is strict, so a tolerance of 0 asks for exact equality on both axes.
bool Differs(glm::vec2 a, glm::vec2 b, float tolerance) {
  return std::abs(a.x - b.x) > tolerance || std::abs(a.y - b.y) > tolerance;
}

}  // namespace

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
// in a single pass: syncs each rectangle from what its parent hands down, runs layout
// groups and tints when `layout`, and calls visit(graphic, worldRect, frame) with the
// object's own frame (its groups and its nearest selectable taken into account).
template <class F>
void WalkCanvasTree(GameObject& o, const CanvasWalkFrame& parent, const Rect& canvasFrame,
                    bool layout, F& visit) {
  // Returning here leaves out the whole subtree, so nothing below an inactive object is synced,
  // laid out or visited.
  if (!o.activeInHierarchy()) return;
  // One type test per component: sort them out once.
  RectTransform* rt = nullptr;
  bool hasCanvas = false;
  bool rays = parent.rays, interactable = parent.interactable;
  float ownAlpha = 1.0f;
  bool alphaCut = false;
  Selectable* control = nullptr;
  // Holds the components that handle() needs, without allocating for each object. Beyond 16 the
  // array is given up and the components are gone through a second time, so none is lost.
  InterfaceComponent* found[16];
  std::size_t count = 0;
  bool overflow = false;
  for (const auto& c : o.components()) {
    auto* ui = dynamic_cast<InterfaceComponent*>(c.get());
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
        // A group that ignores its parents replaces what was handed down; any other can only
        // narrow it. Parents that block rays stay blocking under an ordinary group, but not under
        // an ignoring one that lets them through.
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
        // The first selectable speaks for the object, but each one falls through into found so
        // that handle() can tint it.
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
  // A canvas without a rectangle above it fills the frame it is given, whatever its own anchors
  // say; one inside another rectangle is placed by its anchors like any child.
  const bool driven = hasCanvas && !parent.local;
  Rect own{};
  if (rt) {
    // Has to come before the matrix below is built, because the sync may move the local position
    // that the matrix reads.
    rt->SyncIn(parent.rect, parent.local, driven);
    own = rt->RectIn(parent.rect, driven);
  }
  const Transform& t = o.transform();
  const glm::mat4 world = parent.world * glm::translate(glm::mat4(1.0f), t.localPosition()) *
                          glm::toMat4(t.localRotation()) *
                          glm::scale(glm::mat4(1.0f), t.localScale());
  const glm::vec3 scale = parent.scale * t.localScale();
  Rect worldRect{};
  if (rt) {
    // The world position is the pivot, and own is measured from it. With the pivot at 100, own
    // from -50 to 50 and a scale of 2, the result runs from 0 to 200. A negative scale swaps the
    // ends, hence the min and max. Rotation turns the position but not the rectangle, which stays
    // axis-aligned.
    const glm::vec2 p(world[3]);
    const float x0 = p.x + own.x * scale.x, x1 = p.x + own.xMax() * scale.x;
    const float y0 = p.y + own.y * scale.y, y1 = p.y + own.yMax() * scale.y;
    worldRect =
        Rect::MinMax(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
  }
  // An object without a rectangle passes on the whole canvas with local false, so its children are
  // placed in canvas space. Alpha multiplies down the tree: 0.5 under 0.5 gives 0.25, but a group
  // that ignores its parents starts again from its own 0.5.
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
        // Runs before the children are walked, so the anchors and sizes written here reach their
        // SyncIn in this same pass.
        if (layout && ui->isActiveAndEnabled()) static_cast<LayoutGroup*>(ui)->Rebuild();
        break;
      case InterfaceComponent::Kind::Selectable:
        // No check for being enabled, because a disabled control still has to take on its disabled
        // colour.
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
      if (auto* ui = dynamic_cast<InterfaceComponent*>(c.get())) handle(ui);
  }
  // Children come after the object's own graphics, and later siblings after earlier ones, so what
  // is visited last lies on top.
  for (Transform* child : t.children())
    WalkCanvasTree(child->gameObject(), next, canvasFrame, layout, visit);
}

// Builds the starting frame from whatever stands above the canvas, so a canvas placed under other
// objects still takes their rectangle, matrix, group alpha and interaction, and the state of a
// control above it. Without a parent the frame is neutral: identity matrix, scale 1 and alpha 1.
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

namespace {}  // namespace

// ---- RectTransform

RectTransform* RectTransform::parentRectTransform() const {
  Transform* p = transform().parent();
  return p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
}

Canvas* RectTransform::canvas() const {
  Canvas* c = GetComponentInParent<Canvas>();
  return c ? c->rootCanvas() : nullptr;
}

bool RectTransform::drivenByCanvas() const {
  return GetComponent<Canvas>() != nullptr && parentRectTransform() == nullptr;
}

// Without a canvas above, the screen size stands in, so the rectangle still has something to be
// measured against.
Rect RectTransform::CanvasFrame() const {
  const glm::vec2 size = canvas() ? canvas()->size() : ScreenOf(*this).size();
  return {0.0f, 0.0f, size.x, size.y};
}

Rect RectTransform::parentRect() const {
  if (const RectTransform* p = parentRectTransform()) return p->rect();
  return CanvasFrame();
}

// The result is relative to the pivot, which lies at its origin. In a parent 200 wide, anchors 0
// to 1 with a sizeDelta of -20 give a width of 180, and a pivot of 0.5 puts x at -90. When driven,
// anchors and sizeDelta are passed over and the parent's size is taken whole.
Rect RectTransform::RectIn(const Rect& parent, bool driven) const {
  const glm::vec2 size =
      driven ? parent.size() : parent.size() * (anchorMax - anchorMin) + sizeDelta;
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

// Only computes, going up through the parents; it never moves a transform. SyncIn does that.
Rect RectTransform::rect() const { return RectIn(parentRect(), drivenByCanvas()); }

// The pivot also picks the point between the anchors that anchoredPosition counts from. For a
// parent from -100 to 100, anchors 0 to 1 and a pivot of 0.5, that point is 0, so an
// anchoredPosition of 10 puts the pivot at 10.
glm::vec2 RectTransform::PivotIn(const Rect& parent, bool driven) const {
  if (driven) return parent.position() + parent.size() * pivot;
  const glm::vec2 anchorRef = anchorMin + (anchorMax - anchorMin) * pivot;
  return parent.position() + parent.size() * anchorRef + anchoredPosition;
}

// Keeps anchors and transform in step in both directions. If the transform's version changed since
// the last sync and anchoredPosition did not, the move is taken over into anchoredPosition: wanted
// at 10 and found at 25 adds 15. In the other cases, the first sync and a driven canvas among
// them, the anchors win and the transform is written. Depth (z) is left as it is.
void RectTransform::SyncIn(const Rect& parent, bool local, bool driven) {
  Transform& t = transform();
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
  // Read after the writes above; otherwise the next sync would take this method's own write for a
  // move from outside.
  syncedVersion_ = t.version();
  syncedAnchored_ = anchoredPosition;
  synced_ = true;
}

// Syncs from the topmost linked rectangle downward, because each step needs the finished rectangle
// of its parent. The returned rectangle is what the child's step is placed in.
Rect RectTransform::SyncChain() {
  RectTransform* p = parentRectTransform();
  const Rect parent = p ? p->SyncChain() : CanvasFrame();
  const bool driven = !p && GetComponent<Canvas>() != nullptr;
  SyncIn(parent, p != nullptr, driven);
  return RectIn(parent, driven);
}

// Syncs the chain above first, so it can be asked outside a tree walk, at the price of going up
// through the parents on each call. WalkCanvasTree works out the corners in the same way, so the
// two have to be changed together.
Rect RectTransform::worldRect() {
  const Rect r = SyncChain();
  const glm::vec3 p = transform().position();
  const glm::vec3 s = transform().lossyScale();
  const float x0 = p.x + r.x * s.x, x1 = p.x + r.xMax() * s.x;
  const float y0 = p.y + r.y * s.y, y1 = p.y + r.yMax() * s.y;
  return Rect::MinMax(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
}

bool RectTransform::ContainsScreenPoint(glm::vec2 screenPoint) {
  const Canvas* c = canvas();
  return Contains(c ? c->ScreenToCanvasPoint(screenPoint) : screenPoint);
}

// Moves the lower left corner and keeps the upper right one. With a pivot of 0.5, an offset of 10
// takes 10 from the size and moves the pivot by 5: the low edge moves by 10 and the high edge
// stays.
void RectTransform::SetOffsetMin(glm::vec2 value) {
  const glm::vec2 offset = value - offsetMin();
  sizeDelta -= offset;
  anchoredPosition += offset * (glm::vec2(1.0f) - pivot);
}

// The mirror of SetOffsetMin: the size grows by the offset and the pivot moves by its own share of
// it, which leaves the lower left corner in place.
void RectTransform::SetOffsetMax(glm::vec2 value) {
  const glm::vec2 offset = value - offsetMax();
  sizeDelta += offset;
  anchoredPosition += offset * pivot;
}

// Solves RectIn for sizeDelta: in a parent 200 wide with anchors 0 to 1, a wanted size of 150
// needs a sizeDelta of -50. The axis value serves directly as the vector index.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
  const int i = static_cast<int>(axis);
  sizeDelta[i] = size - parentRect().size()[i] * (anchorMax[i] - anchorMin[i]);
}

// Both anchors go to the same edge, so sizeDelta becomes the size itself. For the top edge with an
// inset of 10, a size of 40 and a pivot of 0.5, the position is -10 - 20 = -30, which leaves the
// upper side 10 below the parent's. The other axis is untouched.
void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
  const int i = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
  const bool fromEnd = edge == Edge::Top || edge == Edge::Right;
  const float anchor = fromEnd ? 1.0f : 0.0f;
  anchorMin[i] = anchor;
  anchorMax[i] = anchor;
  sizeDelta[i] = size;
  anchoredPosition[i] = fromEnd ? -inset - size * (1.0f - pivot[i]) : inset + size * pivot[i];
}

// ---- Canvas

glm::vec2 Canvas::screenSize() const { return ScreenOf(*this).size(); }

Rect Canvas::safeArea() const { return ScreenOf(*this).safeArea(); }

// Nested canvases take the root's factor. Scaling against a reference blends the width and height
// ratios by matchWidthOrHeight: a screen twice as wide and half as high gives logarithms of 1 and
// -1, and a match of 0.5 brings them to 0, a factor of 1. A constant scale or reference size that
// is not positive also falls back to 1.
float Canvas::effectiveScaleFactor() const {
  if (!isRootCanvas()) return rootCanvas()->effectiveScaleFactor();
  if (scaleMode == ScaleMode::ConstantPixelSize) return scaleFactor > 0.0f ? scaleFactor : 1.0f;
  const glm::vec2 screen = screenSize();
  if (referenceResolution.x <= 0.0f || referenceResolution.y <= 0.0f) return 1.0f;
  // Blending in log space keeps the scale symmetric for growing and shrinking screens.
  const float logWidth = std::log2(screen.x / referenceResolution.x);
  const float logHeight = std::log2(screen.y / referenceResolution.y);
  const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

// Any Canvas component above counts, even a disabled one.
bool Canvas::isRootCanvas() const {
  for (Transform* t = transform().parent(); t; t = t->parent())
    if (t->gameObject().GetComponent<Canvas>()) return false;
  return true;
}

// The search goes on to the top and keeps the last canvas found, so with several nested canvases
// the outermost wins. Without one above, the canvas is its own root.
Canvas* Canvas::rootCanvas() const {
  Canvas* root = const_cast<Canvas*>(this);
  for (Transform* t = transform().parent(); t; t = t->parent())
    if (Canvas* c = t->gameObject().GetComponent<Canvas>()) root = c;
  return root;
}

// The visitor does nothing; the walk is made for its side effects, which are synced rectangles,
// rebuilt layout groups and refreshed tints.
void Canvas::UpdateLayout() {
  auto ignore = [](Graphic&, const Rect&, const CanvasWalkFrame&) {};
  WalkCanvas(*this, true, ignore);
}

// Nested canvases are left out because the walk of their root reaches them. The sort is stable, so
// canvases of equal sortingOrder stay in the order in which the scene returned them.
std::vector<Canvas*> Canvas::RootCanvasesInDrawOrder(Scene& scene) {
  std::vector<Canvas*> out;
  for (Canvas* c : scene.FindObjectsOfType<Canvas>())
    if (c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
  std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder < b->sortingOrder;
  });
  return out;
}

void Canvas::ForceUpdateCanvases(Scene& scene) {
  for (Canvas* c : RootCanvasesInDrawOrder(scene)) c->UpdateLayout();
}

// Walks without layout: rectangles are still synced, but layout groups and tints stay as the last
// layout pass left them.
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

// Lays out and collects in the same walk. The caller's vector is emptied but can keep its storage
// from frame to frame. Entries point at live graphics, canvases and controls, so the list must not
// outlast them.
void Canvas::DrawList(Scene& scene, std::vector<DrawnGraphic>& out) {
  out.clear();
  for (Canvas* c : RootCanvasesInDrawOrder(scene)) {
    auto visit = [&](Graphic& g, const Rect& r, const CanvasWalkFrame& f) {
      out.push_back({&g, c, r, f.alpha, f.control, f.controlDisabled});
    };
    WalkCanvas(*c, true, visit);
  }
}

// A disabled control greys each graphic under it, not only its target graphic, and text also
// fades: an alpha of 1 ends at 0.6.
Color Canvas::DrawnGraphic::DrawColor() const {
  Color c = graphic->DrawColorWith(groupAlpha);
  if (!controlDisabled) return c;
  c = Greyed(c);
  if (graphic->graphicType() == GraphicType::Text) c.a *= 0.6f;
  return c;
}

// UpperLeft counts as unset for the caption of a button, meaning text on the button's own object
// or on a direct child, and becomes centred. Any other alignment is kept, and so is text nested
// deeper.
TextAnchor Canvas::DrawnGraphic::TextAlignment() const {
  if (graphic->graphicType() != GraphicType::Text) return TextAnchor::UpperLeft;
  const auto* text = static_cast<const Text*>(graphic);
  if (text->alignment != TextAnchor::UpperLeft || !control) return text->alignment;
  const GameObject* owner = &control->gameObject();
  const Transform* parent = text->transform().parent();
  const bool caption = owner == &text->gameObject() || (parent && owner == &parent->gameObject());
  return caption && dynamic_cast<const Button*>(control) ? TextAnchor::MiddleCenter
                                                         : text->alignment;
}

// ---- CanvasGroup

float CanvasGroup::AlphaOf(const GameObject& object) {
  float alpha = 1.0f;
  for (const Transform* t = &object.transform(); t; t = t->parent())
    for (const auto& c : t->gameObject().components())
      if (auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && g->enabled()) {
        alpha *= g->alpha;
        if (g->ignoreParentGroups) return alpha;
      }
  return alpha;
}

// A group's own refusal is tested before ignoreParentGroups, so a group that ignores its parents
// can still refuse for itself; if it allows, the groups above it no longer matter. With no enabled
// group the answer is yes.
bool CanvasGroup::AllowsInteraction(const GameObject& object) {
  for (const Transform* t = &object.transform(); t; t = t->parent())
    for (const auto& c : t->gameObject().components())
      if (auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && g->enabled()) {
        if (!g->interactable) return false;
        if (g->ignoreParentGroups) return true;
      }
  return true;
}

// Follows the same order as AllowsInteraction, with blocksRaycasts as the deciding flag.
bool CanvasGroup::AllowsRaycasts(const GameObject& object) {
  for (const Transform* t = &object.transform(); t; t = t->parent())
    for (const auto& c : t->gameObject().components())
      if (auto* g = dynamic_cast<const CanvasGroup*>(c.get()); g && g->enabled()) {
        if (!g->blocksRaycasts) return false;
        if (g->ignoreParentGroups) return true;
      }
  return true;
}

// ---- Graphics

Color Greyed(Color c) {
  const float luma = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
  const Color grey{luma, luma, luma, c.a};
  Color out = Color::Lerp(c, grey, 0.75f) * 0.85f;
  out.a = c.a;
  return out;
}

Canvas* Graphic::canvas() const {
  Canvas* c = GetComponentInParent<Canvas>();
  return c ? c->rootCanvas() : nullptr;
}

Color Graphic::drawColor() const { return DrawColorWith(CanvasGroup::AlphaOf(gameObject())); }

// Takes the group alpha as an argument so that the tree walk, which already has it, need not go up
// the parents again as drawColor does.
Color Graphic::DrawColorWith(float groupsAlpha) const {
  Color c = color * tint;
  c.a *= groupsAlpha;
  return c;
}

// FilledRect multiplies by this amount, so holding it between 0 and 1 keeps the filled part inside
// the image.
void Image::SetFillAmount(float amount) { fillAmount_ = std::clamp(amount, 0.0f, 1.0f); }

// Cuts the world rectangle down to the filled part. At a width of 200 and an amount of 0.25 the
// part is 50 wide and starts at the left, or at xMax - 50 when fillOrigin is 1. Radial fills and
// other image types return the whole rectangle, and an image without a RectTransform returns an
// empty one.
Rect Image::FilledRect() const {
  RectTransform* rt = rectTransform();
  const Rect r = rt ? rt->worldRect() : Rect{};
  if (type != Type::Filled) return r;
  switch (fillMethod) {
    case FillMethod::Horizontal: {
      const float w = r.width * fillAmount_;
      return {fillOrigin == 1 ? r.xMax() - w : r.x, r.y, w, r.height};
    }
    case FillMethod::Vertical: {
      const float h = r.height * fillAmount_;
      return {r.x, fillOrigin == 1 ? r.yMax() - h : r.y, r.width, h};
    }
    case FillMethod::Radial:
      break;
  }
  return r;
}

// ---- Selectable

bool Selectable::IsInteractable() const {
  return interactable && isActiveAndEnabled() && CanvasGroup::AllowsInteraction(gameObject());
}

// The pointer may still be held when the control is switched off, so the raw flag alone is not
// enough.
bool Selectable::isPressed() const { return pointerDown_ && IsInteractable(); }

SelectionState Selectable::currentSelectionState() const {
  return StateWith(CanvasGroup::AllowsInteraction(gameObject()));
}

// The order of the tests is the priority: a disabled control shows nothing else, pressing hides
// selection, and selection hides hovering. The caller supplies the groups' verdict, which lets the
// tree walk avoid a search up the parents for each control.
SelectionState Selectable::StateWith(bool groupsAllow) const {
  if (!interactable || !groupsAllow || !isActiveAndEnabled()) return SelectionState::Disabled;
  if (pointerDown_) return SelectionState::Pressed;
  if (selected_) return SelectionState::Selected;
  if (pointerInside_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

Color Selectable::stateColor() const { return StateColor(currentSelectionState()); }

Color Selectable::StateColor(SelectionState state) const {
  Color c = colors.normalColor;
  switch (state) {
    case SelectionState::Normal:
      break;
    case SelectionState::Highlighted:
      c = colors.highlightedColor;
      break;
    case SelectionState::Pressed:
      c = colors.pressedColor;
      break;
    case SelectionState::Selected:
      c = colors.selectedColor;
      break;
    case SelectionState::Disabled:
      c = colors.disabledColor;
      break;
  }
  return c * colors.colorMultiplier;
}

// Writes the graphic's tint and leaves its own colour alone, since drawing multiplies the two.
// With no target set, the graphic is looked for again, so one added after Awake is still picked
// up.
void Selectable::RefreshTint(bool groupsAllow) {
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
  if (Graphic* g = targetGraphic.get()) g->tint = StateColor(StateWith(groupsAllow));
}

// Goes through the event system so that the previously selected object is told it lost the
// selection. In a scene without one this does nothing.
void Selectable::Select() {
  if (auto* es = scene().FindObjectOfType<EventSystem>()) es->SetSelectedGameObject(&gameObject());
}

void Selectable::OnSelect() {
  selected_ = true;
  RefreshTint();
}

void Selectable::OnDeselect() {
  selected_ = false;
  RefreshTint();
}

void Selectable::Awake() {
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

// Clears the pointer flags so that the control does not come back pressed or highlighted when it
// is enabled again. The selected flag is not touched.
void Selectable::OnDisable() {
  pointerDown_ = false;
  pointerInside_ = false;
  RefreshTint();
}

// The press is recorded even on a control that cannot be used; StateWith tests for Disabled first,
// so it does not show until the control is usable. Selection, however, is only asked for when the
// control is interactable.
void Selectable::OnPointerDown(const PointerEventData& data) {
  if (data.button != 0) return;
  if (IsInteractable() && data.eventSystem) data.eventSystem->SetSelectedGameObject(&gameObject());
  pointerDown_ = true;
  RefreshTint();
}

void Selectable::OnPointerUp(const PointerEventData& data) {
  if (data.button != 0) return;
  pointerDown_ = false;
  RefreshTint();
}

void Selectable::OnPointerEnter(const PointerEventData&) {
  pointerInside_ = true;
  RefreshTint();
}

void Selectable::OnPointerExit(const PointerEventData&) {
  pointerInside_ = false;
  RefreshTint();
}

// Interactability is asked again here, because the control may have been switched off between
// press and release.
void Button::OnPointerClick(const PointerEventData& data) {
  if (data.button != 0 || !IsInteractable()) return;
  onClick.Invoke();
}

// ---- InputField

namespace {

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx. For "é", stored as C3
// A9, A9 masked with C0 gives 80 and continues, while C3 gives C0 and starts a character.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

int CodePoints(std::string_view s) {
  int n = 0;
  for (char c : s)
    if (!IsContinuationByte(c)) ++n;
  return n;
}

// Removes the trailing continuation bytes and then the byte that started the character, so a
// backspace never leaves half a character behind. An empty string stays empty.
void PopCodePoint(std::string& s) {
  while (!s.empty() && IsContinuationByte(s.back())) s.pop_back();
  if (!s.empty()) s.pop_back();
}

}  // namespace

// Judges a single byte against the text accepted so far. Standard lets through bytes from 0x80 up,
// which carry the multi-byte characters; the unsigned cast is needed because a plain char may be
// negative there. Numbers take a minus only as the first character, and decimals take one dot.
bool InputField::IsValidChar(ContentType type, std::string_view text, char c) {
  const bool digit = c >= '0' && c <= '9';
  switch (type) {
    case ContentType::Standard:
      return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
    case ContentType::IntegerNumber:
      return digit || (c == '-' && text.empty());
    case ContentType::DecimalNumber:
      return digit || (c == '-' && text.empty()) ||
             (c == '.' && text.find('.') == std::string_view::npos);
  }
  return false;
}

// The limit counts characters, not bytes, and is tested only where a character starts: with a
// limit of 2, "aéb" becomes "aé" with both bytes of the second character. Refused characters do
// not count, and each test looks at the output so far, so "x-5" as an integer gives "-5". A limit
// of 0 or less means none.
std::string InputField::Filter(std::string_view value) const {
  std::string out;
  int count = 0;
  for (char c : value) {
    const bool starts = !IsContinuationByte(c);
    if (starts && characterLimit > 0 && count >= characterLimit) break;
    if (!IsValidChar(contentType, out, c)) continue;
    out.push_back(c);
    if (starts) ++count;
  }
  return out;
}

void InputField::SetTextWithoutNotify(std::string_view value) {
  text_ = Filter(value);
  RefreshView();
}

// Compares after filtering, so a value that differs only in refused characters neither redraws nor
// notifies.
void InputField::SetText(std::string_view value) {
  std::string filtered = Filter(value);
  if (filtered == text_) return;
  text_ = std::move(filtered);
  RefreshView();
  onValueChanged.Invoke(text_);
}

void InputField::RefreshView() {
  if (Text* t = textComponent.get()) t->text = text_;
  if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
}

// Saves the text that Escape brings back. A second call while focused must return early, or it
// would replace that text with a half-edited one.
void InputField::ActivateInputField() {
  if (focused_ || !IsInteractable()) return;
  focused_ = true;
  original_ = text_;
}

// The flag is cleared before listeners run, so a listener that deactivates the field again does
// not start a second round.
void InputField::DeactivateInputField() {
  if (!focused_) return;
  focused_ = false;
  onEndEdit.Invoke(text_);
}

void InputField::Update() {
  if (!focused_) return;
  const Input& in = scene().input();
  // Restores before ending the edit, so onEndEdit receives the original text; onValueChanged fires
  // as well if the text had changed.
  if (in.GetKeyDown(KeyEscape)) {
    SetText(original_);
    DeactivateInputField();
    return;
  }
  // Edits gather in a copy, so several keys in one frame bring at most one onValueChanged. A line
  // break ends the edit and drops the characters typed after it in that frame.
  std::string next = text_;
  bool end = in.GetKeyDown(KeyReturn);
  for (char c : in.inputString()) {
    if (c == '\n' || c == '\r') {
      end = true;
      break;
    }
    if (c == '\b') {
      PopCodePoint(next);
      continue;
    }
    const bool starts = !IsContinuationByte(c);
    if (starts && characterLimit > 0 && CodePoints(next) >= characterLimit) continue;
    if (IsValidChar(contentType, next, c)) next.push_back(c);
  }
  if (next != text_) {
    text_ = std::move(next);
    RefreshView();
    onValueChanged.Invoke(text_);
  }
  if (end) DeactivateInputField();
}

// Focus is dropped directly and not through DeactivateInputField, so onEndEdit is not invoked
// here.
void InputField::OnDisable() {
  Selectable::OnDisable();
  focused_ = false;
}

void InputField::OnSelect() {
  Selectable::OnSelect();
  ActivateInputField();
}

void InputField::OnDeselect() {
  Selectable::OnDeselect();
  DeactivateInputField();
}

// Needed besides OnSelect: after Return the field is still the selected object, and selecting it
// again does nothing, so only the click can bring the focus back.
void InputField::OnPointerClick(const PointerEventData& data) {
  if (data.button == 0) ActivateInputField();
}

// ---- Layout

float LayoutElement::MinSize(const RectTransform& child, int axis) {
  const auto* e = FirstEnabled<LayoutElement>(child.gameObject());
  const float v = e ? (axis == 0 ? e->minWidth : e->minHeight) : -1.0f;
  return v >= 0.0f ? v : 0.0f;
}

// Never below the minimum: a preferred size of 30 with a minimum of 50 gives 50. The layout relies
// on this when it blends from minimum to preferred.
float LayoutElement::PreferredSize(const RectTransform& child, int axis) {
  const auto* e = FirstEnabled<LayoutElement>(child.gameObject());
  const float v = e ? (axis == 0 ? e->preferredWidth : e->preferredHeight) : -1.0f;
  return std::max(MinSize(child, axis), v >= 0.0f ? v : 0.0f);
}

float LayoutElement::FlexibleSize(const RectTransform& child, int axis) {
  const auto* e = FirstEnabled<LayoutElement>(child.gameObject());
  const float v = e ? (axis == 0 ? e->flexibleWidth : e->flexibleHeight) : -1.0f;
  return v >= 0.0f ? v : 0.0f;
}

// Gathers the children that take part: active, with a RectTransform, and not marked ignoreLayout
// by their first enabled LayoutElement. The later layout steps use this list, so it has to run
// first.
void LayoutGroup::CalculateLayoutInputHorizontal() {
  children_.clear();
  for (Transform* t : transform().children()) {
    const GameObject& o = t->gameObject();
    if (!o.activeInHierarchy()) continue;
    auto* rt = o.GetComponent<RectTransform>();
    if (!rt) continue;
    if (const auto* e = FirstEnabled<LayoutElement>(o); e && e->ignoreLayout) continue;
    children_.emplace_back(rt);
  }
}

// Leaves out children destroyed since they were gathered. The result is a shared buffer refilled
// by each call, so callers that go on to move children take a copy.
const std::vector<RectTransform*>& LayoutGroup::rectChildren() const {
  live_.clear();
  for (const auto& r : children_)
    if (RectTransform* rt = r.get()) live_.push_back(rt);
  return live_;
}

// The order matters: children are gathered in the first step, and widths are settled before the
// vertical steps run.
void LayoutGroup::Rebuild() {
  if (!rectTransform()) return;
  CalculateLayoutInputHorizontal();
  SetLayoutHorizontal();
  CalculateLayoutInputVertical();
  SetLayoutVertical();
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos) {
  SetChildAlongAxis(child, axis, pos, child.rect().size()[axis]);
}

// Vertical positions count down from the top edge, so on both axes a larger pos lies further along
// the reading direction. The child's anchors on this axis are overwritten.
void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
  child.SetInsetAndSizeFromParentEdge(
      axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top, pos, size);
}

// Relies on the alignments being numbered row by row, three to a row: the value 5 gives 5 % 3 = 2,
// so 1.0 across, and 5 / 3 = 1, so 0.5 down.
float LayoutGroup::GetAlignmentOnAxis(int axis) const {
  const int a = static_cast<int>(childAlignment);
  return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

// Shares the room left over according to the alignment. In a width of 300 with 10 of padding on
// either side and 100 of content, 180 is left, and centring starts the content at 10 + 90 = 100.
// When the content is too large the surplus is negative, and centred content sticks out evenly.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
  const float required = requiredSpaceWithoutPadding +
                         static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  const RectTransform* rt = rectTransform();
  const float available = rt ? rt->rect().size()[axis] : 0.0f;
  const float surplus = available - required;
  return static_cast<float>(axis == 0 ? padding.left : padding.top) +
         surplus * GetAlignmentOnAxis(axis);
}

// A size the group does not control is fixed at the child's current one, with minimum and
// preferred alike, so it cannot shrink. Forced expansion gives a share of at least 1 even so,
// which widens the cell around the child and not the child itself.
HorizontalOrVerticalLayoutGroup::Sizes HorizontalOrVerticalLayoutGroup::ChildSizes(
    const RectTransform& child, int axis) const {
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  Sizes s{};
  if (control) {
    s = {LayoutElement::MinSize(child, axis), LayoutElement::PreferredSize(child, axis),
         LayoutElement::FlexibleSize(child, axis)};
  } else {
    const float own = child.rect().size()[axis];
    s = {own, own, 0.0f};
  }
  if (expand) s.flexible = std::max(s.flexible, 1.0f);
  return s;
}

// Serves both group kinds on both axes. Across the group's direction each child is placed by
// itself; along it the children share the length and follow one another.
void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  const RectTransform* self = rectTransform();
  const std::vector<RectTransform*> kids = rectChildren();
  if (!self || kids.empty()) return;
  const float size = self->rect().size()[axis];
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const float alignment = GetAlignmentOnAxis(axis);
  const float pad = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  const bool acrossRow = isVertical != (axis == 1);

  if (acrossRow) {
    const float inner = size - pad;
    for (RectTransform* child : kids) {
      const Sizes s = ChildSizes(*child, axis);
      const float upper = s.flexible > 0.0f ? size : s.preferred;
      // At least the minimum, even if that overflows, and otherwise the inner size up to a
      // ceiling. With 180 inside and a preferred size of 100, a rigid child gets 100 and a
      // flexible one 180.
      const float space = inner < s.min ? s.min : std::min(inner, upper);
      const float start = GetStartOffset(axis, space);
      if (control) {
        SetChildAlongAxis(*child, axis, start, space);
      } else {
        const float offsetInCell = (space - child->rect().size()[axis]) * alignment;
        SetChildAlongAxis(*child, axis, start + offsetInCell);
      }
    }
    return;
  }

  float totalMin = pad, totalPreferred = pad, totalFlexible = 0.0f;
  for (RectTransform* child : kids) {
    const Sizes s = ChildSizes(*child, axis);
    totalMin += s.min + spacing;
    totalPreferred += std::max(s.min, s.preferred) + spacing;
    totalFlexible += s.flexible;
  }
  // The loop added a gap after each child, but n children have only n - 1 gaps between them.
  totalMin -= spacing;
  totalPreferred -= spacing;

  float pos = static_cast<float>(axis == 0 ? padding.left : padding.top);
  float perFlexible = 0.0f;
  const float surplus = size - totalPreferred;
  if (surplus > 0.0f) {
    // Spare room either moves the whole run by the alignment or, if a child is flexible, is shared
    // out by weight: 60 spare over weights 1 and 2 gives 20 and 40.
    if (totalFlexible == 0.0f)
      pos = GetStartOffset(axis, totalPreferred - pad);
    else
      perFlexible = surplus / totalFlexible;
  }
  // Short of space, children shrink from preferred toward minimum together.
  float minToPreferred = 0.0f;
  // The test avoids dividing by zero when no child can shrink. Two children with minimum 20 and
  // preferred 50, a gap of 10 and a size of 80 give (80 - 50) / (110 - 50) = 0.5, so each gets 35
  // and 35 + 10 + 35 fills the 80.
  if (totalMin != totalPreferred)
    minToPreferred = std::clamp((size - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f);

  for (RectTransform* child : kids) {
    const Sizes s = ChildSizes(*child, axis);
    float childSize = s.min + (s.preferred - s.min) * minToPreferred;
    childSize += s.flexible * perFlexible;
    if (control) {
      SetChildAlongAxis(*child, axis, pos, childSize);
    } else {
      const float offsetInCell = (childSize - child->rect().size()[axis]) * alignment;
      SetChildAlongAxis(*child, axis, pos + offsetInCell);
    }
    pos += childSize + spacing;
  }
}

// Works out the whole grid on each call but places the children on one axis only, so it takes a
// call for each axis to position them fully.
void GridLayoutGroup::SetCellsAlongAxis(int axis) {
  const RectTransform* self = rectTransform();
  const std::vector<RectTransform*> kids = rectChildren();
  if (!self || kids.empty()) return;
  const int n = static_cast<int>(kids.size());
  const glm::vec2 size = self->rect().size();

  int cellsX = 1, cellsY = 1;
  auto fit = [](float space, float cell, float gap) {
    if (cell + gap <= 0.0f) return std::numeric_limits<int>::max();
    // One gap is added to the space because the last cell has none after it: 100 of space with
    // cells of 30 and gaps of 5 gives 105 / 35 = 3. The small addition keeps an exact fit from
    // being rounded down, and at least one cell is granted.
    return std::max(1, static_cast<int>(std::floor((space + gap + 0.001f) / (cell + gap))));
  };
  const int count = std::max(1, constraintCount);
  switch (constraint) {
    case Constraint::FixedColumnCount:
      cellsX = count;
      // Rounds up, so a last row that is not full still counts: 7 children in 3 columns need 3
      // rows.
      cellsY = (n + count - 1) / count;
      break;
    case Constraint::FixedRowCount:
      cellsY = count;
      cellsX = (n + count - 1) / count;
      break;
    case Constraint::Flexible:
      cellsX = fit(size.x - static_cast<float>(padding.horizontal()), cellSize.x, spacing.x);
      cellsY = fit(size.y - static_cast<float>(padding.vertical()), cellSize.y, spacing.y);
      break;
  }

  // The corner's value holds two choices: the remainder by 2 mirrors the columns, the quotient
  // mirrors the rows.
  const int cornerX = static_cast<int>(startCorner) % 2;
  const int cornerY = static_cast<int>(startCorner) / 2;
  int perLine, actualX, actualY;
  // perLine decides where the children wrap, while actualX and actualY count the cells in use,
  // which the alignment needs. Two children where five columns would fit are aligned as a block of
  // two.
  if (startAxis == StartAxis::Horizontal) {
    perLine = std::max(1, cellsX);
    actualX = std::clamp(cellsX, 1, n);
    actualY = std::clamp(cellsY, 1, (n + perLine - 1) / perLine);
  } else {
    perLine = std::max(1, cellsY);
    actualY = std::clamp(cellsY, 1, n);
    actualX = std::clamp(cellsX, 1, (n + perLine - 1) / perLine);
  }
  const glm::vec2 required{
      static_cast<float>(actualX) * cellSize.x + static_cast<float>(actualX - 1) * spacing.x,
      static_cast<float>(actualY) * cellSize.y + static_cast<float>(actualY - 1) * spacing.y};
  const float start = GetStartOffset(axis, required[axis]);

  for (int i = 0; i < n; ++i) {
    int x, y;
    if (startAxis == StartAxis::Horizontal) {
      x = i % perLine;
      y = i / perLine;
    } else {
      x = i / perLine;
      y = i % perLine;
    }
    // Mirrors within the cells in use: of 3 columns, the first child goes to column 2 instead of
    // 0.
    if (cornerX == 1) x = actualX - 1 - x;
    if (cornerY == 1) y = actualY - 1 - y;
    const int cell = axis == 0 ? x : y;
    SetChildAlongAxis(*kids[static_cast<std::size_t>(i)], axis,
                      start + (cellSize[axis] + spacing[axis]) * static_cast<float>(cell),
                      cellSize[axis]);
  }
}

// ---- EventSystem

namespace {

enum class PointerEvent { Down, Up, Click, Enter, Exit, Drag };

void Send(GameObject* target, PointerEvent e, const PointerEventData& data) {
  if (!target) return;
  // A snapshot, since a handler may add or destroy components.
  std::vector<Ref<Component>> components;
  components.reserve(target->components().size());
  for (const auto& c : target->components()) components.emplace_back(c.get());
  // Each reference is looked up again just before its call, so a component that an earlier handler
  // destroyed or disabled gets no event.
  for (const auto& ref : components) {
    Component* c = ref.get();
    if (!c || !c->isActiveAndEnabled()) continue;
    switch (e) {
      case PointerEvent::Down:
        c->OnPointerDown(data);
        break;
      case PointerEvent::Up:
        c->OnPointerUp(data);
        break;
      case PointerEvent::Click:
        c->OnPointerClick(data);
        break;
      case PointerEvent::Enter:
        c->OnPointerEnter(data);
        break;
      case PointerEvent::Exit:
        c->OnPointerExit(data);
        break;
      case PointerEvent::Drag:
        c->OnDrag(data);
        break;
    }
  }
}

/// The nearest object from `hit` up its parents with an enabled component of kind T.
template <class T>
GameObject* FindHandler(GameObject* hit) {
  for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent())
    for (const auto& c : t->gameObject().components())
      if (c->isActiveAndEnabled() && dynamic_cast<const T*>(c.get())) return &t->gameObject();
  return nullptr;
}

// The nearest object handling presses wins, then the nearest handling clicks, and otherwise the
// hit object itself. For an empty hit the result is null.
GameObject* PressTarget(GameObject* hit) {
  if (GameObject* o = FindHandler<PointerDownHandler>(hit)) return o;
  if (GameObject* o = FindHandler<PointerClickHandler>(hit)) return o;
  return hit;
}

// Compared with the pressed object on release. Since it searches upward, pressing a button's
// caption and releasing on its background still counts as one click.
GameObject* ClickTarget(GameObject* hit) {
  if (GameObject* o = FindHandler<PointerClickHandler>(hit)) return o;
  return hit;
}

// Runs from the innermost object outward and leaves out stop; with a null stop it goes up to the
// root. It holds references because the handlers called along the chain may destroy objects in it.
std::vector<Ref<GameObject>> ChainUpTo(GameObject* from, const GameObject* stop) {
  std::vector<Ref<GameObject>> chain;
  for (Transform* t = from ? &from->transform() : nullptr; t && &t->gameObject() != stop;
       t = t->parent())
    chain.emplace_back(&t->gameObject());
  return chain;
}

}  // namespace

// The result is a member that each call refills, so it must not be held across another call.
const std::vector<Canvas*>& EventSystem::Canvases() const {
  // Scanning every component is the costly part: once a frame, or when objects came or went.
  const std::int64_t frame = scene().time().frameCount();
  const std::size_t objects = scene().objectCount();
  if (frame != canvasesFrame_ || objects != canvasesObjects_) {
    canvasesFrame_ = frame;
    canvasesObjects_ = objects;
    canvasRefs_.clear();
    for (Canvas* c : Canvas::RootCanvasesInDrawOrder(scene())) canvasRefs_.emplace_back(c);
  }
  // Within the frame a canvas may have gone or been switched off, or changed its order.
  canvases_.clear();
  for (const auto& r : canvasRefs_)
    if (Canvas* c = r.get(); c && c->isActiveAndEnabled()) canvases_.push_back(c);
  std::stable_sort(canvases_.begin(), canvases_.end(), [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder < b->sortingOrder;
  });
  return canvases_;
}

void EventSystem::LayOut() const {
  for (Canvas* c : Canvases()) c->UpdateLayout();
}

// Reports hits from back to front. The point is converted for each canvas because each has its own
// scale. Layout groups are not run here, so LayOut has to come first for positions to be current.
template <class F>
void EventSystem::WalkHits(glm::vec2 screenPoint, F&& onHit) const {
  for (Canvas* canvas : Canvases()) {
    const glm::vec2 p = canvas->ScreenToCanvasPoint(screenPoint);
    // A graphic without a rectangle has an empty one, which contains nothing.
    auto visit = [&](Graphic& g, const Rect& r, const CanvasWalkFrame& f) {
      if (f.rays && g.raycastTarget && r.Contains(p)) onHit(g);
    };
    WalkCanvas(*canvas, false, visit);
  }
}

// Each hit replaces the one before, so the last drawn, which is the topmost, remains. It does not
// lay out by itself; callers do so beforehand.
GameObject* EventSystem::HitObject(glm::vec2 screenPoint) const {
  GameObject* top = nullptr;
  WalkHits(screenPoint, [&](Graphic& g) { top = &g.gameObject(); });
  return top;
}

Graphic* EventSystem::Raycast(glm::vec2 screenPoint) const {
  LayOut();
  Graphic* top = nullptr;
  WalkHits(screenPoint, [&](Graphic& g) { top = &g; });
  return top;
}

// The walk finds the hits from back to front, so they are reversed to put the topmost first.
std::vector<Graphic*> EventSystem::RaycastAll(glm::vec2 screenPoint) const {
  LayOut();
  std::vector<Graphic*> hits;
  WalkHits(screenPoint, [&](Graphic& g) { hits.push_back(&g); });
  std::reverse(hits.begin(), hits.end());
  return hits;
}

// Creates the record on first use and keeps it. Each one is allocated on its own, so a reference
// to it stays valid when other pointers are added.
PointerEventData& EventSystem::Data(int pointerId) {
  auto& slot = pointers_[pointerId];
  if (!slot) {
    slot = std::make_unique<PointerEventData>();
    slot->pointerId = pointerId;
    slot->eventSystem = this;
  }
  return *slot;
}

const PointerEventData* EventSystem::pointer(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it == pointers_.end() ? nullptr : it->second.get();
}

// The new selection is stored before the old object is told, so its handlers already see it. Those
// handlers may select something else in turn, so the new object is told only if it is still the
// selected one.
void EventSystem::SetSelectedGameObject(GameObject* object) {
  GameObject* old = selected_.get();
  if (old == object) return;
  selected_ = object;
  if (old)
    for (Selectable* s : old->GetComponents<Selectable>()) s->OnDeselect();
  if (object && selected_.get() == object)
    for (Selectable* s : object->GetComponents<Selectable>()) s->OnSelect();
}

void EventSystem::PressPointer(PointerEventData& d, GameObject* hit) {
  d.down = true;
  d.eligibleForClick = true;
  d.dragging = false;
  d.delta = {0.0f, 0.0f};
  d.pressPosition = d.position;
  d.rawPointerPress = hit;

  // A press anywhere but on the selected control takes the selection away.
  if (FindHandler<Selectable>(hit) != selected_.get()) SetSelectedGameObject(nullptr);

  GameObject* press = PressTarget(hit);
  const float now = scene().time().unscaledTime();
  // Pressing the same target again within multiClickTime of the previous press raises the count to
  // 2, 3 and so on; another target or a longer wait starts again at 1.
  if (press && d.lastPress.get() == press && now - d.clickTime < multiClickTime)
    ++d.clickCount;
  else
    d.clickCount = 1;
  d.clickTime = now;
  d.pointerPress = press;
  GameObject* drag = FindHandler<DragHandler>(hit);
  d.pointerDrag = drag ? drag : hit;
  // Sent last, so that handlers see a complete record. The selection was cleared above for the
  // same reason: a control that selects itself here is not undone afterwards.
  Send(press, PointerEvent::Down, d);
}

// The pressed object gets Up wherever the pointer is let go, and Click only if the release lies
// over the same click target, so sliding off a button cancels its click. The press is remembered
// in lastPress for counting repeated clicks.
void EventSystem::ReleasePointer(PointerEventData& d, GameObject* hit, bool allowClick) {
  GameObject* press = d.pointerPress.get();
  Send(press, PointerEvent::Up, d);
  if (allowClick && press && d.eligibleForClick && press == ClickTarget(hit))
    Send(press, PointerEvent::Click, d);
  d.down = false;
  d.eligibleForClick = false;
  d.dragging = false;
  d.lastPress = press;
  d.pointerPress.reset();
  d.rawPointerPress.reset();
  d.pointerDrag.reset();
}

void EventSystem::DragPointer(PointerEventData& d) {
  GameObject* drag = d.pointerDrag.get();
  if (!d.down || !drag) return;
  const glm::vec2 moved = d.position - d.pressPosition;
  // Compares squares to save a root: with a threshold of 10, a move of (6, 8) gives 100 and starts
  // the drag. Once begun, the drag lasts until the release, even if the pointer comes back, and a
  // frame without movement sends nothing.
  if (!d.dragging && glm::dot(moved, moved) >= pixelDragThreshold * pixelDragThreshold)
    d.dragging = true;
  if (d.dragging && (d.delta.x != 0.0f || d.delta.y != 0.0f)) Send(drag, PointerEvent::Drag, d);
}

// Tells only the objects whose state changes. Moving between two children of one panel sends Exit
// to the first and Enter to the second, while the panel, as the nearest common ancestor, gets
// neither. Leaving for nothing sends Exit all the way up.
void EventSystem::HandleEnterExit(PointerEventData& d, GameObject* entered) {
  GameObject* old = d.pointerEnter.get();
  if (old == entered) return;
  const GameObject* common = nullptr;
  if (old && entered)
    for (Transform* t = &old->transform(); t; t = t->parent())
      if (entered->transform().IsChildOf(*t)) {
        common = &t->gameObject();
        break;
      }
  for (const auto& o : ChainUpTo(old, common)) Send(o.get(), PointerEvent::Exit, d);
  d.pointerEnter = entered;
  for (const auto& o : ChainUpTo(entered, common)) Send(o.get(), PointerEvent::Enter, d);
}

void EventSystem::ProcessTouch(const Touch& t) {
  PointerEventData& d = Data(t.fingerId);
  const bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
  const bool began = t.phase == TouchPhase::Began;
  // A touch that is just beginning has no earlier position to measure from, so its movement is
  // zero and not the distance from the last touch with this id.
  d.delta = (began || !d.down) ? glm::vec2(0.0f) : t.position - d.position;
  d.position = t.position;
  GameObject* hit = HitObject(t.position);
  if (began) {
    // A new touch on an id that is still down means its end was never seen, so the old press is
    // closed without a click before the new one starts.
    if (d.down) ReleasePointer(d, hit, false);
    HandleEnterExit(d, hit);
    PressPointer(d, hit);
  } else if (ended) {
    // Only a press seen here is released; a cancelled touch was taken by the system and
    // releases without a click.
    if (d.down) ReleasePointer(d, hit, t.phase == TouchPhase::Ended);
    HandleEnterExit(d, nullptr);
  } else if (d.down) {
    HandleEnterExit(d, hit);
    DragPointer(d);
  }
}

void EventSystem::ProcessMouse() {
  const Input& in = scene().input();
  PointerEventData& d = Data(kMousePointerId);
  const glm::vec2 pos = in.mousePosition();
  d.delta = pos - lastMouse_;
  lastMouse_ = pos;
  d.position = pos;
  GameObject* hit = HitObject(pos);
  const bool pressed = in.GetMouseButtonDown(0);
  const bool released = in.GetMouseButtonUp(0);
  // Hovering is settled before the press, so a control gets Enter ahead of Down.
  HandleEnterExit(d, hit);
  if (pressed) {
    if (d.down) ReleasePointer(d, hit, false);
    PressPointer(d, hit);
  } else if (d.down) {
    DragPointer(d);
  }
  // Not an alternative to the press above: a press and release within one frame passes through
  // both branches and still makes a full click.
  if (released && d.down)
    ReleasePointer(d, hit, true);
  else if (d.down && !in.GetMouseButton(0) && !pressed)
    ReleasePointer(d, hit, false);  // the release edge was missed
}

void EventSystem::Update() {
  const Input& in = scene().input();
  const std::vector<Touch> touches = in.touches();
  bool fingersLeft = false;
  // A finger that is gone from the touch list may still hold or hover over something, so the frame
  // has to be processed even without touches.
  for (const auto& [id, d] : pointers_)
    if (id >= 0 && (d->down || d->pointerEnter)) fingersLeft = true;
  bool mouse = false;
  // The mouse is considered only when no finger touches.
  if (touches.empty()) {
    const PointerEventData* m = pointer(kMousePointerId);
    mouse = in.GetMouseButtonDown(0) || in.GetMouseButtonUp(0) || in.GetMouseButton(0) ||
            in.mousePosition() != lastMouse_ || (m && (m->down || m->pointerEnter));
  }
  // Nothing to route: the headless game pays nothing here.
  if (touches.empty() && !fingersLeft && !mouse) return;

  LayOut();
  std::vector<int> seen;
  for (const Touch& t : touches) {
    seen.push_back(t.fingerId);
    ProcessTouch(t);
  }
  // A finger that vanished without ending releases without a click.
  for (const auto& [id, d] : pointers_) {
    // Negative ids are not fingers and are left to the other paths.
    if (id < 0 || std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    if (d->down) ReleasePointer(*d, nullptr, false);
    HandleEnterExit(*d, nullptr);
  }
  if (mouse) ProcessMouse();
}

// Resets the pointers silently: no Up or Exit is sent, and the records themselves stay for later
// use.
void EventSystem::OnDisable() {
  for (auto& [id, d] : pointers_) {
    d->down = false;
    d->eligibleForClick = false;
    d->dragging = false;
    d->pointerPress.reset();
    d->rawPointerPress.reset();
    d->pointerDrag.reset();
    d->pointerEnter.reset();
  }
}

bool EventSystem::IsPointerOverGameObject(int pointerId) const {
  const PointerEventData* d = pointer(pointerId);
  // A press that began on an object keeps its pointer counted as over the interface until the
  // release, even after it slides off.
  if (d && d->down && d->rawPointerPress) return true;
  // Asked from the hit test itself, so the answer does not depend on whether this frame's
  // input was routed yet.
  glm::vec2 position;
  const Input& in = scene().input();
  if (pointerId == kMousePointerId) {
    position = in.mousePosition();
  } else {
    const Touch* touch = nullptr;
    for (const Touch& t : in.touches())
      if (t.fingerId == pointerId) touch = &t;
    // A finger that is not on the screen has no position to test.
    if (!touch) return false;
    position = touch->position;
  }
  LayOut();
  return HitObject(position) != nullptr;
}

bool EventSystem::IsPointerOverControl(Scene& scene, int pointerId) {
  const EventSystem* es = scene.FindObjectOfType<EventSystem>();
  return es && es->isActiveAndEnabled() && es->IsPointerOverGameObject(pointerId);
}

// Plays a whole click at the centre of the target, from Enter through Down, Up and Click to Exit.
// The events go to whatever is topmost at that point, so an object covering the target receives
// them and the result is false.
bool EventSystem::Press(GameObject& target) {
  if (!target.activeInHierarchy()) return false;
  auto* rt = target.GetComponent<RectTransform>();
  if (!rt) return false;
  LayOut();
  const Canvas* canvas = rt->canvas();
  const glm::vec2 centre = rt->worldRect().center();
  // HitObject takes screen points, so the centre is converted out of canvas space first.
  const glm::vec2 point = canvas ? canvas->CanvasToScreenPoint(centre) : centre;

  PointerEventData& d = Data(kScriptedPointerId);
  d.delta = {0.0f, 0.0f};
  d.position = point;
  GameObject* hit = HitObject(point);
  HandleEnterExit(d, hit);
  PressPointer(d, hit);
  ReleasePointer(d, hit, true);
  HandleEnterExit(d, nullptr);
  return hit && hit->transform().IsChildOf(target.transform());
}

}  // namespace brickfield
