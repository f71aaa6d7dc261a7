#pragma once

#include <array>
#include <cstdint>
#include <glm/glm.hpp>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"
#include "platform/object.h"
#include "platform/screen.h"

namespace brickfield {

/// An axis-aligned box in world units.
struct Bounds {
  glm::vec3 center{0.0f};
  glm::vec3 size{0.0f};

  static Bounds MinMax(glm::vec3 min, glm::vec3 max) { return {(min + max) * 0.5f, max - min}; }
  glm::vec3 extents() const { return size * 0.5f; }
  glm::vec3 min() const { return center - extents(); }
  glm::vec3 max() const { return center + extents(); }
  /// Faces included.
  bool Contains(glm::vec3 p) const;
  /// Grows the box to take in `p`.
  void Encapsulate(glm::vec3 p);
};

/// The points p with dot(normal, p) + distance = 0; the normal points to the positive side.
struct Plane {
  glm::vec3 normal{0.0f, 0.0f, 1.0f};
  float distance = 0.0f;

  static Plane FromNormalAndPoint(glm::vec3 normal, glm::vec3 point);
  /// Signed: positive on the side the normal points to.
  float GetDistanceToPoint(glm::vec3 p) const { return glm::dot(normal, p) + distance; }
  bool GetSide(glm::vec3 p) const { return GetDistanceToPoint(p) > 0.0f; }
};

/// A flat shape drawn in the world, centred on its object and scaled by its transform.
class SpriteRenderer : public Component {
 public:
  enum class Shape { Rectangle, Circle, Polygon };
  enum class DrawMode { Simple, Tiled };

  Shape shape = Shape::Rectangle;
  /// The corners of a Polygon, in local units around the object's position.
  std::vector<glm::vec2> points;
  Color color = Color::white;
  /// The drawn size in local units; in Tiled mode the area the tiles cover.
  glm::vec2 size{1.0f};
  DrawMode drawMode = DrawMode::Simple;
  /// In Tiled mode, the size of one tile: the shape repeats over `size`.
  glm::vec2 tileSize{1.0f};
  /// Sorting: by layer, then order, then farther (greater z) first.
  int sortingLayer = 0;
  int sortingOrder = 0;
  bool flipX = false;
  bool flipY = false;

  /// The world box around the drawn shape, rotation and scale included.
  Bounds bounds() const;
  /// Enabled renderers on active objects, in the order they are drawn (back to front).
  static std::vector<SpriteRenderer*> InDrawOrder(Scene& scene);
};

/// A view of the world. It sits at its transform's position and looks along its forward
/// axis (+z unrotated), with its up axis up on the screen. Viewport points are fractions of
/// its screen rectangle (0..1, origin bottom left) with z the distance along the view axis.
class Camera : public Component {
 public:
  bool orthographic = true;
  /// Half the visible height in world units (orthographic).
  float orthographicSize = 5.0f;
  /// Vertical field of view in degrees (perspective).
  float fieldOfView = 60.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  Color backgroundColor{0.192f, 0.302f, 0.475f, 1.0f};
  /// The part of the screen it draws to, in fractions of the screen.
  Rect rect{0.0f, 0.0f, 1.0f, 1.0f};
  /// Cameras draw in ascending depth.
  int depth = 0;

  /// Its rectangle's size in pixels, from the screen.
  int pixelWidth() const;
  int pixelHeight() const;
  /// Width over height: from the pixel size unless set.
  float aspect() const;
  void SetAspect(float aspect) { aspectOverride_ = aspect; }
  void ResetAspect() { aspectOverride_ = 0.0f; }

  glm::vec3 ViewportToWorldPoint(glm::vec3 viewport) const;
  glm::vec3 WorldToViewportPoint(glm::vec3 world) const;
  /// Screen points are pixels (origin bottom left) with z the distance along the view axis.
  glm::vec3 ScreenToWorldPoint(glm::vec3 screen) const;
  glm::vec3 WorldToScreenPoint(glm::vec3 world) const;
  glm::vec3 ScreenToViewportPoint(glm::vec3 screen) const;
  glm::vec3 ViewportToScreenPoint(glm::vec3 viewport) const;

  /// The six planes of the view volume, normals pointing inward, in the order left,
  /// right, bottom, top, near, far.
  std::array<Plane, 6> CalculateFrustumPlanes() const;
  /// Whether the box is inside the planes or crosses them.
  static bool TestPlanesAABB(const std::array<Plane, 6>& planes, const Bounds& bounds);

