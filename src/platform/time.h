/*
 * Keeps a frame clock and a fixed-step clock side by side, with inFixed_ choosing which of them
 * time(), timeAsDouble() and deltaTime() report; no public method advances either, which is left
 * to the friends Engine and Scene.
 */
#pragma once

#include <cstdint>

namespace brickfield {

/// The game clock. Inside FixedUpdate, time() and deltaTime() report the fixed step.
class Time {
 public:
  float time() const { return static_cast<float>(inFixed_ ? fixedTime_ : time_); }
  // From 131072 seconds on, a float can only move in steps of 1/64 second, so long runs need the
  // double.
  double timeAsDouble() const { return inFixed_ ? fixedTime_ : time_; }
  float deltaTime() const { return inFixed_ ? fixedDeltaTime_ : deltaTime_; }
  float unscaledTime() const { return static_cast<float>(unscaledTime_); }
  float unscaledDeltaTime() const { return unscaledDeltaTime_; }
  float fixedDeltaTime() const { return fixedDeltaTime_; }
  float fixedTime() const { return static_cast<float>(fixedTime_); }
  std::int64_t frameCount() const { return frameCount_; }
  float timeScale() const { return timeScale_; }
  int targetFrameRate() const { return targetFrameRate_; }
  /// The longest frame the clock accepts; longer frames are clamped.
  float maximumDeltaTime() const { return maximumDeltaTime_; }
  bool inFixedStep() const { return inFixed_; }

  void SetTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  // A negative scale becomes 0, so scaled time can stop but not be set to run backwards.
  void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  // Zero or a negative step is ignored and the previous one stays.
  void SetFixedDeltaTime(float dt) { fixedDeltaTime_ = dt > 0 ? dt : fixedDeltaTime_; }

 private:
  friend class Engine;
  friend class Scene;

  double time_ = 0;
  double unscaledTime_ = 0;
  double fixedTime_ = 0;
  double fixedAccumulator_ = 0;
  float deltaTime_ = 0;
  float unscaledDeltaTime_ = 0;
  float fixedDeltaTime_ = 0.02f;
  float timeScale_ = 1;
  float maximumDeltaTime_ = 1.0f / 3.0f;
  int targetFrameRate_ = -1;
  std::int64_t frameCount_ = 0;
  bool inFixed_ = false;
};

}  // namespace brickfield
