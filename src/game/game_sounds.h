#pragma once

#include <array>
#include <memory>

#include "platform/audio.h"
#include "platform/object.h"

namespace brickfield {

class AudioDevice;
class Set;

/// What happened in play, each heard with a sound of its own.
enum class GameCue { Buy, Merge, BlockBreak, StageClear, Achievement };
inline constexpr int kGameCues = 5;

/// Plays the cue sounds. The interface's cues (buy, merge, achievement) go on the panels'
/// shared source at the end of the frame, so that they replace the button's click heard in
/// the same frame; the field's (a block broken, a stage cleared) go on a source of their own
/// and may overlap. At most one sound per cue a frame: ten balls bought at once are heard
/// once. A cue without a clip, or without its source, stays silent.
class GameSounds : public Component {
 public:
  AudioSource* _interfaceSource = nullptr;
  AudioSource* _fieldSource = nullptr;
  /// Indexed by GameCue.
  std::array<std::shared_ptr<const AudioClip>, kGameCues> _clips;

  void Play(GameCue cue);
  /// Adapters for the callback lists, whatever they carry.
  void Bought(int) { Play(GameCue::Buy); }
  void Merged(int) { Play(GameCue::Merge); }
  void BlockBroken() { Play(GameCue::BlockBreak); }
  void StageCleared() { Play(GameCue::StageClear); }
  /// Listens to the set's blocks as they go.
  void SetSpawned(Set* set);
  void Unlocked(int) { Play(GameCue::Achievement); }

 protected:
  void LateUpdate() override;

 private:
  std::array<bool, kGameCues> pending_{};
};

/// Keeps a looping music clip playing while the music switch is on: it starts on the first
/// frame, stops when the switch goes off and starts again when it comes back, follows the
/// output to a device opened later (the window opens its sound after its first frame), and
/// is silenced when the scene goes.
class MusicLoop : public Component {
 public:
  /// A looping music source (loop and music set) with its clip.
  AudioSource* _audioSource = nullptr;

  /// True while the loop is playing on the scene's device.
  bool Playing() const { return on_; }

 protected:
  void Start() override;
  void Update() override;
  void OnDisable() override;

 private:
  void Follow();

  bool started_ = false;
  bool on_ = false;
  const AudioDevice* device_ = nullptr;
};

}  // namespace brickfield