  /// The first enabled camera on an active object tagged "MainCamera", else the first
  /// enabled camera; null when there is none.
  static Camera* main(Scene& scene);

 private:
  float HalfHeightAt(float distance) const;
  glm::vec2 PixelOrigin() const;

  float aspectOverride_ = 0.0f;
};

/// One live particle, in world units.
struct Particle {
  glm::vec3 position{0.0f};
  glm::vec3 velocity{0.0f};
  Color color = Color::white;
  float size = 1.0f;
  float startLifetime = 1.0f;
  float remainingLifetime = 1.0f;
};

/// Emits particles from its object's position, moves and ages them each frame.
class ParticleSystem : public Component {
 public:
  struct MainModule {
    /// Seconds of one cycle of emission.
    float duration = 5.0f;
    bool loop = true;
    float startLifetime = 5.0f;
    float startSpeed = 5.0f;
    float startSize = 1.0f;
    Color startColor = Color::white;
    int maxParticles = 1000;
    bool playOnAwake = true;
    float simulationSpeed = 1.0f;
  };
  struct EmissionModule {
    bool enabled = true;
    /// Particles per second while playing.
    float rateOverTime = 10.0f;
  };
  struct ShapeModule {
    /// Particles start this far around the position.
    float radius = 0.0f;
    /// Degrees of the directions used, counter-clockwise from the object's right axis.
    float arc = 360.0f;
  };

  MainModule main;
  EmissionModule emission;
  ShapeModule shape;
  int sortingLayer = 0;
  int sortingOrder = 0;
  /// Its own generator, so that effects never change the game's random draws.
  std::uint32_t randomSeed = 1;

  /// Starts (or restarts) a cycle of emission.
  void Play();
  /// Stops emitting; living particles fade out unless `clear`.
  void Stop(bool clear = false);
  void Clear() { particles_.clear(); }
  /// Emits `count` particles at once, playing or not.
  void Emit(int count);
  /// Advances the system by `dt` seconds; Update does it with the frame time.
  void Simulate(float dt);

  bool isPlaying() const { return playing_; }
  bool isEmitting() const;
  /// Whether it plays or any particle still lives.
  bool IsAlive() const { return playing_ || !particles_.empty(); }
  /// Seconds into the current cycle.
  float time() const { return time_; }
  const std::vector<Particle>& particles() const { return particles_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }

  void OnEnable() override {
    if (main.playOnAwake) Play();
  }
  void Update() override;

 private:
  float NextUnit();

  bool playing_ = false;
  float time_ = 0.0f;
  float pendingEmission_ = 0.0f;
  std::uint32_t rng_ = 1;
  std::vector<Particle> particles_;
};

/// Named parameters and states of an animation, without the animation itself: the
/// drawing code reads the state, tests read the triggers.
class Animator : public Component {
 public:
  float speed = 1.0f;

  /// Sets a trigger: it stays set until a transition takes it or ResetTrigger clears it.
  void SetTrigger(std::string_view name);
  void ResetTrigger(std::string_view name);
  /// Whether the trigger is set and not yet taken.
  bool GetTrigger(std::string_view name) const;
  void SetBool(std::string_view name, bool value) { bools_[std::string(name)] = value; }
  bool GetBool(std::string_view name) const;
  void SetFloat(std::string_view name, float value) { floats_[std::string(name)] = value; }
  float GetFloat(std::string_view name) const;
  void SetInteger(std::string_view name, int value) { ints_[std::string(name)] = value; }
  int GetInteger(std::string_view name) const;

  /// Enters a state at once.
  void Play(std::string_view state);
  const std::string& currentState() const { return state_; }
  /// Seconds (times speed) since the state was entered.
  float stateTime() const { return stateTime_; }
  /// When `trigger` is set in state `from` (empty: any state), the next update takes it
  /// and enters `to`.
  void AddTransition(std::string from, std::string trigger, std::string to);
  /// Every trigger set so far, in order.
  const std::vector<std::string>& firedTriggers() const { return fired_; }

  void Update() override;

 private:
  struct Transition {
    std::string from, trigger, to;
  };

  std::map<std::string, bool, std::less<>> bools_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, int, std::less<>> ints_;
  std::vector<std::string> pending_;
  std::vector<std::string> fired_;
  std::vector<Transition> transitions_;
  std::string state_;
  float stateTime_ = 0.0f;
};

}  // namespace brickfield
