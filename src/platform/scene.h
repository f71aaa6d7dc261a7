#pragma once

#include <cstdint>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/object.h"

namespace brickfield {

class Engine;
class Time;
class Log;
class Random;
class LocalClock;
class PrefStore;
class SaveStore;
class AnalyticsSink;
class Assets;
class Input;
class AudioDevice;
class Physics2D;
struct Culture;

class Scene;
/// A template: a builder that makes an object hierarchy and returns its root.
using Prefab = std::function<GameObject&(Scene&)>;
/// A scene is a builder too: it makes every root object of the scene.
using SceneBuilder = std::function<void(Scene&)>;

/// The objects of one loaded scene, their lifecycle, delayed calls, routines and physics.
class Scene {
 public:
  Scene(Engine& engine, std::string name);
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  /// Disables and destroys every object (OnDisable on all, then OnDestroy on all).
  ~Scene();

  const std::string& name() const { return name_; }
  Engine& engine() const { return engine_; }
  Time& time() const;
  Log& log() const;
  Random& random() const;
  LocalClock& clock() const;
  PrefStore& prefs() const;
  SaveStore& saves() const;
  AnalyticsSink& analytics() const;
  Assets& assets() const;
  Input& input() const;
  AudioDevice& audio() const;
  const Culture& culture() const;
  /// The scene's physics world, made on first use.
  Physics2D& physics();
  bool hasPhysics() const { return physics_ != nullptr; }

  /// Makes an empty object. Outside a build its components wake as they are added.
  GameObject& CreateObject(std::string name, Transform* parent = nullptr);
  /// Builds a template; if the result is active, Awake then OnEnable run for each
  /// component at once (object by object, in hierarchy order).
  GameObject& Instantiate(const Prefab& prefab, glm::vec3 position, glm::quat rotation,
                          Transform* parent = nullptr);
  GameObject& Instantiate(const Prefab& prefab, Transform* parent = nullptr);
  /// Runs `build` with lifecycle calls held back, then wakes what it made.
  void Build(const std::function<void()>& build);
  bool building() const { return building_ > 0; }

  /// Marks the object and its descendants; they are destroyed at the end of the frame.
  void Destroy(GameObject& object);
  /// Destroys one component at the end of the frame.
  void Destroy(Component& component);

  /// The first component of type T on an active object, in creation order.
  template <class T>
  T* FindObjectOfType() const {
    for (const TypeMatch& m : ComponentsCastableTo(QueryKey<T>(), &CastTo<T>))
      if (!m.component->destroyed() && m.component->gameObject().activeInHierarchy())
        return static_cast<T*>(m.cast);
    return nullptr;
  }
  template <class T>
  std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
    std::vector<T*> out;
    for (const TypeMatch& m : ComponentsCastableTo(QueryKey<T>(), &CastTo<T>))
      if (!m.component->destroyed() &&
          (includeInactive || m.component->gameObject().activeInHierarchy()))
        out.push_back(static_cast<T*>(m.cast));
    return out;
  }
  /// The first active object with the tag, in hierarchy order (depth first, roots in order).
  GameObject* FindWithTag(std::string_view tag) const;
  /// The first active object by name, in the same order.
  GameObject* Find(std::string_view name) const;
  const std::vector<Transform*>& roots() const { return roots_; }
  std::size_t objectCount() const { return objects_.size(); }

  /// One frame after the engine advanced the clock: steps 1 to 6 of the frame loop.
  void Frame();
  /// Runs every pending Start (step 1; also at the end of a scene load).
  void RunPendingStarts();

  // Used by Component and GameObject.
  void ScheduleInvoke(Component& owner, std::string_view name, float delay, float repeat,
                      std::function<void()> op);
  void CancelInvokes(const Component& owner, std::string_view name, bool all);
  bool IsInvoking(const Component& owner, std::string_view name) const;
  RoutineHandle StartRoutine(Component& owner, Routine routine);
  void StopRoutine(const Component& owner, RoutineHandle handle);
  void StopRoutines(const Component& owner);

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;

  struct Invocation {
    Component* owner;
    std::weak_ptr<void> alive;
    std::string name;
    double due;
    float repeat;  // <= 0: once
    std::function<void()> op;
    std::uint64_t seq;
    bool cancelled = false;
  };
  struct RunningRoutine {
    Component* owner;
    std::weak_ptr<void> alive;
    Routine::Handle handle;
    std::uint64_t id;
  };

