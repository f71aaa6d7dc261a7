// The component lifecycle.
//
// A component's place in its lifecycle is one Component::Life state. Beside it stand two
// separate facts: `enabled_`, what SetEnabled last asked for, and Component::Starting,
// whether Start is queued or has run. Only the four functions below change the state
// (the teardown in ~Scene ends everything at once, without them).
//
//   Dormant --Wake--> Awake --Enable--> Enabled
//                       ^                  |
//                       +----Disable-------+
//   any state --Retire--> Destroyed
//
//   Wake     Dormant -> Awake: runs Awake.
//   Enable   Awake -> Enabled: runs OnEnable and queues Start. Only for an enabled
//            component whose object is still active once Awake has run (Awake may
//            deactivate it).
//            Both go through WakeAndEnable, and only on an active object outside a build
//            and the teardown: when a component is attached (OnComponentAttached), when a
//            build ends or an object becomes active (WakeObject), on SetEnabled(true)
//            (ComponentEnable).
//   Disable  Enabled -> Awake: runs OnDisable. On SetEnabled(false), deactivation
//            (UpdateActiveFlags), destruction (DestroyComponentNow, DestroyNow) and the
//            teardown (~Scene). The state changes before the call, so a disable reached
//            again from inside OnDisable does nothing.
//   Retire   -> Destroyed, after OnDestroy (which runs only if Awake did): stops the
//            routines, cancels the delayed calls, ends the lifetime (every Ref and
//            listener lets go) and takes the component out of the start queue, the
//            component list and the hook lists. Its memory goes right after.
//
// Start runs once, from RunPendingStarts at the head of the next frame (or at the end of
// a scene load), and only if the component is still active and enabled by then;
// otherwise its next Enable queues it again. FixedUpdate, Update and LateUpdate reach only
// started, active and enabled components whose type overrides them (hooked_).
//
// Within a build (a scene load, Instantiate) nothing wakes; when the outermost build ends,
// what it made wakes object by object, in the order it was made.
//
// Routines belong to the object's activity, not to the component's enabled flag.
// Disabling a component leaves its routines running, as its delayed calls keep firing, so
// a component can switch itself off and still finish what it started. Deactivating the
// object stops them: an inactive object must not change state behind the player's back,
// which is also why StartRoutine refuses one. Retire stops them before the memory goes. A
// routine stopped while it runs is destroyed once it is suspended (ResumeRoutine).

#include "platform/scene.h"

#include <algorithm>

#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/physics.h"

