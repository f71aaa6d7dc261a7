#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/analytics.h"
#include "platform/assets.h"
#include "platform/clipboard.h"
#include "platform/local_clock.h"
#include "platform/log.h"
#include "platform/number_text.h"
#include "platform/player_files.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/stores.h"
#include "platform/time.h"

namespace brickfield {

class Input;
class AudioDevice;

/// What an engine is made with; tests take the in-memory defaults.
struct EngineConfig {
  std::uint64_t seed = 1;
  /// The stores; null gives an in-memory database.
  std::unique_ptr<Storage> storage;
  /// The analytics sink; null gives a recording one.
  std::unique_ptr<AnalyticsSink> analytics;
  bool captureLog = false;
};

/// One engine per run of the app (and per test): the services, the data assets and the
/// active scene. No global state: everything a component needs is reached from here.
class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine();

  Log& log() { return log_; }
  Random& random() { return random_; }
  LocalClock& clock() { return clock_; }
  Culture& culture() { return culture_; }
  Time& time() { return time_; }
  Storage& storage() { return *storage_; }
  PrefStore& prefs() { return storage_->prefs(); }
  SaveStore& saves() { return storage_->saves(); }
  AnalyticsSink& analytics() { return *analytics_; }
  Assets& assets() { return assets_; }
  Input& input() { return *input_; }
  AudioDevice& audio() { return audioOverride_ ? *audioOverride_ : *audio_; }
  /// Plays through `device` (owned by the caller, e.g. the window's mixer) until it is
  /// replaced; null gives the silent recording device back.
  void SetAudioDevice(AudioDevice* device) { audioOverride_ = device; }
  /// What AudioSource plays: effects and music are switched apart (the player's settings).
  struct AudioSwitches {
    bool effects = true;
    bool music = true;
  };
  AudioSwitches& audioSwitches() { return audioSwitches_; }
  Clipboard& clipboard() { return clipboardOverride_ ? *clipboardOverride_ : memoryClipboard_; }
  /// Uses `clipboard` (owned by the caller, e.g. the window's) until it is replaced; null
  /// gives the engine's own in-memory one back.
  void SetClipboard(Clipboard* clipboard) { clipboardOverride_ = clipboard; }
  /// The front end's way of handing files to the player; null (the default) where the data
  /// folder is the player's own.
  PlayerFiles* playerFiles() { return playerFiles_; }
  /// Owned by the caller, e.g. the page's front end; null removes it.
  void SetPlayerFiles(PlayerFiles* files) { playerFiles_ = files; }

  void RegisterScene(std::string name, SceneBuilder builder);
  /// Outside a frame: unloads the active scene (if any) and builds the named one at once,
  /// returning it. Inside a frame (from a component) it only queues the load for the end of
  /// the frame, as LoadSceneAtFrameEnd does, and returns the scene still running.
  Scene& LoadScene(std::string_view name);
  /// Queues a reload of the active scene; it happens at the end of the frame.
  void ReloadScene();
  /// Queues a reload of the active scene that runs `between` after the scene is destroyed
  /// (its stores committed) and before it is built again, e.g. to replace the stores.
  void ReloadScene(std::function<void()> between);
  /// Queues loading another scene at the end of the frame.
  void LoadSceneAtFrameEnd(std::string_view name);
  Scene* scene() { return scene_.get(); }
  /// Destroys the active scene now (outside a frame), committing the stores first.
  void UnloadScene();

  /// One frame of `dt` seconds (clamped to the maximum frame time).
  void Frame(float dt);
  void RunFrames(int frames, float dt = 1.0f / 60.0f);
  void RunSeconds(float seconds, float dt = 1.0f / 60.0f);
  /// Commits the stores (clean exit, pause).
  void CommitStores() { storage_->Commit(); }

  /// Asks the front end to leave this game for another one ("idle", "levels"); a front end
  /// that can follow reads it after the frame, one that cannot leaves it unread.
  void RequestSwitch(std::string game) { requestedSwitch_ = std::move(game); }
  /// The game asked for since the last call ("" for none); reading it clears it.
  std::string TakeSwitchRequest() { return std::exchange(requestedSwitch_, std::string()); }

 private:
  void DoLoad(const std::string& name);

  Log log_;
  Random random_;
  LocalClock clock_;
  Culture culture_;
  Time time_;
  std::unique_ptr<Storage> storage_;
  std::unique_ptr<AnalyticsSink> analytics_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<AudioDevice> audio_;
  AudioDevice* audioOverride_ = nullptr;
  AudioSwitches audioSwitches_;
  MemoryClipboard memoryClipboard_;
  Clipboard* clipboardOverride_ = nullptr;
  PlayerFiles* playerFiles_ = nullptr;
  Assets assets_;
  std::map<std::string, SceneBuilder, std::less<>> builders_;
  std::unique_ptr<Scene> scene_;
  std::optional<std::string> pendingLoad_;
  std::function<void()> pendingBetween_;
  bool inFrame_ = false;
  std::string requestedSwitch_;
};

}  // namespace brickfield
