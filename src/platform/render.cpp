/*
 * Works out what a frame shows, where it lands on screen and how effects and animation states move
 * on, without drawing anything itself. Cameras convert points between screen, viewport and world
 * through one shared half-height calculation, and turn their viewport corners into planes that
 * boxes, such as those of sprites, can be tested against. Particle systems and animators keep
 * their own state and advance it from the scene's frame time in Update. Particles age before new
 * ones are emitted, and an animator adds to its state time before it looks for a transition.
 */
#include "platform/render.h"

#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace brickfield {

// ---- Bounds and planes

bool Bounds::Contains(glm::vec3 p) const {
  const glm::vec3 lo = min(), hi = max();
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

// Rebuilt from the corners because a new point moves the centre too: x from -1 to 1 taking in 3
// becomes centre 1, size 4.
void Bounds::Encapsulate(glm::vec3 p) { *this = MinMax(glm::min(min(), p), glm::max(max(), p)); }

Plane Plane::FromNormalAndPoint(glm::vec3 normal, glm::vec3 point) {
  // Unit length makes GetDistanceToPoint a true distance, so the given normal may have any length
  // but zero.
  const glm::vec3 n = glm::normalize(normal);
  return {n, -glm::dot(n, point)};
}

// ---- SpriteRenderer

Bounds SpriteRenderer::bounds() const {
  std::vector<glm::vec2> corners;
  // A polygon without points falls back to the size rectangle, so there is always a first corner
  // to start from.
  if (shape == Shape::Polygon && !points.empty()) {
    corners = points;
  } else {
    const glm::vec2 h = size * 0.5f;
    corners = {{-h.x, -h.y}, {h.x, -h.y}, {h.x, h.y}, {-h.x, h.y}};
  }
  const Transform& t = transform();
  const glm::vec3 first = t.TransformPoint(glm::vec3(corners.front(), 0.0f));
  // Starts at a real corner, since an empty box at the world origin would stretch the result to
  // include the origin.
  Bounds b{first, glm::vec3(0.0f)};
  for (const glm::vec2& c : corners) b.Encapsulate(t.TransformPoint(glm::vec3(c, 0.0f)));
  return b;
}

std::vector<SpriteRenderer*> SpriteRenderer::InDrawOrder(Scene& scene) {
  std::vector<SpriteRenderer*> out;
  for (SpriteRenderer* r : scene.FindObjectsOfType<SpriteRenderer>())
    if (r->isActiveAndEnabled()) out.push_back(r);
  // Stable, so renderers equal in layer, order and z keep the order the scene returned them in.
  std::stable_sort(out.begin(), out.end(), [](const SpriteRenderer* a, const SpriteRenderer* b) {
    if (a->sortingLayer != b->sortingLayer) return a->sortingLayer < b->sortingLayer;
    if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
    return a->transform().position().z > b->transform().position().z;
  });
  return out;
}

// ---- Camera

int Camera::pixelWidth() const {
  const Screen& s = scene().input().screen();
  // At least one pixel, because aspect() and ScreenToViewportPoint divide by these sizes.
  return std::max(1, static_cast<int>(std::lround(static_cast<float>(s.width()) * rect.width)));
}

int Camera::pixelHeight() const {
  const Screen& s = scene().input().screen();
  return std::max(1, static_cast<int>(std::lround(static_cast<float>(s.height()) * rect.height)));
}

float Camera::aspect() const {
  if (aspectOverride_ > 0.0f) return aspectOverride_;
  return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight());
}

glm::vec2 Camera::PixelOrigin() const {
  const Screen& s = scene().input().screen();
  return {static_cast<float>(s.width()) * rect.x, static_cast<float>(s.height()) * rect.y};
}

// In perspective the result grows with distance, about 5.77 at distance 10 for 60 degrees, and is
// negative behind the camera.
float Camera::HalfHeightAt(float distance) const {
  if (orthographic) return orthographicSize;
  return distance * std::tan(glm::radians(fieldOfView) * 0.5f);
}

glm::vec3 Camera::ViewportToWorldPoint(glm::vec3 v) const {
  const Transform& t = transform();
  const float halfH = HalfHeightAt(v.z);
  const float halfW = halfH * aspect();
  // Viewport 0..1 becomes -1..1 around the view axis: x = 0.5 adds nothing, x = 1 adds a full
  // halfW.
  return t.position() + t.right() * ((v.x - 0.5f) * 2.0f * halfW) +
         t.up() * ((v.y - 0.5f) * 2.0f * halfH) + t.forward() * v.z;
}