namespace brickfield {

Scene::Scene(Engine& engine, std::string name) : engine_(engine), name_(std::move(name)) {}

Scene::~Scene() {
  tearingDown_ = true;
  // Everything is still alive through both passes, so a component may unsubscribe
  // from another in OnDisable or OnDestroy.
  for (Component* c : components_)
    if (c) Disable(*c);
  for (Component* c : components_)
    if (c && c->life_state_ != Component::Life::Dormant) c->OnDestroy();
  for (auto& r : routines_)
    if (r.handle) r.handle.destroy();
  routines_.clear();
  invocations_.clear();
  // Not Retire: everything goes at once, so there are no lists to keep in order.
  for (Component* c : components_)
    if (c) {
      c->life_state_ = Component::Life::Destroyed;
      c->life_.End();
    }
  for (auto& [ptr, obj] : objects_) obj->life_.End();
  components_.clear();
  for (auto& list : hooked_) list.clear();
  typeCache_.clear();
  pendingStarts_.clear();
  byName_.clear();
  objects_.clear();
  roots_.clear();
  physics_.reset();
}

Time& Scene::time() const { return engine_.time(); }
Log& Scene::log() const { return engine_.log(); }
Random& Scene::random() const { return engine_.random(); }
LocalClock& Scene::clock() const { return engine_.clock(); }
PrefStore& Scene::prefs() const { return engine_.prefs(); }
SaveStore& Scene::saves() const { return engine_.saves(); }
AnalyticsSink& Scene::analytics() const { return engine_.analytics(); }
Assets& Scene::assets() const { return engine_.assets(); }
Input& Scene::input() const { return engine_.input(); }
AudioDevice& Scene::audio() const { return engine_.audio(); }
const Culture& Scene::culture() const { return engine_.culture(); }

Physics2D& Scene::physics() {
  if (!physics_) physics_ = std::make_unique<Physics2D>(*this);
  return *physics_;
}

// ---- objects

GameObject& Scene::CreateObject(std::string name, Transform* parent) {
  auto obj = std::make_unique<GameObject>(*this, std::move(name));
  GameObject& ref = *obj;
  objects_.emplace(&ref, std::move(obj));
  IndexName(ref);
  if (parent) {
    ref.transform_.parent_ = parent;
    parent->children_.push_back(&ref.transform_);
    ref.activeInHierarchy_ = parent->gameObject().activeInHierarchy();
  } else {
    roots_.push_back(&ref.transform_);
  }
  if (building_ > 0) builtObjects_.push_back(&ref);
  return ref;
}

void Scene::AddRoot(Transform& t) { roots_.push_back(&t); }
void Scene::RemoveRoot(Transform& t) { std::erase(roots_, &t); }

void Scene::Build(const std::function<void()>& build) {
  ++building_;
  build();
  if (--building_ > 0) return;
  auto built = std::move(builtObjects_);
  builtObjects_.clear();
  for (GameObject* o : built)
    if (objects_.count(o) && o->activeInHierarchy_) WakeObject(*o);
}

GameObject& Scene::Instantiate(const Prefab& prefab, glm::vec3 position, glm::quat rotation,
                               Transform* parent) {
  GameObject* root = nullptr;
  Build([&] {
    root = &prefab(*this);
    if (parent) root->transform().SetParent(parent, false);
    root->transform().SetPosition(position);
    root->transform().SetRotation(rotation);
  });
  return *root;
}

GameObject& Scene::Instantiate(const Prefab& prefab, Transform* parent) {
  GameObject* root = nullptr;
  Build([&] {
    root = &prefab(*this);
    if (parent) root->transform().SetParent(parent, false);
  });
  return *root;
}

GameObject* Scene::FindWithTag(std::string_view tag) const {
  std::vector<const Transform*> stack(roots_.rbegin(), roots_.rend());
  while (!stack.empty()) {
    const Transform* t = stack.back();
    stack.pop_back();
    GameObject& o = t->gameObject();
    if (!o.activeInHierarchy_) continue;
    if (o.tag_ == tag) return &o;
    for (auto it = t->children_.rbegin(); it != t->children_.rend(); ++it) stack.push_back(*it);
  }
  return nullptr;
}

GameObject* Scene::Find(std::string_view name) const {
  auto it = byName_.find(name);
  if (it == byName_.end()) return nullptr;
  GameObject* first = nullptr;
  for (GameObject* o : it->second)
    if (Reached(*o) && (!first || Before(o->transform_, first->transform_))) first = o;
  return first;
}

bool Scene::Reached(const GameObject& o) {
  for (const Transform* t = &o.transform_; t; t = t->parent_)
    if (!t->owner_->activeInHierarchy_) return false;
  return true;
}

bool Scene::Before(const Transform& a, const Transform& b) const {
  // Climb to the first common ancestor and compare the two branches beneath it there.
  std::vector<const Transform*> pathA, pathB;
  for (const Transform* t = &a; t; t = t->parent_) pathA.push_back(t);
  for (const Transform* t = &b; t; t = t->parent_) pathB.push_back(t);
  auto ia = pathA.rbegin(), ib = pathB.rbegin();
  const Transform* parent = nullptr;
  while (ia != pathA.rend() && ib != pathB.rend() && *ia == *ib) {
    parent = *ia;
    ++ia;
    ++ib;
  }
  if (ia == pathA.rend()) return ib != pathB.rend();  // a is b or an ancestor of b
  if (ib == pathB.rend()) return false;               // b is an ancestor of a
  const auto& siblings = parent ? parent->children_ : roots_;
  for (const Transform* t : siblings) {
    if (t == *ia) return true;
    if (t == *ib) return false;
  }
  return false;
}

void Scene::IndexName(GameObject& o) { byName_[o.name_].push_back(&o); }

void Scene::UnindexName(GameObject& o) {
  auto it = byName_.find(std::string_view(o.name_));
  if (it == byName_.end()) return;
  auto& list = it->second;
  if (auto at = std::find(list.begin(), list.end(), &o); at != list.end()) {
    *at = list.back();  // the walk decides the order, not this list
    list.pop_back();
  }
  if (list.empty()) byName_.erase(it);
}

void Scene::Rename(GameObject& o, std::string name) {
  UnindexName(o);
  o.name_ = std::move(name);
  IndexName(o);
}

// ---- lifecycle (the state machine is described at the top of this file)

void Scene::OnComponentAttached(Component& c, const void* typeKey, std::uint8_t hooks) {
  auto& casts = casts_[typeKey];
  if (!casts) casts = std::make_unique<Component::Casts>(Component::Casts{typeKey, {}});
  c.casts_ = casts.get();
  c.hooks_ = hooks;
  c.slot_ = components_.size();
  c.seq_ = ++attachSeq_;
  components_.push_back(&c);
  for (std::size_t list = 0; list < std::size(hooked_); ++list)
    if (hooks & (1u << list)) hooked_[list].push_back({&c, c.seq_});
  GameObject& o = c.gameObject();
  if (building_ > 0) {
    builtObjects_.push_back(&o);
    return;
  }
  if (!o.activeInHierarchy_ || tearingDown_) return;
  WakeAndEnable(c);
}

void Scene::WakeObject(GameObject& o) {
  // By index: Awake may add components to its own object.
  for (std::size_t i = 0; i < o.components_.size(); ++i) {
    Component* c = o.components_[i].get();
    if (c->destroyed()) continue;
    if (!o.activeInHierarchy_) return;
    WakeAndEnable(*c);
  }
}

void Scene::WakeAndEnable(Component& c) {
  if (c.life_state_ == Component::Life::Dormant) Wake(c);
  if (!c.gameObject().activeInHierarchy_) return;
  if (c.enabled_ && c.life_state_ == Component::Life::Awake) Enable(c);
}

void Scene::Wake(Component& c) {
  c.life_state_ = Component::Life::Awake;
  c.Awake();
}

void Scene::Enable(Component& c) {
  c.life_state_ = Component::Life::Enabled;
  c.OnEnable();
  if (c.starting_ != Component::Starting::No) return;
  c.starting_ = Component::Starting::Queued;
  pendingStarts_.push_back(&c);
}

void Scene::Disable(Component& c) {
  if (c.life_state_ != Component::Life::Enabled) return;
  c.life_state_ = Component::Life::Awake;
  c.OnDisable();
}

void Scene::Retire(Component& c) {
  StopRoutines(c);
  CancelInvokes(c, {}, true);
  c.life_state_ = Component::Life::Destroyed;
  c.life_.End();
  if (c.starting_ == Component::Starting::Queued) std::erase(pendingStarts_, &c);
  components_[c.slot_] = nullptr;
  for (std::size_t list = 0; list < std::size(hooked_); ++list) {
    if (!(c.hooks_ & (1u << list))) continue;
    auto& hooked = hooked_[list];
    auto it = std::lower_bound(hooked.begin(), hooked.end(), c.seq_,
                               [](const Hooked& h, std::uint64_t seq) { return h.seq < seq; });
    if (it != hooked.end() && it->component == &c) it->component = nullptr;
  }
  needsCompact_ = true;
}

void Scene::ComponentEnable(Component& c) {
  if (building_ > 0 || tearingDown_) return;
  if (!c.gameObject().activeInHierarchy_) return;
  WakeAndEnable(c);
}

void Scene::UpdateActiveFlags(GameObject& o, bool parentActive) {
  const bool now = parentActive && o.activeSelf_;
  if (now == o.activeInHierarchy_) return;
  o.activeInHierarchy_ = now;
  const bool quiet = building_ > 0 || tearingDown_;
  if (!quiet) {
    if (now) {
      WakeObject(o);
    } else {
      for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component* c = o.components_[i].get();
        Disable(*c);
        StopRoutines(*c);
      }
    }
  }
  // A callback above may have changed the flag again; children follow what holds now. The
  // children as they stand here, in a list kept per depth so that a page switch allocates
  // nothing (indexed: deeper levels may grow the outer list).
  const std::size_t depth = activeDepth_++;
  struct Leave {
    std::size_t& depth;
    ~Leave() { --depth; }
  } leave{activeDepth_};
  if (activeSnapshots_.size() <= depth) activeSnapshots_.emplace_back();
  activeSnapshots_[depth] = o.transform_.children_;
  for (std::size_t i = 0; i < activeSnapshots_[depth].size(); ++i)
    UpdateActiveFlags(activeSnapshots_[depth][i]->gameObject(), o.activeInHierarchy_);
}