  /// A component of the scene and what it casts to for one queried type.
  struct TypeMatch {
    Component* component;
    void* cast;
  };
  using CastFn = void* (*)(Component*);
  template <class T>
  static const void* QueryKey() {
    return &detail::TypeKey<std::remove_cv_t<T>>::key;
  }
  template <class T>
  static void* CastTo(Component* c) {
    return const_cast<std::remove_cv_t<T>*>(c->template As<T>());
  }
  /// Every live component that `cast` accepts, in creation order; the list stays valid
  /// until the scene's component list next changes.
  const std::vector<TypeMatch>& ComponentsCastableTo(const void* query, CastFn cast) const;
  /// Takes components that were just marked destroyed, and are still in memory, out of the
  /// cached query results.
  void DropFromTypeCache(const std::vector<Component*>& gone);

  // The lifecycle's transitions (see the note at the top of scene.cpp).
  void OnComponentAttached(Component& c, const void* typeKey, std::uint8_t hooks);
  void WakeObject(GameObject& o);
  void WakeAndEnable(Component& c);
  void Wake(Component& c);
  void Enable(Component& c);
  void Disable(Component& c);
  void Retire(Component& c);
  void ComponentEnable(Component& c);
  void UpdateActiveFlags(GameObject& o, bool parentActive);
  template <std::size_t List, void (Component::*Call)()>
  void RunHook();
  void RunInvokes();
  void RunRoutines();
  void ResumeRoutine(std::size_t index);
  bool IsRunning(std::uint64_t id) const;
  void FlushDestroyed();
  void DestroyNow(GameObject& o);
  void DestroyComponentNow(Component& c);
  void CollectSubtree(GameObject& o, std::vector<GameObject*>& out);
  void Compact();
  void AddRoot(Transform& t);
  void RemoveRoot(Transform& t);
  void Rename(GameObject& o, std::string name);
  void IndexName(GameObject& o);
  void UnindexName(GameObject& o);
  /// True when the hierarchy walk reaches `o`: it and every ancestor are active.
  static bool Reached(const GameObject& o);
  /// Whether the hierarchy walk (depth first, roots in order) meets `a` before `b`.
  bool Before(const Transform& a, const Transform& b) const;

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  Engine& engine_;
  std::string name_;
  // UpdateActiveFlags's copies of the children, one per depth of the walk.
  std::vector<std::vector<Transform*>> activeSnapshots_;
  std::size_t activeDepth_ = 0;
  int building_ = 0;
  bool tearingDown_ = false;
  std::vector<GameObject*> builtObjects_;
  // Declared before the objects: components point into it until they are gone.
  std::unordered_map<const void*, std::unique_ptr<Component::Casts>> casts_;
  std::unordered_map<const GameObject*, std::unique_ptr<GameObject>> objects_;
  // Objects by name, so that Find looks only at the objects that carry the name.
  std::unordered_map<std::string, std::vector<GameObject*>, NameHash, std::equal_to<>> byName_;
  std::vector<Transform*> roots_;
  std::vector<Component*> components_;  // creation order; null slots compacted at frame end
  std::uint64_t attachSeq_ = 0;         // components attached so far; see Component::seq_
  // Per frame hook, the components whose type overrides it, in creation order: most
  // components override none, and calling an empty virtual on each was most of a frame.
  struct Hooked {
    Component* component;  // null once destroyed, until compaction
    std::uint64_t seq;
  };
  std::vector<Hooked> hooked_[3];  // FixedUpdate, Update, LateUpdate
  struct TypeCache {
    CastFn cast;
    std::uint64_t seen = 0;  // components up to this attach number are in `matches`
    std::vector<TypeMatch> matches;
  };
  // Only the first query of a type walks the whole list: later ones cast just what was
  // attached since, and removals are taken out as they happen, before the memory goes.
  mutable std::unordered_map<const void*, TypeCache> typeCache_;
  bool needsCompact_ = false;
  std::vector<Component*> pendingStarts_;
  std::vector<Invocation> invocations_;
  std::uint64_t invokeSeq_ = 0;
  std::vector<RunningRoutine> routines_;
  std::uint64_t routineSeq_ = 0;
  std::vector<std::uint64_t> running_;  // routines inside resume(), innermost last
  std::vector<GameObject*> destroyQueue_;
  std::vector<Component*> destroyComponentQueue_;
  std::unique_ptr<Physics2D> physics_;
};

}  // namespace brickfield
