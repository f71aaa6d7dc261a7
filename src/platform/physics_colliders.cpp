/*
 * Turns collider components into Box2D fixtures and answers queries from them. Attach finds a
 * rigidbody to hang on or creates a static body, then has the concrete class describe its shape
 * through EmitShapes; the ShapeSink maps that shape into the body's frame and records the
 * fixtures. Detach undoes this, and a changed parameter runs both through Refresh. The pose and
 * contact point helpers defined here also serve the rigidbody code.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/log.h"
#include "platform/physics_internal.h"
#include "platform/scene.h"

namespace brickfield {

using namespace physics_internal;

namespace {

constexpr float kFriction = 0.4f;

}  // namespace

// The angle is that of the object's x axis projected onto the xy plane. A quarter turn about z
// takes the axis to (0, 1, 0), and atan2(1, 0) gives pi / 2. If the axis points straight along z
// there is no direction left to measure, and the angle is 0.
Pose2D physics_internal::PoseOf(const Transform& t) {
  const glm::vec3 p = t.position();
  const glm::vec3 x = t.rotation() * glm::vec3(1.0f, 0.0f, 0.0f);
  const float angle = (x.x == 0.0f && x.y == 0.0f) ? 0.0f : std::atan2(x.y, x.x);
  return {{p.x, p.y}, angle};
}

void physics_internal::AppendPoints(b2Contact* contact, bool selfIsA,
                                    std::vector<ContactPoint2D>& out) {
  const int n = contact->GetManifold()->pointCount;
  if (n == 0) return;
  b2WorldManifold wm;
  contact->GetWorldManifold(&wm);
  b2Fixture* self = selfIsA ? contact->GetFixtureA() : contact->GetFixtureB();
  b2Fixture* other = selfIsA ? contact->GetFixtureB() : contact->GetFixtureA();
  // Box2D's normal points from A to B. It is flipped when self is A, so it always points from the
  // other collider towards self. The dot product below is then negative while the two approach:
  // self moving right at 3 into a resting wall has normal (-1, 0) and gets -3.
  const glm::vec2 normal = ToGlm(wm.normal) * (selfIsA ? -1.0f : 1.0f);
  for (int i = 0; i < n; ++i) {
    // A manifold can hold points that are still a small gap apart; those beyond Box2D's slop do
    // not count as touching.
    if (wm.separations[i] > b2_linearSlop) continue;
    const b2Vec2 p = wm.points[i];
    const glm::vec2 rv = ToGlm(self->GetBody()->GetLinearVelocityFromWorldPoint(p) -
                               other->GetBody()->GetLinearVelocityFromWorldPoint(p));
    out.push_back({ToGlm(p), normal, wm.separations[i], rv, glm::dot(rv, normal), ColliderOf(other),
                   ColliderOf(self)});
  }
}

// Lives for one Attach only: it holds references to the collider and the body, and a snapshot of
// the object's matrix.
class Collider2D::ShapeSink {
 public:
  ShapeSink(Collider2D& owner, b2Body& body, const Pose2D& bodyPose)
      : owner_(owner),
        body_(body),
        toWorld_(owner.transform().localToWorldMatrix()),
        scale_(owner.transform().lossyScale()) {
    // The pose passed in was read from the transform, as the matrix was. Reading the b2Body
    // instead would shift the shape whenever the transform had moved and the body had not followed
    // yet.
    bodyXf_.Set(ToB2(bodyPose.position), bodyPose.angle);
    def_.density = 1.0f;
    def_.friction = kFriction;
    def_.isSensor = owner.isTrigger();
    def_.userData.pointer = reinterpret_cast<std::uintptr_t>(&owner);
  }

  // Goes to world space through the full matrix, then back by the body's pose. With the body at
  // (10, 0) unturned and the collider's object at (12, 0) with scale 2, the local point (1, 0) is
  // (14, 0) in the world and (4, 0) on the body.
  b2Vec2 ToBody(glm::vec2 local) const {
    const glm::vec4 w = toWorld_ * glm::vec4(local, 0.0f, 1.0f);
    return b2MulT(bodyXf_, b2Vec2(w.x, w.y));
  }
  // A Box2D circle cannot become an ellipse, so one factor has to serve both axes. The absolute
  // values handle mirrored objects: scale (-3, 2) gives 3.
  float RadiusScale() const { return std::max(std::abs(scale_.x), std::abs(scale_.y)); }
  void Add(const b2Shape& shape) {
    def_.shape = &shape;
    // CreateFixture copies the shape, so callers may pass one from their stack.
    if (b2Fixture* f = body_.CreateFixture(&def_)) owner_.fixtures_.push_back(f);
  }

 private:
  Collider2D& owner_;
  b2Body& body_;
  glm::mat4 toWorld_;
  glm::vec3 scale_;
  b2Transform bodyXf_;
  b2FixtureDef def_;
};

void Collider2D::AddCircle(ShapeSink& sink, glm::vec2 center, float radius) {
  const b2Vec2 c = sink.ToBody(center);
  const float r = radius * sink.RadiusScale();
  // A scale or radius of zero leaves the collider attached but without a fixture.
  if (!Finite(c) || !Finite(r) || !(r > 0.0f)) return;
  b2CircleShape shape;
  shape.m_p = c;
  shape.m_radius = r;
  sink.Add(shape);
}

void Collider2D::AddPolygon(ShapeSink& sink, std::span<const glm::vec2> points) {
  std::vector<b2Vec2> body;
  body.reserve(points.size());
  for (glm::vec2 p : points) {
    body.push_back(sink.ToBody(p));
    // One bad point drops the whole polygon, before any fixture has been made.
    if (!Finite(body.back())) return;
  }
  for (const auto& piece : ConvexPieces(body)) {
    b2PolygonShape shape;
    shape.Set(piece.data(), static_cast<int32>(piece.size()));
    sink.Add(shape);
  }
}

Collider2D::~Collider2D() {
  // rigidbody_ cannot dangle here, since a Rigidbody2D clears it on its colliders when it is
  // destroyed.
  if (live_ && physics_) {
    Detach();
    physics_->Unregister(*this);
  }
}

void Collider2D::OnEnable() {
  physics_ = &scene().physics();
  // Must be set before Attach, which does nothing for a collider that is not live.
  live_ = true;
  physics_->Register(*this);
  Attach();
}

void Collider2D::OnDisable() {
  if (!live_) return;
  Detach();
  physics_->Unregister(*this);
  live_ = false;
}

// Searches the object itself first, then each parent up to the root. A rigidbody without a body,
// such as a disabled one, is passed over.
Rigidbody2D* Collider2D::FindRigidbody() const {
  for (const Transform* t = &transform(); t; t = t->parent())
    for (const auto& c : t->gameObject().components())
      if (auto* rb = c->As<Rigidbody2D>(); rb && rb->body_) return rb;
  return nullptr;
}

void Collider2D::Attach() {
  if (!live_ || body_) return;
  b2World& world = physics_->impl_->world;
  Rigidbody2D* rb = FindRigidbody();
  Pose2D pose;
  if (rb) {
    pose = PoseOf(rb->transform());
    body_ = rb->body_;
    rigidbody_ = rb;
    syncedVersion_ = ChainVersion(transform(), &rb->transform());
  } else {
    pose = PoseOf(transform());
    syncedVersion_ = ChainVersion(transform());
  }
  layer_ = LayerIndex(gameObject().layer());
  builtScale_ = transform().lossyScale();
  if (!pose.finite()) {
    scene().log().Error("Collider2D of " + name() +
                        " has no finite pose and stays out of the world");
    // Clearing both pointers lets a later Attach try again, as it returns early while body_ is
    // set.
    body_ = nullptr;
    rigidbody_ = nullptr;
    return;
  }
  if (!rb) {
    b2BodyDef def;
    def.type = b2_staticBody;
    def.position = ToB2(pose.position);
    def.angle = pose.angle;
    ownBody_ = world.CreateBody(&def);
    body_ = ownBody_;
  }
  ShapeSink sink(*this, *body_, pose);
  EmitShapes(sink);
  // New fixtures arrive with density 1, so the body's mass has to be spread over its fixtures
  // again.
  if (rb) rb->UpdateMass();
}

// On an unattached collider this changes nothing: the list is empty and the pointers are null. The
// mass update comes last, so it counts only the fixtures that remain.
void Collider2D::Detach() {
  // Removing a touching shape ends its contacts: Box2D reports that at once and the exits
  // are dispatched after the next step.
  if (body_)
    for (b2Fixture* f : fixtures_) body_->DestroyFixture(f);
  fixtures_.clear();
  if (ownBody_) physics_->impl_->world.DestroyBody(ownBody_);
  ownBody_ = nullptr;
  body_ = nullptr;
  Rigidbody2D* rb = rigidbody_;
  rigidbody_ = nullptr;
  if (rb && rb->body_) rb->UpdateMass();
}

void Collider2D::Refresh() {
  // While not live, only the stored parameters change; the next OnEnable builds from them.
  if (!live_) return;
  Detach();
  Attach();
}

void Collider2D::SetIsTrigger(bool on) {
  if (def_.isTrigger == on) return;
  def_.isTrigger = on;
  Refresh();
}

void Collider2D::SetOffset(glm::vec2 offset) {
  def_.offset = offset;
  Refresh();
}

Bounds2D Collider2D::bounds() const {
  if (fixtures_.empty()) return {};
  const b2Transform& xf = body_->GetTransform();
  // The box starts inside out, so the first point sets both corners. A circle of radius 0.5 at (3,
  // 1) gives (2.5, 0.5) to (3.5, 1.5).
  glm::vec2 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  auto grow = [&](b2Vec2 p, float r) {
    lo = glm::min(lo, ToGlm(p) - glm::vec2(r));
    hi = glm::max(hi, ToGlm(p) + glm::vec2(r));
  };
  // The shape itself, without the skin Box2D keeps around polygons.
  for (const b2Fixture* f : fixtures_) {
    const b2Shape* s = f->GetShape();
    if (s->GetType() == b2Shape::e_circle) {
      const auto* c = static_cast<const b2CircleShape*>(s);
      grow(b2Mul(xf, c->m_p), c->m_radius);
    } else if (s->GetType() == b2Shape::e_polygon) {
      const auto* p = static_cast<const b2PolygonShape*>(s);
      for (int i = 0; i < p->m_count; ++i) grow(b2Mul(xf, p->m_vertices[i]), 0.0f);
    }
  }
  return {lo, hi};
}

bool Collider2D::OverlapPoint(glm::vec2 point) const {
  return std::any_of(fixtures_.begin(), fixtures_.end(),
                     [&](const b2Fixture* f) { return f->TestPoint(ToB2(point)); });
}

bool Collider2D::IsTouching(const Collider2D& other) const {
  if (!body_) return false;
  for (const b2ContactEdge* e = body_->GetContactList(); e; e = e->next) {
    const b2Contact* c = e->contact;
    // Sensor pairs count here, unlike in GetContacts, so a trigger can be asked as well.
    if (!c->IsTouching()) continue;
    const Collider2D* a = ColliderOf(c->GetFixtureA());
    const Collider2D* b = ColliderOf(c->GetFixtureB());
    if ((a == this && b == &other) || (a == &other && b == this)) return true;
  }
  return false;
}

int Collider2D::GetContacts(std::vector<ContactPoint2D>& out) const {
  out.clear();
  if (!body_) return 0;
  for (b2ContactEdge* e = body_->GetContactList(); e; e = e->next) {
    b2Contact* c = e->contact;
    if (!c->IsTouching() || c->GetFixtureA()->IsSensor() || c->GetFixtureB()->IsSensor()) continue;
    // The body's list also covers its other colliders, so contacts without a fixture of this one
    // are left out.
    if (ColliderOf(c->GetFixtureA()) == this)
      AppendPoints(c, true, out);
    else if (ColliderOf(c->GetFixtureB()) == this)
      AppendPoints(c, false, out);
  }
  return static_cast<int>(out.size());
}

void BoxCollider2D::SetSize(glm::vec2 size) {
  size_ = size;
  Refresh();
}

void BoxCollider2D::EmitShapes(ShapeSink& sink) const {
  // The absolute value lets a negative size give the same box as a positive one.
  const glm::vec2 h = glm::abs(size_) * 0.5f;
  const glm::vec2 o = offset();
  const glm::vec2 corners[] = {o + glm::vec2(-h.x, -h.y), o + glm::vec2(h.x, -h.y), o + h,
                               o + glm::vec2(-h.x, h.y)};
  AddPolygon(sink, corners);
}

void CircleCollider2D::SetRadius(float radius) {
  radius_ = radius;
  Refresh();
}

void CircleCollider2D::EmitShapes(ShapeSink& sink) const { AddCircle(sink, offset(), radius_); }

void PolygonCollider2D::SetPoints(std::vector<glm::vec2> points) {
  points_ = std::move(points);
  Refresh();
}

void PolygonCollider2D::EmitShapes(ShapeSink& sink) const {
  std::vector<glm::vec2> moved(points_);
  for (glm::vec2& p : moved) p += offset();
  AddPolygon(sink, moved);
}

}  // namespace brickfield