void Scene::RunPendingStarts() {
  auto pending = std::move(pendingStarts_);
  pendingStarts_.clear();
  for (Component* c : pending) {
    if (c->destroyed()) continue;
    c->starting_ = Component::Starting::No;
    if (!c->isActiveAndEnabled()) continue;  // queued again by its next OnEnable
    c->starting_ = Component::Starting::Done;
    c->Start();
  }
}

template <std::size_t List, void (Component::*Call)()>
void Scene::RunHook() {
  // By index: a hook may attach components (they are not started before the next frame).
  const std::vector<Hooked>& hooked = hooked_[List];
  for (std::size_t i = 0; i < hooked.size(); ++i) {
    Component* c = hooked[i].component;
    if (c && c->started() && c->isActiveAndEnabled()) (c->*Call)();
  }
}

void Scene::Frame() {
  RunPendingStarts();

  Time& t = time();
  t.fixedAccumulator_ += t.deltaTime_;
  const double fixed = t.fixedDeltaTime_;
  // Frame times are rounded to float before they are summed, so frames that add up to a
  // whole number of steps can leave the sum a hair short of the last one; the slack lets
  // that step run in the frame it belongs to instead of the next. A nanosecond is far
  // below any frame time, so no step runs early by more than that rounding.
  while (t.fixedAccumulator_ + 1e-9 >= fixed) {
    t.fixedAccumulator_ -= fixed;
    t.fixedTime_ += fixed;
    t.inFixed_ = true;
    RunHook<0, &Component::FixedUpdate>();
    if (physics_) physics_->Step(static_cast<float>(fixed));
    t.inFixed_ = false;
  }

  RunHook<1, &Component::Update>();

  RunRoutines();
  RunInvokes();

  RunHook<2, &Component::LateUpdate>();

  FlushDestroyed();
  Compact();
}

