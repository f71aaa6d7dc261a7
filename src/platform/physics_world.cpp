#include <algorithm>
#include <glm/gtc/quaternion.hpp>
#include <string>

#include "platform/log.h"
#include "platform/physics_internal.h"
#include "platform/scene.h"

namespace brickfield {

using namespace physics_internal;

namespace {

constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;

void Send(GameObject& o, const ContactEvent& e, const Collision2D& collision, Collider2D& other) {
  const Component::ContactHook hook =
      e.trigger ? (e.begin ? Component::kTriggerEnter : Component::kTriggerExit)
                : (e.begin ? Component::kCollisionEnter : Component::kCollisionExit);
  // By index and re-checked: a callback may add components or deactivate the object.
  const auto& components = o.components();
  for (std::size_t i = 0; i < components.size(); ++i) {
    if (!o.activeInHierarchy()) return;
    Component& c = *components[i];
    if (!c.overrides(hook)) continue;
    if (e.trigger) {
      if (e.begin)
        c.OnTriggerEnter2D(other);
      else
        c.OnTriggerExit2D(other);
    } else {
      if (e.begin)
        c.OnCollisionEnter2D(collision);
      else
        c.OnCollisionExit2D(collision);
    }
  }
}

}  // namespace

GameObject& Collision2D::gameObject() const {
  return rigidbody ? rigidbody->gameObject() : collider->gameObject();
}
Transform& Collision2D::transform() const { return gameObject().transform(); }

Physics2D::Physics2D(Scene& scene) : scene_(scene), impl_(std::make_unique<Impl>(*this)) {
  collides_.fill(kAllLayers);
}

Physics2D::~Physics2D() = default;

void Physics2D::Register(Rigidbody2D& rb) {
  rb.index_ = bodies_.size();
  bodies_.push_back(&rb);
}

void Physics2D::Unregister(Rigidbody2D& rb) {
  if (rb.index_ >= bodies_.size() || bodies_[rb.index_] != &rb) return;
  bodies_[rb.index_] = bodies_.back();
  bodies_[rb.index_]->index_ = rb.index_;
  bodies_.pop_back();
}

void Physics2D::Register(Collider2D& c) {
  c.index_ = colliders_.size();
  colliders_.push_back(&c);
}

void Physics2D::Unregister(Collider2D& c) {
  if (c.index_ >= colliders_.size() || colliders_[c.index_] != &c) return;
  colliders_[c.index_] = colliders_.back();
  colliders_[c.index_]->index_ = c.index_;
  colliders_.pop_back();
}

void Physics2D::SetGravity(glm::vec2 gravity) {
  if (Finite(gravity)) impl_->world.SetGravity(ToB2(gravity));
}

glm::vec2 Physics2D::gravity() const { return ToGlm(impl_->world.GetGravity()); }

void Physics2D::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
    scene_.log().Error("IgnoreLayerCollision: layers are 0 to 31, not " + std::to_string(a) +
                       " and " + std::to_string(b));
    return;
  }
  const auto ua = static_cast<unsigned>(a), ub = static_cast<unsigned>(b);
  if (ignore) {
    collides_[ua] &= ~(LayerMask{1} << ub);
    collides_[ub] &= ~(LayerMask{1} << ua);
  } else {
    collides_[ua] |= LayerMask{1} << ub;
    collides_[ub] |= LayerMask{1} << ua;
  }
  RefilterAll();
}

bool Physics2D::GetIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
  return !Collides(a, b);
}

LayerMask Physics2D::GetLayerCollisionMask(int layer) const {
  return layer >= 0 && layer < kLayerCount ? collides_[static_cast<unsigned>(layer)] : 0;
}

bool Physics2D::Collides(int layerA, int layerB) const {
  return (collides_[static_cast<unsigned>(layerA)] >> static_cast<unsigned>(layerB) & 1u) != 0;
}

void Physics2D::RefilterAll() {
  for (Collider2D* c : colliders_)
    for (b2Fixture* f : c->fixtures_) f->Refilter();
}

bool Physics2D::ShouldCollide(b2Fixture* a, b2Fixture* b) const {
  const Collider2D* ca = ColliderOf(a);
  const Collider2D* cb = ColliderOf(b);
  return !ca || !cb || Collides(ca->layer_, cb->layer_);
}

void Physics2D::PreSolve(b2Contact* contact) {
  // A full kinematic body only reports: the solver must never push it.
  const Rigidbody2D* a = RigidbodyOf(contact->GetFixtureA()->GetBody());
  const Rigidbody2D* b = RigidbodyOf(contact->GetFixtureB()->GetBody());
  if ((a && a->fk_) || (b && b->fk_)) contact->SetEnabled(false);
}

