/*
 * Holds one active scene at a time, built by name from registered builders, on top of services
 * that outlive it. Each frame advances the clock, then the scene, then the services. A load asked
 * for during a frame waits in a single pending slot until these are done, so the running scene is
 * not destroyed under its own components.
 */
#include "platform/engine.h"

#include <algorithm>
#include <utility>

#include "platform/audio.h"
#include "platform/input.h"
#include "platform/physics.h"

namespace brickfield {

PrefStore& Asset::prefs() const { return engine_->prefs(); }
SaveStore& Asset::saves() const { return engine_->saves(); }
Log& Asset::log() const { return engine_->log(); }

Engine::Engine(EngineConfig config)
    : random_(config.seed),
      storage_(std::move(config.storage)),
      analytics_(std::move(config.analytics)),
      input_(std::make_unique<Input>()),
      audio_(std::make_unique<AudioDevice>()),
      assets_(*this) {
  // Comes before the storage fallback, which is handed this log.
  log_.SetCapture(config.captureLog);
  if (!storage_) storage_ = Storage::OpenInMemory(log_);
  if (!analytics_) analytics_ = std::make_unique<RecordingAnalytics>();
}

Engine::~Engine() {
  // The scene goes first, so anything it writes to the stores while being destroyed is in the
  // commit below.
  scene_.reset();
  if (storage_) storage_->Commit();
}

void Engine::RegisterScene(std::string name, SceneBuilder builder) {
  builders_[std::move(name)] = std::move(builder);
}

Scene& Engine::LoadScene(std::string_view name) {
  // A later request in the same frame overwrites this one.
  if (inFrame_) {
    pendingLoad_ = std::string(name);
    return *scene_;
  }
  DoLoad(std::string(name));
  return *scene_;
}

void Engine::ReloadScene() {
  if (scene_) pendingLoad_ = scene_->name();
}

void Engine::ReloadScene(std::function<void()> between) {
  if (!scene_) return;
  pendingLoad_ = scene_->name();
  pendingBetween_ = std::move(between);
}

void Engine::UnloadScene() {
  storage_->Commit();
  scene_.reset();
}

void Engine::LoadSceneAtFrameEnd(std::string_view name) { pendingLoad_ = std::string(name); }

void Engine::DoLoad(const std::string& name) {
  auto it = builders_.find(name);
  if (it == builders_.end()) {
    log_.Error("no scene named " + name);
    // With nothing loaded yet the caller still gets a scene to hold: an empty one.
    if (!scene_) scene_ = std::make_unique<Scene>(*this, name);
    return;
  }
  if (scene_) {
    storage_->Commit();
    scene_.reset();
  }
  // Runs while no scene exists. The exchange empties the member before the call, so the function
  // runs once and may queue another.
  if (pendingBetween_) std::exchange(pendingBetween_, nullptr)();
  scene_ = std::make_unique<Scene>(*this, name);
  SceneBuilder builder = it->second;  // a copy: the builder may register scenes
  scene_->Build([&] { builder(*scene_); });
  scene_->RunPendingStarts();
}

void Engine::Frame(float dt) {
  dt = std::clamp(dt, 0.0f, time_.maximumDeltaTime_);
  time_.unscaledDeltaTime_ = dt;
  // At a scale of 0.5, a dt of 0.02 moves the scaled time by 0.01 and the unscaled time by 0.02.
  time_.deltaTime_ = dt * time_.timeScale_;
  time_.time_ += time_.deltaTime_;
  time_.unscaledTime_ += dt;
  ++time_.frameCount_;
  inFrame_ = true;
  if (scene_) scene_->Frame();
  inFrame_ = false;
  input_->EndFrame();
  analytics_->Poll();
  storage_->Tick();
  if (pendingLoad_) {
    // The slot is emptied before loading, so a load queued while the new scene is built survives
    // until the next frame's end.
    std::string name = std::move(*pendingLoad_);
    pendingLoad_.reset();
    DoLoad(name);
  }
}

void Engine::RunFrames(int frames, float dt) {
  for (int i = 0; i < frames; ++i) Frame(dt);
}

// For example, 0.11 seconds at 0.04 is 2.75 frames, which runs 3.
void Engine::RunSeconds(float seconds, float dt) {
  // Both positive: adding a half and truncating rounds to the nearest frame.
  const int frames = static_cast<int>(seconds / dt + 0.5f);  // NOLINT(bugprone-incorrect-roundings)
  RunFrames(frames, dt);
}

}  // namespace brickfield