// ---- delayed calls

void Scene::ScheduleInvoke(Component& owner, std::string_view name, float delay, float repeat,
                           std::function<void()> op) {
  if (owner.destroyed()) return;
  invocations_.push_back({&owner, owner.life_.Watch(), std::string(name),
                          time().time_ + static_cast<double>(delay), repeat, std::move(op),
                          ++invokeSeq_});
}

void Scene::CancelInvokes(const Component& owner, std::string_view name, bool all) {
  for (auto& inv : invocations_)
    if (inv.owner == &owner && (all || inv.name == name)) inv.cancelled = true;
}

bool Scene::IsInvoking(const Component& owner, std::string_view name) const {
  for (const auto& inv : invocations_)
    if (!inv.cancelled && inv.owner == &owner && inv.name == name && !inv.alive.expired())
      return true;
  return false;
}

void Scene::RunInvokes() {
  const double now = time().time_;
  std::vector<std::size_t> due;
  for (std::size_t i = 0; i < invocations_.size(); ++i) {
    const auto& inv = invocations_[i];
    if (!inv.cancelled && inv.due <= now) due.push_back(i);
  }
  std::sort(due.begin(), due.end(), [this](std::size_t a, std::size_t b) {
    const auto &x = invocations_[a], &y = invocations_[b];
    return x.due != y.due ? x.due < y.due : x.seq < y.seq;
  });
  std::vector<std::uint64_t> seqs;
  seqs.reserve(due.size());
  for (std::size_t i : due) seqs.push_back(invocations_[i].seq);
  for (std::uint64_t seq : seqs) {
    // Look the entry up again: an earlier call may have scheduled or cancelled some.
    auto it = std::find_if(invocations_.begin(), invocations_.end(),
                           [seq](const Invocation& v) { return v.seq == seq; });
    if (it == invocations_.end() || it->cancelled) continue;
    if (it->alive.expired()) {
      it->cancelled = true;
      continue;
    }
    auto op = it->op;
    if (it->repeat > 0)
      it->due += it->repeat;
    else
      it->cancelled = true;
    op();
  }
  std::erase_if(invocations_, [](const Invocation& v) { return v.cancelled; });
}

// ---- routines

