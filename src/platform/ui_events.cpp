/*
 * Turns touches, the left mouse button and scripted presses into enter, exit, down, up, click and
 * drag calls on interface objects. Update brings the layout up to date, then runs the touches, the
 * vanished fingers and the mouse through shared steps for hover, press, drag and release, which
 * keep their state in one PointerEventData per pointer id. Hit tests walk the canvases from bottom
 * to top, so the last graphic that takes the point is the topmost. TopHit and HitObject do no
 * layout themselves: whoever calls them must have run LayOut first.
 */
#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"
#include "platform/ui_walk.h"

namespace brickfield {

// ---- EventSystem

namespace {

enum class PointerEvent { Down, Up, Click, Enter, Exit, Drag };

void Send(GameObject* target, PointerEvent e, const PointerEventData& data) {
  if (!target) return;
  // A snapshot, since a handler may add or destroy components.
  std::vector<Ref<Component>> components;
  components.reserve(target->components().size());
  for (const auto& c : target->components()) components.emplace_back(c.get());
  for (const auto& ref : components) {
    Component* c = ref.get();
    // Tested just before each call, so a component that an earlier handler destroyed or disabled
    // is skipped. One added during the event is not in the snapshot and misses it.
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
  // The search starts at the hit object itself, and a null hit gives null. Disabled handlers are
  // passed over, so the event can go to an enabled one further up.
  for (Transform* t = hit ? &hit->transform() : nullptr; t; t = t->parent())
    for (const auto& c : t->gameObject().components())
      if (c->isActiveAndEnabled() && c->template As<T>()) return &t->gameObject();
  return nullptr;
}

// A down handler anywhere up the chain wins over a nearer click handler. ReleasePointer compares
// this result with ClickTarget's, so a click needs both searches to end at the same object.
GameObject* PressTarget(GameObject* hit) {
  if (GameObject* o = FindHandler<PointerDownHandler>(hit)) return o;
  if (GameObject* o = FindHandler<PointerClickHandler>(hit)) return o;
  return hit;
}

GameObject* ClickTarget(GameObject* hit) {
  if (GameObject* o = FindHandler<PointerClickHandler>(hit)) return o;
  return hit;
}

// Lists the objects innermost first, without `stop`; a null `stop` lists up to the root. It holds
// Refs because the handlers called along the chain may destroy objects further up.
std::vector<Ref<GameObject>> ChainUpTo(GameObject* from, const GameObject* stop) {
  std::vector<Ref<GameObject>> chain;
  for (Transform* t = from ? &from->transform() : nullptr; t && &t->gameObject() != stop;
       t = t->parent())
    chain.emplace_back(&t->gameObject());
  return chain;
}

}  // namespace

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
  // The sort is stable, so canvases of equal sortingOrder keep the order of the scan.
  std::stable_sort(canvases_.begin(), canvases_.end(), [](const Canvas* a, const Canvas* b) {
    return a->sortingOrder < b->sortingOrder;
  });
  // This is the member list, refilled by every call. Code looping over it must not call Canvases()
  // again, not even through WalkHits, until the loop is done.
  return canvases_;
}

// The hit test's own walk syncs every rectangle; only the layout groups need a pass first.
void EventSystem::LayOut() const { LayoutGroup::LayOutChanged(scene()); }

// Calls onHit for the graphics that take hits at the point, in drawing order. Rectangles are in
// canvas pixels, so the point is converted per canvas: at a scale factor of 2, screen point (300,
// 200) is tested as (150, 100).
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

// A point on a graphic that takes no taps itself (a backdrop, a label, a bar) goes to the
// nearest control whose finger-sized target (hitMinSize) holds it, if that control is not
// covered at its own centre: a card over a bar keeps the bar's controls from taking taps.
Graphic* EventSystem::TopHit(glm::vec2 screenPoint) const {
  Graphic* top = nullptr;
  WalkHits(screenPoint, [&](Graphic& g) { top = &g; });
  // A control's own graphics keep their taps (a card's backing-out catches only the rest).
  if (top && FindHandler<Selectable>(&top->gameObject())) return top;
  // A control whose enlarged target holds the point although its drawn rectangle does not. The
  // centre is kept in screen pixels, as WalkHits expects. Candidates are collected first and
  // checked later, since the check walks the canvases again.
  struct Near {
    Graphic* graphic;
    glm::vec2 centre;
    float distance;
  };
  std::vector<Near> near;
  for (Canvas* canvas : Canvases()) {
    const glm::vec2 p = canvas->ScreenToCanvasPoint(screenPoint);
    const Rect screen{0.0f, 0.0f, canvas->size().x, canvas->size().y};
    auto visit = [&](Graphic& g, const Rect& r, const CanvasWalkFrame& f) {
      // Graphics drawn under the point were already seen by the first walk, and a zero hitMinSize
      // asks for no larger target. A 40 by 40 graphic centred at (100, 100) with a hitMinSize of
      // 80 ends at x = 120 but, away from the screen's edge, takes a point at (130, 100), at
      // distance 30.
      if (!f.rays || !g.raycastTarget || g.hitMinSize == glm::vec2(0.0f) || r.Contains(p) ||
          !g.HitRect(r, screen).Contains(p))
        return;
      near.push_back({&g, canvas->CanvasToScreenPoint(r.center()), glm::distance(p, r.center())});
    };
    WalkCanvas(*canvas, false, visit);
  }
  std::stable_sort(near.begin(), near.end(),
                   [](const Near& a, const Near& b) { return a.distance < b.distance; });
  for (const Near& n : near) {
    Graphic* atCentre = nullptr;
    WalkHits(n.centre, [&](Graphic& g) { atCentre = &g; });
    // Something of the control's own, such as a child drawn over it, may be on top at its centre.
    // Anything else there means it is covered, and the next nearest is tried.
    if (atCentre && atCentre->transform().IsChildOf(n.graphic->transform())) return n.graphic;
  }
  return top;
}

GameObject* EventSystem::HitObject(glm::vec2 screenPoint) const {
  Graphic* top = TopHit(screenPoint);
  return top ? &top->gameObject() : nullptr;
}

Graphic* EventSystem::Raycast(glm::vec2 screenPoint) const {
  LayOut();
  return TopHit(screenPoint);
}

// Tests the drawn rectangles alone, without the enlarged targets, so it can be empty where Raycast
// finds a control. The walk runs bottom to top, hence the reversal.
std::vector<Graphic*> EventSystem::RaycastAll(glm::vec2 screenPoint) const {
  LayOut();
  std::vector<Graphic*> hits;
  WalkHits(screenPoint, [&](Graphic& g) { hits.push_back(&g); });
  std::reverse(hits.begin(), hits.end());
  return hits;
}

// Creates the entry on first use. The data sits behind a unique_ptr and entries are not erased, so
// a pointer kept by a handler stays valid as long as the event system does.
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

void EventSystem::SetSelectedGameObject(GameObject* object) {
  GameObject* old = selected_.get();
  if (old == object) return;
  // Stored before the callbacks run, so OnDeselect already sees the new selection. If one of them
  // selects something else, the check below keeps the outdated OnSelect from being sent.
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
  // The time is measured from press to press. With a multiClickTime of 0.3, presses on one object
  // at 1.0, 1.2 and 1.45 seconds count 1, 2 and 3, and one at 1.8 starts again at 1.
  const float now = scene().time().unscaledTime();
  if (press && d.lastPress.get() == press && now - d.clickTime < multiClickTime)
    ++d.clickCount;
  else
    d.clickCount = 1;
  d.clickTime = now;
  d.pointerPress = press;
  GameObject* drag = FindHandler<DragHandler>(hit);
  // Without a drag handler up the chain, the hit object itself gets the drags.
  d.pointerDrag = drag ? drag : hit;
  // Sent last, so the handlers see the finished state of this press.
  Send(press, PointerEvent::Down, d);
}

void EventSystem::ReleasePointer(PointerEventData& d, GameObject* hit, bool allowClick) {
  GameObject* press = d.pointerPress.get();
  // Up goes to the object that took the press, wherever the pointer is now. It comes before Click,
  // and both see the data with `down` and pointerPress still set.
  Send(press, PointerEvent::Up, d);
  // The release must lead to the object that was pressed. Dragging does not clear
  // eligibleForClick, so a drag that ends over the same object still clicks.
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
  // Squared lengths are compared: with a threshold of 10, a move of (6, 8) gives 36 + 64 = 100 and
  // starts the drag. It then lasts until release, even if the pointer returns to its start.
  if (!d.dragging && glm::dot(moved, moved) >= pixelDragThreshold * pixelDragThreshold)
    d.dragging = true;
  if (d.dragging && (d.delta.x != 0.0f || d.delta.y != 0.0f)) Send(drag, PointerEvent::Drag, d);
}

// Sends Exit up from the old object and Enter up from the new one, both stopping below their
// nearest common ancestor. Moving between two buttons of one panel exits the first and enters the
// second, while the panel hears nothing. Calling it again with the same object does nothing.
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
  // A finger that was not down has a stale position from an earlier touch, so its first movement
  // counts as zero.
  d.delta = (began || !d.down) ? glm::vec2(0.0f) : t.position - d.position;
  d.position = t.position;
  GameObject* hit = HitObject(t.position);
  if (began) {
    // The finger began again without its end having been seen: the old press is closed without a
    // click before the new one overwrites it.
    if (d.down) ReleasePointer(d, hit, false);
    HandleEnterExit(d, hit);
    PressPointer(d, hit);
  } else if (ended) {
    // Only a press seen here is released; a cancelled touch was taken by the system and
    // releases without a click.
    if (d.down) ReleasePointer(d, hit, t.phase == TouchPhase::Ended);
    HandleEnterExit(d, nullptr);
  } else if (d.down) {
    // A moving finger whose press is not on record, for instance after OnDisable dropped it, is
    // ignored until it begins again.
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
  HandleEnterExit(d, hit);
  if (pressed) {
    if (d.down) ReleasePointer(d, hit, false);
    PressPointer(d, hit);
  } else if (d.down) {
    DragPointer(d);
  }
  // Tested apart from the press above, so a button pressed and released within one frame still
  // gets down, up and click.
  if (released && d.down)
    ReleasePointer(d, hit, true);
  else if (d.down && !in.GetMouseButton(0) && !pressed)
    ReleasePointer(d, hit, false);  // the release edge was missed
}

void EventSystem::Update() {
  const Input& in = scene().input();
  const std::vector<Touch> touches = in.touches();
  bool fingersLeft = false;
  // Fingers still down or over an object need a pass even when no touch is left, to get their
  // release and exit. Negative ids, the mouse and the scripted pointer, are left out.
  for (const auto& [id, d] : pointers_)
    if (id >= 0 && (d->down || d->pointerEnter)) fingersLeft = true;
  bool mouse = false;
  if (touches.empty()) {
    // A resting mouse is still routed while it is over an object, so it notices when the interface
    // changes beneath it.
    const PointerEventData* m = pointer(kMousePointerId);
    mouse = in.GetMouseButtonDown(0) || in.GetMouseButtonUp(0) || in.GetMouseButton(0) ||
            in.mousePosition() != lastMouse_ || (m && (m->down || m->pointerEnter));
  }
  // Nothing to route: the headless game pays nothing here.
  if (touches.empty() && !fingersLeft && !mouse) return;

  // One pass serves all the hit tests of this frame's routing.
  LayOut();
  std::vector<int> seen;
  for (const Touch& t : touches) {
    seen.push_back(t.fingerId);
    ProcessTouch(t);
  }
  // A finger that vanished without ending releases without a click.
  for (const auto& [id, d] : pointers_) {
    if (id < 0 || std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    if (d->down) ReleasePointer(*d, nullptr, false);
    HandleEnterExit(*d, nullptr);
  }
  if (mouse) ProcessMouse();
}

// Drops all presses and hovers without sending Up, Click or Exit. The entries themselves stay,
// since handlers may hold pointers to them.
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
  // A held press counts even after the pointer has slid off the interface. One that began on empty
  // space falls through to the hit test.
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

bool EventSystem::Reaches(GameObject& target) const {
  if (!target.activeInHierarchy()) return false;
  auto* rt = target.GetComponent<RectTransform>();
  if (!rt) return false;
  LayOut();
  const Canvas* canvas = rt->canvas();
  // The centre comes in canvas pixels while hit tests take screen pixels: at a scale factor of 2,
  // (180, 320) becomes (360, 640).
  const glm::vec2 centre = rt->worldRect().center();
  GameObject* hit = HitObject(canvas ? canvas->CanvasToScreenPoint(centre) : centre);
  return hit && hit->transform().IsChildOf(target.transform());
}

bool EventSystem::Press(GameObject& target) {
  if (!target.activeInHierarchy()) return false;
  auto* rt = target.GetComponent<RectTransform>();
  if (!rt) return false;
  LayOut();
  const Canvas* canvas = rt->canvas();
  const glm::vec2 centre = rt->worldRect().center();
  const glm::vec2 point = canvas ? canvas->CanvasToScreenPoint(centre) : centre;

  // The separate pointer id leaves the state of a real finger or the mouse untouched.
  PointerEventData& d = Data(kScriptedPointerId);
  d.delta = {0.0f, 0.0f};
  d.position = point;
  GameObject* hit = HitObject(point);
  // The order is that of a quick tap: enter, down, up, click, exit. Whatever was hit receives
  // these events, even when it is not the target and the result is false.
  HandleEnterExit(d, hit);
  PressPointer(d, hit);
  ReleasePointer(d, hit, true);
  HandleEnterExit(d, nullptr);
  return hit && hit->transform().IsChildOf(target.transform());
}

}  // namespace brickfield