void Physics2D::Catch(b2Body* body) {
  Rigidbody2D* rb = RigidbodyOf(body);
  if (!rb || !rb->fk_ || rb->caught_) return;
  // The pose where the contact began: inside the sweep for the continuous pass, the start
  // of the step when the last step ended within Box2D's skin of the shape.
  rb->caught_ = true;
  rb->caughtPos_ = ToGlm(body->GetPosition());
  rb->caughtAngle_ = body->GetAngle();
}

void Physics2D::Record(b2Contact* contact, bool begin) {
  b2Fixture* fa = contact->GetFixtureA();
  b2Fixture* fb = contact->GetFixtureB();
  Collider2D* ca = ColliderOf(fa);
  Collider2D* cb = ColliderOf(fb);
  if (!ca || !cb) return;
  ContactEvent& e = impl_->events.emplace_back();
  e.begin = begin;
  e.trigger = fa->IsSensor() || fb->IsSensor();
  e.a = ca;
  e.b = cb;
  b2Body* ba = fa->GetBody();
  b2Body* bb = fb->GetBody();
  e.velocityA = ba->GetLinearVelocity();
  e.velocityB = bb->GetLinearVelocity();
  if (!begin || e.trigger) return;
  e.pointCount = contact->GetManifold()->pointCount;
  if (e.pointCount > 0) {
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    e.normal = wm.normal;
    for (int i = 0; i < e.pointCount; ++i) {
      e.points[i] = wm.points[i];
      e.separations[i] = wm.separations[i];
      e.pointVelocityA[i] = ba->GetLinearVelocityFromWorldPoint(wm.points[i]);
      e.pointVelocityB[i] = bb->GetLinearVelocityFromWorldPoint(wm.points[i]);
    }
  }
  if (impl_->stepping) {
    Catch(ba);
    Catch(bb);
  }
}

void Physics2D::SyncBody(Rigidbody2D& rb) {
  Transform& t = rb.transform();
  const std::uint64_t v = ChainVersion(t);
  if (v == rb.syncedVersion_) return;
  rb.syncedVersion_ = v;
  const Pose2D pose = PoseOf(t);
  if (!pose.finite()) {
    if (!rb.reportedBadPose_)
      scene_.log().Error("Rigidbody2D of " + rb.name() + ": a non-finite pose is not followed");
    rb.reportedBadPose_ = true;
    return;
  }
  rb.body_->SetTransform(ToB2(pose.position), pose.angle);
  if (rb.body_->GetType() != b2_staticBody) rb.body_->SetAwake(true);
  rb.syncedPos_ = pose.position;
  rb.syncedAngle_ = pose.angle;
  const glm::vec3 scale = t.lossyScale();
  if (scale != rb.syncedScale_) {
    rb.syncedScale_ = scale;
    RebuildCollidersOf(rb);
  }
}

void Physics2D::RebuildCollidersOf(Rigidbody2D& rb) {
  scratchColliders_.clear();
  for (b2Fixture* f = rb.body_->GetFixtureList(); f; f = f->GetNext())
    if (Collider2D* c = ColliderOf(f);
        std::find(scratchColliders_.begin(), scratchColliders_.end(), c) == scratchColliders_.end())
      scratchColliders_.push_back(c);
  for (Collider2D* c : scratchColliders_) c->Refresh();
}

void Physics2D::SyncCollider(Collider2D& c) {
  const int layer = LayerIndex(c.gameObject().layer());
  if (layer != c.layer_) {
    c.layer_ = layer;
    for (b2Fixture* f : c.fixtures_) f->Refilter();
  }
  if (c.ownBody_) {
    const std::uint64_t v = ChainVersion(c.transform());
    if (v == c.syncedVersion_) return;
    // Moved by code: a new parent may carry a body, a new scale needs a new shape.
    if (c.transform().lossyScale() != c.builtScale_ || c.FindRigidbody()) {
      c.Refresh();
      return;
    }
    c.syncedVersion_ = v;
    const Pose2D pose = PoseOf(c.transform());
    if (pose.finite()) c.ownBody_->SetTransform(ToB2(pose.position), pose.angle);
  } else if (c.rigidbody_ && &c.rigidbody_->gameObject() != &c.gameObject()) {
    if (ChainVersion(c.transform(), &c.rigidbody_->transform()) != c.syncedVersion_) c.Refresh();
  }
}

void Physics2D::SyncTransforms() {
  for (Collider2D* c : colliders_) SyncCollider(*c);
  for (Rigidbody2D* rb : bodies_) SyncBody(*rb);
}

