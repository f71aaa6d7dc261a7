/*
 * Keeps the transform tree and passes the work of components and game objects on to their Scene.
 * Transforms store local values only: world values are computed on demand by walking up the
 * parents, and world setters convert back to local ones. Reparenting keeps the child lists, the
 * scene's roots and the active flags in step.
 */
#include "platform/object.h"

#include <algorithm>
#include <atomic>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/quaternion.hpp>

#include "platform/scene.h"

namespace brickfield {

// Each call gets a different number, even across threads. Relaxed order is enough because the
// number guards no other data.
std::size_t detail::NextCastQuery() {
  static std::atomic<std::size_t> next{0};
  return next.fetch_add(1, std::memory_order_relaxed);
}

// ---- Transform

void Transform::SetLocalPosition(glm::vec3 p) {
  // The version rises even when the value is the same. Only this transform's version changes, not
  // its children's.
  localPosition_ = p;
  ++version_;
}
void Transform::SetLocalRotation(glm::quat q) {
  localRotation_ = q;
  ++version_;
}
void Transform::SetLocalScale(glm::vec3 s) {
  localScale_ = s;
  ++version_;
}

glm::mat4 Transform::localToWorldMatrix() const {
  // Read from right to left: scale, rotate, then move. With scale 2 and position (5, 0, 0), the
  // point (1, 0, 0) lands at (7, 0, 0).
  glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_) * glm::toMat4(localRotation_) *
                glm::scale(glm::mat4(1.0f), localScale_);
  return parent_ ? parent_->localToWorldMatrix() * m : m;
}

// Needs a parent, as it is followed without a check.
glm::vec3 Transform::ParentedPosition() const {
  return glm::vec3(parent_->localToWorldMatrix() * glm::vec4(localPosition_, 1.0f));
}

glm::quat Transform::rotation() const {
  return parent_ ? parent_->rotation() * localRotation_ : localRotation_;
}

// Multiplies axis by axis and ignores rotations, so a turned child of an unevenly scaled parent
// gets only an approximate world scale.
glm::vec3 Transform::lossyScale() const {
  return parent_ ? parent_->lossyScale() * localScale_ : localScale_;
}

void Transform::SetPosition(glm::vec3 p) {
  if (!parent_) {
    SetLocalPosition(p);
    return;
  }
  SetLocalPosition(glm::vec3(glm::inverse(parent_->localToWorldMatrix()) * glm::vec4(p, 1.0f)));
}

void Transform::SetRotation(glm::quat q) {
  // The world rotation is parent * local, so the parent's part is undone on the left: for 90
  // degrees about z under a parent at 30, the local turn is 60.
  SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

glm::vec3 Transform::eulerAngles() const { return glm::degrees(glm::eulerAngles(rotation())); }
void Transform::SetEulerAngles(glm::vec3 d) { SetRotation(glm::quat(glm::radians(d))); }
glm::vec3 Transform::localEulerAngles() const {
  return glm::degrees(glm::eulerAngles(localRotation_));
}
void Transform::SetLocalEulerAngles(glm::vec3 d) { SetLocalRotation(glm::quat(glm::radians(d))); }

void Transform::SetUp(glm::vec3 direction) {
  // A direction this short cannot be normalized reliably, so the rotation stays as it is.
  if (glm::length(direction) < 1e-12f) return;
  // Takes the shortest turn from the y axis and replaces the whole rotation, so an earlier spin
  // about that axis is lost.
  SetRotation(glm::rotation(glm::vec3(0, 1, 0), glm::normalize(direction)));
}

void Transform::SetRight(glm::vec3 direction) {
  if (glm::length(direction) < 1e-12f) return;
  SetRotation(glm::rotation(glm::vec3(1, 0, 0), glm::normalize(direction)));
}

void Transform::Rotate(glm::vec3 degrees) {
  // Multiplying on the right turns about the object's own axes rather than the parent's.
  SetLocalRotation(localRotation_ * glm::quat(glm::radians(degrees)));
}

glm::vec3 Transform::TransformPoint(glm::vec3 p) const {
  return glm::vec3(localToWorldMatrix() * glm::vec4(p, 1.0f));
}

glm::vec3 Transform::InverseTransformPoint(glm::vec3 p) const {
  return glm::vec3(glm::inverse(localToWorldMatrix()) * glm::vec4(p, 1.0f));
}

// Leaves the scene's root list alone; SetParent looks after that.
void Transform::Detach() {
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    parent_ = nullptr;
  }
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_ || parent == this) return;
  if (parent && parent->IsChildOf(*this)) return;  // would make a cycle
  // The world values must be read while the old parent is still in place.
  const glm::vec3 pos = position();
  const glm::quat rot = rotation();
  const glm::vec3 scale = lossyScale();
  Scene& scene = owner_->scene();
  // Must come before Detach, after which a former child would look like a root too.
  if (!parent_) scene.RemoveRoot(*this);
  Detach();
  parent_ = parent;
  if (parent_)
    parent_->children_.push_back(this);
  else
    scene.AddRoot(*this);
  if (worldPositionStays) {
    // These setters convert through parent_, so they need the new parent already set.
    SetPosition(pos);
    SetRotation(rot);
    // World scale 2 under a parent of 4 becomes 0.5 locally. Where the parent's scale is 0, the
    // world value is kept to avoid dividing by zero.
    const glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
    SetLocalScale(glm::vec3(ps.x != 0 ? scale.x / ps.x : scale.x,
                            ps.y != 0 ? scale.y / ps.y : scale.y,
                            ps.z != 0 ? scale.z / ps.z : scale.z));
  }
  // The world placement can change even when the local values were left alone.
  ++version_;
  scene.UpdateActiveFlags(*owner_, parent_ ? parent_->gameObject().activeInHierarchy() : true);
}