void NextFrame::await_suspend(Routine::Handle h) const noexcept {
  auto& p = h.promise();
  p.wait = Routine::promise_type::Wait::Frame;
  p.suspendedFrame = p.time ? p.time->frameCount() : 0;
}

void WaitSeconds::await_suspend(Routine::Handle h) const noexcept {
  auto& p = h.promise();
  p.wait = Routine::promise_type::Wait::Seconds;
  p.suspendedFrame = p.time ? p.time->frameCount() : 0;
  p.resumeAt = (p.time ? p.time->timeAsDouble() : 0.0) + static_cast<double>(seconds);
}

void WaitUntil::await_suspend(Routine::Handle h) const {
  auto& p = h.promise();
  p.wait = Routine::promise_type::Wait::Until;
  p.suspendedFrame = p.time ? p.time->frameCount() : 0;
  p.until = predicate;
}

RoutineHandle Scene::StartRoutine(Component& owner, Routine routine) {
  Routine::Handle h = routine.Release();
  if (!h) return {};
  if (owner.destroyed() || !owner.gameObject().activeInHierarchy_) {
    log().Error("Routine couldn't be started because the object " + owner.name() + " is inactive");
    h.destroy();
    return {};
  }
  h.promise().time = &time();
  const std::uint64_t id = ++routineSeq_;
  routines_.push_back({&owner, owner.life_.Watch(), h, id});
  ResumeRoutine(routines_.size() - 1);
  return {id};
}

void Scene::ResumeRoutine(std::size_t index) {
  Routine::Handle h = routines_[index].handle;
  const std::uint64_t id = routines_[index].id;
  running_.push_back(id);
  h.resume();
  running_.pop_back();
  // The routine may have started others (the vector may have moved) or stopped itself.
  for (auto& r : routines_) {
    if (r.id != id) continue;
    if (r.handle && h.done()) {
      r.handle.destroy();
      r.handle = {};
    } else if (!r.handle) {
      h.destroy();  // stopped while it ran: destroyed now that it is suspended
    }
    return;
  }
}

bool Scene::IsRunning(std::uint64_t id) const {
  return std::find(running_.begin(), running_.end(), id) != running_.end();
}

void Scene::StopRoutine(const Component& owner, RoutineHandle handle) {
  for (auto& r : routines_)
    if (r.owner == &owner && r.id == handle.id && r.handle) {
      if (!IsRunning(r.id)) r.handle.destroy();
      r.handle = {};
    }
}

void Scene::StopRoutines(const Component& owner) {
  for (auto& r : routines_)
    if (r.owner == &owner && r.handle) {
      if (!IsRunning(r.id)) r.handle.destroy();
      r.handle = {};
    }
}

void Scene::RunRoutines() {
  const std::int64_t frame = time().frameCount();
  const double now = time().timeAsDouble();
  using Wait = Routine::promise_type::Wait;
  for (std::size_t i = 0; i < routines_.size(); ++i) {
    auto& r = routines_[i];
    if (!r.handle) continue;
    if (r.alive.expired()) {
      r.handle.destroy();
      r.handle = {};
      continue;
    }
    auto& p = r.handle.promise();
    if (frame <= p.suspendedFrame) continue;
    bool ready = true;
    if (p.wait == Wait::Seconds) ready = now >= p.resumeAt;
    if (p.wait == Wait::Until) ready = !p.until || p.until();
    if (!ready) continue;
    ResumeRoutine(i);
  }
  std::erase_if(routines_, [](const RunningRoutine& r) { return !r.handle; });
}

// ---- destruction

void Scene::Destroy(GameObject& object) {
  if (object.destroyRequested_) return;
  std::vector<GameObject*> subtree;
  CollectSubtree(object, subtree);
  for (GameObject* o : subtree) o->destroyRequested_ = true;
  destroyQueue_.push_back(&object);
}

void Scene::Destroy(Component& component) {
  if (component.destroyed()) return;
  destroyComponentQueue_.push_back(&component);
}

void Scene::CollectSubtree(GameObject& o, std::vector<GameObject*>& out) {
  out.push_back(&o);
  for (Transform* ch : o.transform_.children_) CollectSubtree(ch->gameObject(), out);
}

