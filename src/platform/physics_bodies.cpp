/*
 * Keeps two things in step: the settings in def_, which outlive disabling, and a Box2D body that
 * exists only while the component is enabled. Setters write def_ and reach Box2D only if a body
 * exists, so values set while disabled take effect at the next OnEnable. ApplySettings derives the
 * Box2D settings from def_ and ends in UpdateMass, which colliders also call after adding or
 * removing fixtures. Requested moves are only recorded here, for the step to carry out.
 */
#include <algorithm>
#include <string>

#include "platform/log.h"
#include "platform/physics_internal.h"
#include "platform/scene.h"

namespace brickfield {

using namespace physics_internal;

Rigidbody2D::Rigidbody2D(Rigidbody2DDef def) : def_(def) {
  // The negated test also catches NaN, which fails every comparison, so a zero, negative or NaN
  // mass becomes 0.0001.
  if (!(def_.mass > 1.0e-4f)) def_.mass = 1.0e-4f;
}

Rigidbody2D::~Rigidbody2D() {
  // A body that is still here means OnDisable did not run. Colliders are only cut loose in this
  // case, not attached elsewhere.
  if (body_ && physics_) {
    b2Body* b = body_;
    body_ = nullptr;
    // DestroyBody frees the fixtures too, so each collider must forget its pointers first. A
    // collider with several fixtures is simply cleared more than once.
    for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext())
      if (Collider2D* c = ColliderOf(f)) {
        c->fixtures_.clear();
        c->body_ = nullptr;
        c->rigidbody_ = nullptr;
      }
    physics_->impl_->world.DestroyBody(b);
    physics_->Unregister(*this);
  }
}

void Rigidbody2D::OnEnable() {
  physics_ = &scene().physics();
  Pose2D pose = PoseOf(transform());
  if (!pose.finite()) {
    scene().log().Error("Rigidbody2D of " + name() + " has no finite pose; placed at the origin");
    pose = {};
  }
  b2BodyDef def;
  def.position = ToB2(pose.position);
  def.angle = pose.angle;
  // A non-finite starting speed is skipped, which leaves the zero that b2BodyDef starts with.
  if (Finite(def_.velocity)) def.linearVelocity = ToB2(def_.velocity);
  if (Finite(def_.angularVelocity)) def.angularVelocity = glm::radians(def_.angularVelocity);
  def.userData.pointer = reinterpret_cast<std::uintptr_t>(this);
  // A kinematic body starts out as dynamic; ApplySettings below gives it its final type.
  def.type = def_.bodyType == RigidbodyType2D::Static ? b2_staticBody : b2_dynamicBody;
  body_ = physics_->impl_->world.CreateBody(&def);
  syncedPos_ = pose.position;
  syncedAngle_ = pose.angle;
  syncedScale_ = transform().lossyScale();
  syncedVersion_ = ChainVersion(transform());
  movePending_ = rotatePending_ = caught_ = false;
  physics_->Register(*this);
  ApplySettings();
  // Colliders that woke before this body hang on another one (or on their own): take them.
  for (Collider2D* c : GetComponentsInChildren<Collider2D>())
    if (c->live_ && c->rigidbody_ != this && c->FindRigidbody() == this) {
      // Detach has to come first, because Attach returns at once while the collider has a body.
      // FindRigidbody can pick this component only because body_ was set above; colliders nearer
      // to another live rigidbody stay where they are.
      c->Detach();
      c->Attach();
    }
}