glm::vec3 Camera::WorldToViewportPoint(glm::vec3 world) const {
  const Transform& t = transform();
  const glm::vec3 d = world - t.position();
  // Negative for a point behind the camera; in perspective its x and y then come out mirrored, so
  // check z before using them.
  const float z = glm::dot(d, t.forward());
  float halfH = HalfHeightAt(z);
  // A point in the camera's own plane has no perspective projection; keep it finite.
  if (std::abs(halfH) < 1e-12f) halfH = halfH < 0.0f ? -1e-12f : 1e-12f;
  const float halfW = halfH * aspect();
  return {glm::dot(d, t.right()) / (2.0f * halfW) + 0.5f,
          glm::dot(d, t.up()) / (2.0f * halfH) + 0.5f, z};
}

glm::vec3 Camera::ScreenToViewportPoint(glm::vec3 s) const {
  const glm::vec2 o = PixelOrigin();
  return {(s.x - o.x) / static_cast<float>(pixelWidth()),
          (s.y - o.y) / static_cast<float>(pixelHeight()), s.z};
}

glm::vec3 Camera::ViewportToScreenPoint(glm::vec3 v) const {
  const glm::vec2 o = PixelOrigin();
  return {o.x + v.x * static_cast<float>(pixelWidth()),
          o.y + v.y * static_cast<float>(pixelHeight()), v.z};
}

glm::vec3 Camera::ScreenToWorldPoint(glm::vec3 s) const {
  // The caller chooses the depth through s.z: in perspective, z = 0 gives the camera's own
  // position for every pixel.
  return ViewportToWorldPoint(ScreenToViewportPoint(s));
}

glm::vec3 Camera::WorldToScreenPoint(glm::vec3 w) const {
  return ViewportToScreenPoint(WorldToViewportPoint(w));
}

std::array<Plane, 6> Camera::CalculateFrustumPlanes() const {
  const float n = nearClipPlane, f = farClipPlane;
  auto at = [&](float x, float y, float z) { return ViewportToWorldPoint({x, y, z}); };
  const glm::vec3 nbl = at(0, 0, n), nbr = at(1, 0, n), ntl = at(0, 1, n);
  const glm::vec3 fbl = at(0, 0, f), fbr = at(1, 0, f), ftl = at(0, 1, f), ftr = at(1, 1, f);
  // A point between near and far on the view axis, used to tell which side of each plane is
  // inward.
  const glm::vec3 inside = at(0.5f, 0.5f, (n + f) * 0.5f);
  auto through = [&](glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    Plane p = Plane::FromNormalAndPoint(glm::cross(b - a, c - a), a);
    // Negating both parts keeps the same plane and turns its normal inward, so the order of the
    // three points doesn't matter.
    if (p.GetDistanceToPoint(inside) < 0.0f) p = {-p.normal, -p.distance};
    return p;
  };
  const glm::vec3 fwd = transform().forward();
  const glm::vec3 pos = transform().position();
  return {through(nbl, fbl, ftl),
          through(nbr, fbr, ftr),
          through(nbl, fbl, fbr),
          through(ntl, ftl, ftr),
          Plane::FromNormalAndPoint(fwd, pos + fwd * n),
          Plane::FromNormalAndPoint(-fwd, pos + fwd * f)};
}

bool Camera::TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& bounds) {
  const glm::vec3 e = bounds.extents();
  for (const Plane& p : planes) {
    // The corner farthest along the normal: if even it is outside, the whole box is.
    const glm::vec3 corner =
        bounds.center + glm::vec3(p.normal.x >= 0 ? e.x : -e.x, p.normal.y >= 0 ? e.y : -e.y,
                                  p.normal.z >= 0 ? e.z : -e.z);
    if (p.GetDistanceToPoint(corner) < 0.0f) return false;
  }
  // No single plane has the whole box behind it; a box that only touches a plane passes.
  return true;
}

Camera* Camera::main(Scene& scene) {
  Camera* first = nullptr;
  for (Camera* c : scene.FindObjectsOfType<Camera>()) {
    if (!c->isActiveAndEnabled()) continue;
    if (c->gameObject().CompareTag("MainCamera")) return c;
    // Only remembered: the search goes on, as a tagged camera found later takes precedence.
    if (!first) first = c;
  }
  return first;
}

// ---- ParticleSystem

float ParticleSystem::NextUnit() {
  // xorshift32: small, fast and the same on every platform.
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  // The top 24 bits fit a float exactly, so the result is in [0, 1) and never rounds up to 1.
  return static_cast<float>(rng_ >> 8) / static_cast<float>(1u << 24);
}

void ParticleSystem::Play() {
  playing_ = true;
  time_ = 0.0f;
  pendingEmission_ = 0.0f;
  // Xorshift can't leave zero, so seed 0 becomes 1. Reseeding here makes every Play repeat the
  // same draws.
  rng_ = randomSeed != 0 ? randomSeed : 1;
}