void Scene::FlushDestroyed() {
  while (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) {
    auto comps = std::move(destroyComponentQueue_);
    destroyComponentQueue_.clear();
    for (Component* c : comps) {
      // The component may have gone with its object earlier in this flush.
      bool exists = false;
      for (Component* live : components_)
        if (live == c) exists = true;
      if (exists && !c->destroyed()) DestroyComponentNow(*c);
    }
    auto objs = std::move(destroyQueue_);
    destroyQueue_.clear();
    for (GameObject* o : objs)
      if (objects_.count(o)) DestroyNow(*o);
  }
}

void Scene::DestroyComponentNow(Component& c) {
  Disable(c);
  if (c.life_state_ != Component::Life::Dormant) c.OnDestroy();
  Retire(c);
  DropFromTypeCache({&c});
  auto& list = c.gameObject().components_;
  std::erase_if(list, [&](const std::unique_ptr<Component>& p) { return p.get() == &c; });
}

void Scene::DestroyNow(GameObject& root) {
  std::vector<GameObject*> subtree;
  CollectSubtree(root, subtree);
  for (GameObject* o : subtree)
    if (o->activeInHierarchy_)
      for (std::size_t i = 0; i < o->components_.size(); ++i) Disable(*o->components_[i]);
  for (GameObject* o : subtree)
    for (std::size_t i = 0; i < o->components_.size(); ++i) {
      Component* c = o->components_[i].get();
      if (c->life_state_ != Component::Life::Dormant && !c->destroyed()) c->OnDestroy();
    }
  // OnDestroy may have added children; take the subtree again.
  subtree.clear();
  CollectSubtree(root, subtree);
  std::vector<Component*> gone;
  for (GameObject* o : subtree) {
    for (auto& up : o->components_) {
      gone.push_back(up.get());
      Retire(*up);
    }
    o->life_.End();
    std::erase(destroyQueue_, o);
  }
  DropFromTypeCache(gone);
  if (root.transform_.parent_)
    root.transform_.Detach();
  else
    RemoveRoot(root.transform_);
  for (auto it = subtree.rbegin(); it != subtree.rend(); ++it) {
    UnindexName(**it);
    objects_.erase(*it);
  }
}

// ---- type queries

const std::vector<Scene::TypeMatch>& Scene::ComponentsCastableTo(const void* query,
                                                                 CastFn cast) const {
  TypeCache& entry = typeCache_.try_emplace(query, TypeCache{cast}).first->second;
  if (entry.seen == attachSeq_) return entry.matches;
  // What is new sits at the end of the list, after the last component already seen.
  std::size_t from = components_.size();
  for (; from > 0; --from) {
    const Component* c = components_[from - 1];
    if (c && c->seq_ <= entry.seen) break;
  }
  for (std::size_t i = from; i < components_.size(); ++i)
    if (Component* c = components_[i])
      if (void* t = entry.cast(c)) entry.matches.push_back({c, t});
  entry.seen = attachSeq_;
  return entry.matches;
}

void Scene::DropFromTypeCache(const std::vector<Component*>& gone) {
  // Past a handful, one pass over each list beats a cast and a search per component.
  constexpr std::size_t kSweepAbove = 16;
  for (auto& [type, entry] : typeCache_) {
    auto& m = entry.matches;
    if (gone.size() > kSweepAbove) {
      std::erase_if(m, [](const TypeMatch& x) { return x.component->destroyed(); });
      continue;
    }
    for (Component* c : gone) {
      if (!entry.cast(c)) continue;
      // Slots rise along the list (compaction keeps the order), and every listed
      // component is still alive, so its slot can be read.
      auto it = std::lower_bound(
          m.begin(), m.end(), c->slot_,
          [](const TypeMatch& x, std::size_t slot) { return x.component->slot_ < slot; });
      if (it != m.end() && it->component == c) m.erase(it);
    }
  }
}

void Scene::Compact() {
  if (!needsCompact_) return;
  needsCompact_ = false;
  std::size_t w = 0;
  for (std::size_t r = 0; r < components_.size(); ++r) {
    if (!components_[r]) continue;
    components_[w] = components_[r];
    components_[w]->slot_ = w;
    ++w;
  }
  components_.resize(w);
  for (auto& hooked : hooked_) std::erase_if(hooked, [](const Hooked& h) { return !h.component; });
}

}  // namespace brickfield
