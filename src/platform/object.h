#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/events.h"
#include "platform/routine.h"

namespace brickfield {

class Scene;
class GameObject;
class Component;
class Collider2D;
struct Collision2D;
struct PointerEventData;

/// Position, rotation and scale relative to the parent; world values are derived.
class Transform {
 public:
  explicit Transform(GameObject& owner) : owner_(&owner) {}
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  GameObject& gameObject() const { return *owner_; }
  /// The owning object's lifetime, so a Ref<Transform> knows when the object is gone.
  const Lifetime& lifetime() const;

  glm::vec3 localPosition() const { return localPosition_; }
  glm::quat localRotation() const { return localRotation_; }
  glm::vec3 localScale() const { return localScale_; }
  void SetLocalPosition(glm::vec3 p);
  void SetLocalRotation(glm::quat q);
  void SetLocalScale(glm::vec3 s);

  /// Inline for roots, which most moving objects are (balls are read every step).
  glm::vec3 position() const { return parent_ ? ParentedPosition() : localPosition_; }
  glm::quat rotation() const;
  glm::vec3 lossyScale() const;
  void SetPosition(glm::vec3 p);
  void SetRotation(glm::quat q);
  /// Euler angles in degrees (x, y, z), as the rotation's world orientation.
  glm::vec3 eulerAngles() const;
  void SetEulerAngles(glm::vec3 degrees);
  glm::vec3 localEulerAngles() const;
  void SetLocalEulerAngles(glm::vec3 degrees);

  glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }
  glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
  glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
  /// Turns the object so that its up axis points along `direction` (shortest arc).
  void SetUp(glm::vec3 direction);
  void SetRight(glm::vec3 direction);

  void Translate(glm::vec3 delta) { SetPosition(position() + delta); }
  /// Rotates by Euler angles in degrees, about the local axes.
  void Rotate(glm::vec3 degrees);

  glm::mat4 localToWorldMatrix() const;
  glm::vec3 TransformPoint(glm::vec3 p) const;
  glm::vec3 InverseTransformPoint(glm::vec3 p) const;
  glm::vec3 TransformDirection(glm::vec3 d) const { return rotation() * d; }
  glm::vec3 InverseTransformDirection(glm::vec3 d) const { return glm::inverse(rotation()) * d; }

  Transform* parent() const { return parent_; }
  /// Reparents; with worldPositionStays the world pose is kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  const std::vector<Transform*>& children() const { return children_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int i) const { return children_.at(static_cast<std::size_t>(i)); }
  int GetSiblingIndex() const;
  void SetAsLastSibling();
  void SetAsFirstSibling();
  bool IsChildOf(const Transform& other) const;
  Transform* Find(std::string_view childName) const;

  /// Changes whenever code sets this transform's own pose or parent.
  std::uint64_t version() const { return version_; }

 private:
  friend class Scene;
  void Detach();
  glm::vec3 ParentedPosition() const;

  GameObject* owner_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  glm::vec3 localPosition_{0.0f};
  glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale_{1.0f};
  std::uint64_t version_ = 0;
};

/// The base of everything attached to a GameObject. Lifecycle hooks follow a fixed order:
/// Awake and OnEnable when the object becomes active (at once, or after a scene or template
/// is built), Start before the first FixedUpdate or Update, OnDisable when disabled or
/// deactivated, OnDestroy at the end of the frame in which Destroy was called.
class Component {
 public:
  Component() = default;
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;
  virtual ~Component() = default;

  GameObject& gameObject() const { return *object_; }
  Transform& transform() const;
  Scene& scene() const;
  const std::string& name() const;

  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  /// Read every frame for every hooked component, so it is kept inline.
  bool isActiveAndEnabled() const;
  const Lifetime& lifetime() const { return life_; }

  /// dynamic_cast<T*>(this), learnt once per component type and queried type: lookups by
  /// type run on every press and every frame.
  template <class T>
  T* As();
  template <class T>
  const T* As() const {
    return const_cast<Component*>(this)->As<T>();
  }

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  template <class T>
  T* GetComponentInParent() const;

  /// Schedules `op` under `name` on the game clock. It still fires while the component is
  /// disabled; destroying the component cancels it.
  void Invoke(std::string_view name, float seconds, std::function<void()> op);
  void InvokeRepeating(std::string_view name, float seconds, float repeatRate,
                       std::function<void()> op);
  void CancelInvoke(std::string_view name);
  void CancelInvoke();
  bool IsInvoking(std::string_view name) const;

  /// Runs the routine at once up to its first wait. Routines stop when the object is
  /// deactivated or destroyed, or by StopRoutine.
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(RoutineHandle handle);
  void StopAllRoutines();

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnCollisionEnter2D(const Collision2D&) {}
  virtual void OnCollisionExit2D(const Collision2D&) {}
  virtual void OnTriggerEnter2D(Collider2D&) {}
  virtual void OnTriggerExit2D(Collider2D&) {}