void ParticleSystem::Stop(bool clear) {
  playing_ = false;
  pendingEmission_ = 0.0f;
  if (clear) particles_.clear();
}

bool ParticleSystem::isEmitting() const {
  return playing_ && emission.enabled && (main.loop || time_ < main.duration);
}

void ParticleSystem::Emit(int count) {
  if (main.startLifetime <= 0.0f) return;  // such a particle would never be seen
  const Transform& t = transform();
  const glm::vec3 origin = t.position();
  // Particles beyond maxParticles are dropped, not held for later.
  for (int i = 0; i < count && static_cast<int>(particles_.size()) < main.maxParticles; ++i) {
    const float angle = glm::radians(shape.arc * NextUnit());
    const glm::vec3 local{std::cos(angle), std::sin(angle), 0.0f};
    const glm::vec3 dir = t.TransformDirection(local);
    Particle p;
    // Two draws per particle, angle then distance, even with a zero radius; changing their order
    // or number changes every seeded effect.
    p.position = origin + dir * (shape.radius * NextUnit());
    p.velocity = dir * main.startSpeed;
    p.color = main.startColor;
    p.size = main.startSize;
    p.startLifetime = main.startLifetime;
    p.remainingLifetime = main.startLifetime;
    particles_.push_back(p);
  }
}

void ParticleSystem::Simulate(float dt) {
  dt *= main.simulationSpeed;
  if (dt <= 0.0f) return;
  for (Particle& p : particles_) {
    p.position += p.velocity * dt;
    p.remainingLifetime -= dt;
  }
  // Before emission, so that the expired free their places under maxParticles.
  std::erase_if(particles_, [](const Particle& p) { return p.remainingLifetime <= 0.0f; });
  // A stopped system gets this far, which lets its living particles finish.
  if (!playing_) return;
  // With duration 5, a step from 4.9 to 5.2 emits for 0.1 seconds, and later steps for none.
  const float before = time_;
  time_ += dt;
  if (emission.enabled) {
    // Only the part of this step inside the cycle emits when not looping.
    const float active = main.loop ? dt : std::max(0.0f, std::min(time_, main.duration) - before);
    pendingEmission_ += emission.rateOverTime * active;
    const int n = static_cast<int>(pendingEmission_);
    // The fraction carries over: at 10 per second, steps of 0.25 emit 2, then 3.
    pendingEmission_ -= static_cast<float>(n);
    Emit(n);
  }
  if (main.loop) {
    // Keeps the overshoot, so 5.2 of 5 restarts at 0.2; fmod by zero would give NaN.
    if (main.duration > 0.0f) time_ = std::fmod(time_, main.duration);
  } else if (time_ >= main.duration && particles_.empty()) {
    // A single cycle counts as playing until its last particle is gone, though emission ended
    // earlier.
    playing_ = false;
  }
}

void ParticleSystem::Update() { Simulate(scene().time().deltaTime()); }

// ---- Animator

void Animator::SetTrigger(std::string_view name) {
  fired_.emplace_back(name);
  // Pending holds a name once, so setting a trigger twice before an update allows one transition,
  // while fired_ records both calls.
  if (!GetTrigger(name)) pending_.emplace_back(name);
}

void Animator::ResetTrigger(std::string_view name) { std::erase(pending_, name); }

bool Animator::GetTrigger(std::string_view name) const {
  return std::find(pending_.begin(), pending_.end(), name) != pending_.end();
}

bool Animator::GetBool(std::string_view name) const {
  auto it = bools_.find(name);
  return it != bools_.end() && it->second;
}

float Animator::GetFloat(std::string_view name) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? 0.0f : it->second;
}

int Animator::GetInteger(std::string_view name) const {
  auto it = ints_.find(name);
  return it == ints_.end() ? 0 : it->second;
}

void Animator::Play(std::string_view state) {
  state_ = std::string(state);
  stateTime_ = 0.0f;
}

void Animator::AddTransition(std::string from, std::string trigger, std::string to) {
  // Order matters: Update takes the first transition that matches.
  transitions_.push_back({std::move(from), std::move(trigger), std::move(to)});
}

void Animator::Update() {
  stateTime_ += scene().time().deltaTime() * speed;
  for (const Transition& t : transitions_) {
    if (!t.from.empty() && t.from != state_) continue;
    // A trigger that no transition takes stays pending and can fire in a later state.
    if (!GetTrigger(t.trigger)) continue;
    ResetTrigger(t.trigger);
    Play(t.to);
    // One transition per update: if the new state's trigger is already set too, it is taken on the
    // next update.
    break;
  }
}

}  // namespace brickfield