void Rigidbody2D::OnDisable() {
  if (!body_) return;
  // The live speeds go back into def_, so enabling again resumes with them.
  def_.velocity = ToGlm(body_->GetLinearVelocity());
  def_.angularVelocity = glm::degrees(body_->GetAngularVelocity());
  // The colliders are gathered before any is detached, since Detach destroys the very fixtures
  // this loop walks. The search keeps a collider with several fixtures from being listed twice.
  std::vector<Collider2D*> mine;
  for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext())
    if (Collider2D* c = ColliderOf(f); c && std::find(mine.begin(), mine.end(), c) == mine.end())
      mine.push_back(c);
  for (Collider2D* c : mine) c->Detach();
  b2Body* b = body_;
  // With body_ null, FindRigidbody passes over this component, so the Attach calls below cannot
  // pick the body being destroyed.
  body_ = nullptr;
  physics_->impl_->world.DestroyBody(b);
  physics_->Unregister(*this);
  // Colliders that stay in the world fall back to a parent's body or a static one.
  for (Collider2D* c : mine)
    if (c->live_ && c->gameObject().activeInHierarchy() && !c->gameObject().destroyRequested())
      c->Attach();
}

void Rigidbody2D::ApplySettings() {
  if (!body_) return;
  // fk_ must be refreshed before the rest, as the type, damping, sleep and mass choices below all
  // read it.
  fk_ = fullKinematic();
  const b2BodyType type = def_.bodyType == RigidbodyType2D::Static              ? b2_staticBody
                          : def_.bodyType == RigidbodyType2D::Kinematic && !fk_ ? b2_kinematicBody
                                                                                : b2_dynamicBody;
  if (body_->GetType() != type) body_->SetType(type);
  // A full kinematic body is dynamic to Box2D, so gravity and damping must be zeroed or they would
  // change the velocity it was given.
  body_->SetGravityScale(fk_ ? 0.0f : def_.gravityScale);
  body_->SetLinearDamping(fk_ ? 0.0f : def_.drag);
  body_->SetAngularDamping(fk_ ? 0.0f : def_.angularDrag);
  const float w = body_->GetAngularVelocity();
  body_->SetFixedRotation(fk_ || def_.freezeRotation);
  // Fixing the rotation zeroes the spin; a kinematic body keeps the one it was given.
  if (def_.bodyType == RigidbodyType2D::Kinematic) body_->SetAngularVelocity(w);
  body_->SetBullet(fk_);
  body_->SetSleepingAllowed(!fk_);
  if (type != b2_staticBody) body_->SetAwake(true);
  UpdateMass();
}

void Rigidbody2D::UpdateMass() {
  if (!body_ || body_->GetType() != b2_dynamicBody || fk_) return;
  // Scaling the densities (rather than the mass data) keeps Box2D's own inertia sums.
  for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext()) f->SetDensity(1.0f);
  // At density 1 the mass equals the summed area of the fixtures. A 2 by 1 box gives 2; with
  // def_.mass at 6 the density becomes 3, and the second ResetMassData arrives at a mass of 6.
  body_->ResetMassData();
  if (!body_->GetFixtureList()) return;
  const float natural = body_->GetMass();
  if (!(natural > 0.0f)) return;
  const float density = def_.mass / natural;
  for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext()) f->SetDensity(density);
  body_->ResetMassData();
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
  if (def_.bodyType == type) return;
  if (body_) def_.velocity = ToGlm(body_->GetLinearVelocity());
  def_.bodyType = type;
  ApplySettings();
}

void Rigidbody2D::SetUseFullKinematicContacts(bool on) {
  if (def_.useFullKinematicContacts == on) return;
  def_.useFullKinematicContacts = on;
  ApplySettings();
}

glm::vec2 Rigidbody2D::velocity() const {
  return body_ ? ToGlm(body_->GetLinearVelocity()) : def_.velocity;
}

void Rigidbody2D::SetVelocity(glm::vec2 v) {
  if (!Finite(v)) {
    scene().log().Error("Rigidbody2D of " + name() + ": a non-finite velocity is ignored");
    return;
  }
  def_.velocity = v;
  if (body_) body_->SetLinearVelocity(ToB2(v));
}

float Rigidbody2D::angularVelocity() const {
  return body_ ? glm::degrees(body_->GetAngularVelocity()) : def_.angularVelocity;
}

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
  if (!Finite(degreesPerSecond)) return;
  def_.angularVelocity = degreesPerSecond;
  if (body_) body_->SetAngularVelocity(glm::radians(degreesPerSecond));
}