void Physics2D::Step(float dt) {
  if (!(dt > 0.0f)) return;
  SyncTransforms();
  for (Rigidbody2D* rb : bodies_) {
    b2Body* b = rb->body_;
    if (b->GetType() == b2_staticBody) continue;
    if (rb->movePending_) {
      rb->savedVelocity_ = ToGlm(b->GetLinearVelocity());
      b->SetLinearVelocity(ToB2((rb->moveTarget_ - ToGlm(b->GetPosition())) / dt));
    }
    if (rb->rotatePending_) {
      rb->savedAngularVelocity_ = b->GetAngularVelocity();
      b->SetAngularVelocity((rb->rotateTarget_ - b->GetAngle()) / dt);
    }
    rb->caught_ = false;
  }

  impl_->stepping = true;
  impl_->world.Step(dt, kVelocityIterations, kPositionIterations);
  impl_->stepping = false;
  if (forcesPending_) {
    impl_->world.ClearForces();
    forcesPending_ = false;
  }

  for (Rigidbody2D* rb : bodies_) {
    b2Body* b = rb->body_;
    if (b->GetType() == b2_staticBody) continue;
    if (rb->caught_) {
      b->SetTransform(ToB2(rb->caughtPos_), rb->caughtAngle_);
      rb->caught_ = false;
    }
    if (rb->movePending_) {
      b->SetLinearVelocity(ToB2(rb->savedVelocity_));
      rb->movePending_ = false;
    }
    if (rb->rotatePending_) {
      b->SetAngularVelocity(rb->savedAngularVelocity_);
      rb->rotatePending_ = false;
    }
    const glm::vec2 p = ToGlm(b->GetPosition());
    const float angle = b->GetAngle();
    const bool moved = p != rb->syncedPos_;
    const bool turned = angle != rb->syncedAngle_;
    if (!moved && !turned) continue;
    Transform& t = rb->transform();
    if (moved) t.SetPosition(glm::vec3(p, t.position().z));
    if (turned) t.SetRotation(glm::angleAxis(angle, glm::vec3(0.0f, 0.0f, 1.0f)));
    rb->syncedPos_ = p;
    rb->syncedAngle_ = angle;
    rb->syncedVersion_ = ChainVersion(t);
  }

  Dispatch();
}

void Physics2D::Dispatch() {
  if (dispatching_ || impl_->events.empty()) return;
  dispatching_ = true;
  // Events that callbacks cause (a removed shape ends its contacts) wait for the next step.
  std::swap(impl_->events, impl_->dispatching);
  Collision2D& col = impl_->scratch;
  for (const ContactEvent& e : impl_->dispatching) {
    for (int side = 0; side < 2; ++side) {
      // Both are checked again for the second side: the first may have destroyed one.
      Collider2D* a = e.a.get();
      Collider2D* b = e.b.get();
      if (!a || !b) break;
      const bool selfIsA = side == 0;
      Collider2D& self = selfIsA ? *a : *b;
      Collider2D& other = selfIsA ? *b : *a;
      if (!e.trigger) {
        col.collider = &other;
        col.otherCollider = &self;
        col.rigidbody = other.attachedRigidbody();
        col.otherRigidbody = self.attachedRigidbody();
        const b2Vec2 rv = selfIsA ? e.velocityA - e.velocityB : e.velocityB - e.velocityA;
        col.relativeVelocity = ToGlm(rv);
        const glm::vec2 n = ToGlm(e.normal) * (selfIsA ? -1.0f : 1.0f);
        col.contacts.clear();
        for (int i = 0; i < e.pointCount; ++i) {
          const b2Vec2 prv = selfIsA ? e.pointVelocityA[i] - e.pointVelocityB[i]
                                     : e.pointVelocityB[i] - e.pointVelocityA[i];
          col.contacts.push_back({ToGlm(e.points[i]), n, e.separations[i], ToGlm(prv),
                                  glm::dot(ToGlm(prv), n), &other, &self});
        }
      }
      GameObject& own = self.gameObject();
      Rigidbody2D* rb = self.attachedRigidbody();
      GameObject* carrier = rb && &rb->gameObject() != &own ? &rb->gameObject() : nullptr;
      Send(own, e, col, other);
      if (carrier) Send(*carrier, e, col, other);
    }
  }
  impl_->dispatching.clear();
  dispatching_ = false;
}

}  // namespace brickfield

// ---- Box2D's profile timer, replaced by one that never reads the clock
//
// Box2D 2.4.1 times every island, the continuous pass and the step with b2Timer, which
// reads gettimeofday: every ball is an island of its own (its contacts are disabled), so a
// step reads the clock about nine times a ball. The readings only fill b2World's profile
// and the time-of-impact statistics, which nothing here reads, and the packaged library has
// no switch for them. Defining the timer's three members beside the only owner of a b2World
// takes their place: the library calls them through its procedure linkage table, so a
// shared libbox2d resolves them to these definitions (the executable's come first), and a
// static one never links its own. The class is the packaged header's, so the layout is
// Box2D's; a library built to bind or inline its own timer would simply keep timing.
#if defined(__linux__)
b2Timer::b2Timer() : m_start_sec(0), m_start_usec(0) {}
void b2Timer::Reset() {}
float b2Timer::GetMilliseconds() const { return 0.0f; }
#endif