  /// The contact callbacks a component type overrides: the physics calls only those.
  enum ContactHook : std::uint8_t {
    kCollisionEnter = 8,
    kCollisionExit = 16,
    kTriggerEnter = 32,
    kTriggerExit = 64,
  };
  bool overrides(ContactHook hook) const { return (hooks_ & hook) != 0; }
  virtual void OnPointerDown(const PointerEventData&) {}
  virtual void OnPointerUp(const PointerEventData&) {}
  virtual void OnPointerEnter(const PointerEventData&) {}
  virtual void OnPointerExit(const PointerEventData&) {}
  virtual void OnPointerClick(const PointerEventData&) {}
  virtual void OnDrag(const PointerEventData&) {}

 private:
  friend class Scene;
  friend class GameObject;

  /// Where the component stands between Awake, OnEnable, OnDisable and OnDestroy; the
  /// transitions are listed at the top of scene.cpp.
  enum class Life : std::uint8_t {
    Dormant,    // attached, Awake not run yet
    Awake,      // Awake ran; OnEnable not in effect
    Enabled,    // OnEnable ran without a matching OnDisable
    Destroyed,  // taken out of the scene; the memory goes within the same flush
  };
  enum class Starting : std::uint8_t { No, Queued, Done };
  /// The per-frame hooks a component type overrides; the scene calls only those. The bits
  /// above them are the ContactHooks.
  enum Hook : std::uint8_t { kFixedUpdate = 1, kUpdate = 2, kLateUpdate = 4 };

  bool destroyed() const { return life_state_ == Life::Destroyed; }
  bool started() const { return starting_ == Starting::Done; }

  /// What one component type casts to, learnt from dynamic_cast once per queried type.
  struct Casts {
    static constexpr std::ptrdiff_t kNone = PTRDIFF_MIN;
    static constexpr std::ptrdiff_t kUnknown = PTRDIFF_MAX;
    const void* key;  // detail::TypeKey of the type itself
    /// By detail::CastQuery of the queried type: the offset, kNone or kUnknown.
    std::vector<std::ptrdiff_t> offsets;
  };
  template <class U>
  U* LearnCast();

  GameObject* object_ = nullptr;
  Casts* casts_ = nullptr;  // shared by the scene's components of the same type
  bool enabled_ = true;
  Life life_state_ = Life::Dormant;
  Starting starting_ = Starting::No;
  std::uint8_t hooks_ = 0;  // Hook and ContactHook bits
  std::size_t slot_ = 0;    // index in the scene's component list
  std::uint64_t seq_ = 0;   // attach number in the scene, rising with slot_
  Lifetime life_;
};

namespace detail {
/// One address per type, cheaper to compare than type_info.
template <class T>
struct TypeKey {
  static constexpr char key = 0;
};

std::size_t NextCastQuery();
/// A small number per queried type, so that a cast memo is an index rather than a search.
template <class T>
std::size_t CastQuery() {
  static const std::size_t query = NextCastQuery();
  return query;
}

// A hook counts as overridden unless naming it on T finds the base's own, public member:
// a private or protected override cannot be named here, and is counted (safely) as one.
template <class T>
concept KeepsFixedUpdate = requires {
  requires std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>;
};
template <class T>
concept KeepsUpdate = requires {
  requires std::is_same_v<decltype(&T::Update), void (Component::*)()>;
};
template <class T>
concept KeepsLateUpdate = requires {
  requires std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
};
template <class T>
concept KeepsCollisionEnter = requires {
  requires std::is_same_v<decltype(&T::OnCollisionEnter2D),
                          void (Component::*)(const Collision2D&)>;
};
template <class T>
concept KeepsCollisionExit = requires {
  requires std::is_same_v<decltype(&T::OnCollisionExit2D), void (Component::*)(const Collision2D&)>;
};
template <class T>
concept KeepsTriggerEnter = requires {
  requires std::is_same_v<decltype(&T::OnTriggerEnter2D), void (Component::*)(Collider2D&)>;
};
template <class T>
concept KeepsTriggerExit = requires {
  requires std::is_same_v<decltype(&T::OnTriggerExit2D), void (Component::*)(Collider2D&)>;
};
}  // namespace detail