int Transform::GetSiblingIndex() const {
  // Roots are numbered by their place in the scene's root list.
  const auto& list = parent_ ? parent_->children_ : owner_->scene().roots();
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void Transform::SetAsLastSibling() {
  // Roots are not reordered.
  if (!parent_) return;
  auto& s = parent_->children_;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  s.push_back(this);
}

void Transform::SetAsFirstSibling() {
  if (!parent_) return;
  auto& s = parent_->children_;
  s.erase(std::remove(s.begin(), s.end(), this), s.end());
  s.insert(s.begin(), this);
}

bool Transform::IsChildOf(const Transform& other) const {
  // Starts at this transform, so it counts as a child of itself; SetParent's cycle check relies on
  // the walk upwards.
  for (const Transform* t = this; t; t = t->parent_)
    if (t == &other) return true;
  return false;
}

Transform* Transform::Find(std::string_view childName) const {
  // Searches direct children only; among equal names the first wins.
  for (Transform* c : children_)
    if (c->gameObject().name() == childName) return c;
  return nullptr;
}

// ---- Component

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // A destroyed component still takes the new flag, but the scene is not told.
  if (destroyed()) return;
  Scene& s = scene();
  if (on)
    s.ComponentEnable(*this);
  else
    s.Disable(*this);
}

void Component::Invoke(std::string_view name, float seconds, std::function<void()> op) {
  scene().ScheduleInvoke(*this, name, seconds, 0.0f, std::move(op));
}
void Component::InvokeRepeating(std::string_view name, float seconds, float repeatRate,
                                std::function<void()> op) {
  // A rate of zero or less becomes 0, the value Invoke passes for a call without repeats.
  scene().ScheduleInvoke(*this, name, seconds, repeatRate > 0 ? repeatRate : 0.0f, std::move(op));
}
void Component::CancelInvoke(std::string_view name) { scene().CancelInvokes(*this, name, false); }
void Component::CancelInvoke() { scene().CancelInvokes(*this, {}, true); }
bool Component::IsInvoking(std::string_view name) const { return scene().IsInvoking(*this, name); }

RoutineHandle Component::StartRoutine(Routine routine) {
  return scene().StartRoutine(*this, std::move(routine));
}
void Component::StopRoutine(RoutineHandle handle) { scene().StopRoutine(*this, handle); }
void Component::StopAllRoutines() { scene().StopRoutines(*this); }

// ---- GameObject

GameObject::GameObject(Scene& scene, std::string name)
    : scene_(&scene), name_(std::move(name)), transform_(*this) {}

GameObject::~GameObject() = default;

void GameObject::Attach(std::unique_ptr<Component> c, const void* typeKey, std::uint8_t hooks) {
  c->object_ = this;
  // The reference is taken before the move empties c. It stays valid when the vector grows, since
  // only the owning pointers move.
  Component& ref = *c;
  components_.push_back(std::move(c));
  scene_->OnComponentAttached(ref, typeKey, hooks);
}

void GameObject::SetName(std::string name) { scene_->Rename(*this, std::move(name)); }

void GameObject::SetActive(bool on) {
  if (activeSelf_ == on) return;
  activeSelf_ = on;
  // The new flag is stored before the scene updates the hierarchy; a root is treated as if its
  // parent were active.
  const Transform* p = transform_.parent();
  scene_->UpdateActiveFlags(*this, p ? p->gameObject().activeInHierarchy() : true);
}

}  // namespace brickfield