void Rigidbody2D::SetMass(float mass) {
  if (!Finite(mass)) return;
  def_.mass = std::max(mass, 1.0e-4f);
  UpdateMass();
}

void Rigidbody2D::SetGravityScale(float scale) {
  def_.gravityScale = scale;
  ApplySettings();
}

void Rigidbody2D::SetDrag(float drag) {
  def_.drag = drag;
  ApplySettings();
}

void Rigidbody2D::SetAngularDrag(float drag) {
  def_.angularDrag = drag;
  ApplySettings();
}

void Rigidbody2D::SetFreezeRotation(bool on) {
  def_.freezeRotation = on;
  ApplySettings();
}

glm::vec2 Rigidbody2D::position() const {
  return body_ ? ToGlm(body_->GetPosition()) : glm::vec2(transform().position());
}

// Box2D's angle can run past a full turn, while the fallback comes from atan2 and stays within
// -180 to 180 degrees.
float Rigidbody2D::rotation() const {
  return glm::degrees(body_ ? body_->GetAngle() : PoseOf(transform()).angle);
}

void Rigidbody2D::AddForce(glm::vec2 force, ForceMode2D mode) {
  // The test reads def_.bodyType, not the Box2D type: a full kinematic body is dynamic in Box2D
  // and would otherwise accept the force.
  if (!body_ || def_.bodyType != RigidbodyType2D::Dynamic || !Finite(force)) return;
  if (mode == ForceMode2D::Force) {
    body_->ApplyForceToCenter(ToB2(force), true);
    physics_->forcesPending_ = true;
  } else
    body_->ApplyLinearImpulseToCenter(ToB2(force), true);
}

void Rigidbody2D::AddRelativeForce(glm::vec2 force, ForceMode2D mode) {
  if (!body_) return;
  // GetWorldVector only rotates: on a body turned by 90 degrees, (1, 0) becomes (0, 1).
  AddForce(ToGlm(body_->GetWorldVector(ToB2(force))), mode);
}

void Rigidbody2D::AddTorque(float torque, ForceMode2D mode) {
  if (!body_ || def_.bodyType != RigidbodyType2D::Dynamic || !Finite(torque)) return;
  if (mode == ForceMode2D::Force) {
    body_->ApplyTorque(torque, true);
    physics_->forcesPending_ = true;
  } else
    body_->ApplyAngularImpulse(torque, true);
}

void Rigidbody2D::MovePosition(glm::vec2 position) {
  if (!Finite(position)) {
    scene().log().Error("Rigidbody2D of " + name() +
                        ": a move to a non-finite position is ignored");
    return;
  }
  if (def_.bodyType == RigidbodyType2D::Static) return;
  // Nothing moves yet. A second call before the step replaces the target, and a static body never
  // gets this far.
  moveTarget_ = position;
  movePending_ = true;
}

void Rigidbody2D::MoveRotation(float degrees) {
  if (!Finite(degrees) || def_.bodyType == RigidbodyType2D::Static) return;
  rotateTarget_ = glm::radians(degrees);
  rotatePending_ = true;
}

bool Rigidbody2D::IsSleeping() const { return body_ && !body_->IsAwake(); }

void Rigidbody2D::WakeUp() {
  if (body_ && body_->GetType() != b2_staticBody) body_->SetAwake(true);
}

int Rigidbody2D::GetContacts(std::vector<ContactPoint2D>& out) const {
  out.clear();
  if (!body_) return 0;
  for (b2ContactEdge* e = body_->GetContactList(); e; e = e->next) {
    b2Contact* c = e->contact;
    // Box2D also lists pairs whose bounding boxes merely overlap, hence the touching test.
    if (!c->IsTouching() || c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) continue;
    // The flag says which side of the contact this body is, so that normals and relative
    // velocities come out from its point of view.
    AppendPoints(c, c->GetFixtureA()->GetBody() == body_, out);
  }
  return static_cast<int>(out.size());
}

}  // namespace brickfield