/// A node of the scene: name, tag, layer, active flag, transform and components in order.
class GameObject {
 public:
  GameObject(Scene& scene, std::string name);
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  const std::string& name() const { return name_; }
  void SetName(std::string name);
  const std::string& tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return tag_ == tag; }
  int layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInHierarchy_; }
  void SetActive(bool on);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  Scene& scene() const { return *scene_; }
  const Lifetime& lifetime() const { return life_; }
  /// True once Destroy was called; the object still exists until the end of the frame.
  bool destroyRequested() const { return destroyRequested_; }

  /// Adds a component. Outside a build, Awake and OnEnable run at once on an active object.
  template <class T, class... A>
  T& AddComponent(A&&... args) {
    auto c = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *c;
    std::uint8_t hooks = 0;
    if constexpr (!detail::KeepsFixedUpdate<T>) hooks |= Component::kFixedUpdate;
    if constexpr (!detail::KeepsUpdate<T>) hooks |= Component::kUpdate;
    if constexpr (!detail::KeepsLateUpdate<T>) hooks |= Component::kLateUpdate;
    if constexpr (!detail::KeepsCollisionEnter<T>) hooks |= Component::kCollisionEnter;
    if constexpr (!detail::KeepsCollisionExit<T>) hooks |= Component::kCollisionExit;
    if constexpr (!detail::KeepsTriggerEnter<T>) hooks |= Component::kTriggerEnter;
    if constexpr (!detail::KeepsTriggerExit<T>) hooks |= Component::kTriggerExit;
    Attach(std::move(c), &detail::TypeKey<T>::key, hooks);
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    for (const auto& c : components_)
      if (!c->destroyed())
        if (T* t = c->template As<T>()) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (!c->destroyed())
        if (T* t = c->template As<T>()) out.push_back(t);
    return out;
  }
  /// Depth first, this object first; inactive objects only when asked.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (Transform* ch : transform_.children())
      if (T* t = ch->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, includeInactive);
    return out;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
      if (T* c = t->gameObject().GetComponent<T>()) return c;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class Scene;
  friend class Transform;
  friend class Component;

  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (const auto& c : components_)
      if (!c->destroyed())
        if (T* t = c->template As<T>()) out.push_back(t);
    for (Transform* ch : transform_.children())
      ch->gameObject().CollectInChildren<T>(out, includeInactive);
  }
  void Attach(std::unique_ptr<Component> c, const void* typeKey, std::uint8_t hooks);

  Scene* scene_;
  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = true;
  bool destroyRequested_ = false;
  Transform transform_;
  std::vector<std::unique_ptr<Component>> components_;
  Lifetime life_;
};

inline const Lifetime& Transform::lifetime() const { return owner_->lifetime(); }

// Inline: the physics and the game's movers reach their object's transform every step.
inline Transform& Component::transform() const { return object_->transform(); }
inline Scene& Component::scene() const { return object_->scene(); }
inline const std::string& Component::name() const { return object_->name(); }

inline bool Component::isActiveAndEnabled() const {
  return enabled_ && !destroyed() && object_->activeInHierarchy();
}

// Inlined: interface walks ask it of every component they pass.
template <class T>
[[gnu::always_inline]] inline T* Component::As() {
  using U = std::remove_cv_t<T>;
  if (!casts_) return dynamic_cast<U*>(this);  // not added to an object yet
  if constexpr (std::is_base_of_v<Component, U>)
    if (casts_->key == &detail::TypeKey<U>::key) return static_cast<U*>(this);
  // The offset is the same for every object of one most-derived type.
  const std::size_t query = detail::CastQuery<U>();
  if (query < casts_->offsets.size()) {
    const std::ptrdiff_t offset = casts_->offsets[query];
    if (offset == Casts::kNone) return nullptr;
    if (offset != Casts::kUnknown)
      return reinterpret_cast<U*>(reinterpret_cast<char*>(this) + offset);
  }
  return LearnCast<U>();
}

template <class U>
[[gnu::noinline]] U* Component::LearnCast() {
  U* t = dynamic_cast<U*>(this);
  const std::size_t query = detail::CastQuery<U>();
  if (query >= casts_->offsets.size()) casts_->offsets.resize(query + 1, Casts::kUnknown);
  casts_->offsets[query] =
      t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(this) : Casts::kNone;
  return t;
}

template <class T>
T* Component::GetComponent() const {
  return object_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
  return object_->GetComponentInChildren<T>(includeInactive);
}
template <class T>
std::vector<T*> Component::GetComponentsInChildren(bool includeInactive) const {
  return object_->GetComponentsInChildren<T>(includeInactive);
}
template <class T>
T* Component::GetComponentInParent() const {
  return object_->GetComponentInParent<T>();
}

/// A weak handle to an object or component that may be destroyed first: it says
/// whether its target still exists and never dangles.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* target) : target_(target) {  // NOLINT: implicit by design, like a pointer
    if (target) watch_ = target->lifetime().Watch();
  }
  Ref(T& target) : Ref(&target) {}  // NOLINT
  bool alive() const { return target_ && !watch_.expired(); }
  T* get() const { return alive() ? target_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return alive(); }
  void reset() {
    target_ = nullptr;
    watch_.reset();
  }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }

 private:
  T* target_ = nullptr;
  std::weak_ptr<void> watch_;
};

}  // namespace brickfield
