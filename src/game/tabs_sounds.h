#pragma once

#include <memory>
#include <vector>

#include "platform/audio.h"
#include "platform/object.h"

namespace brickfield {

class FloatData;
class Image;

/// One tab of a tabbed panel: its page and an optional marker.
class Tab : public Component {
 public:
  /// Enabled while the tab is shown; may be null.
  Image* _image = nullptr;
  /// The page of this tab.
  GameObject* _content = nullptr;

  void Activate();
  void Deactivate();

 protected:
  void Awake() override;
};

/// Shows one page of a tabbed panel at a time; tab 0 first.
class Tabs : public Component {
 public:
  std::vector<Tab*> _tabs;
  /// The tab shown.
  int _curIndex = 0;
  /// The first tab has been shown.
  bool _initialized = false;

  /// Hides the tab shown and shows tab `index`; an index outside the tabs is ignored.
  void Switch(int index);

 protected:
  void Start() override;

 private:
  void Init();
};

/// The interface sounds, played on one shared audio source: a new one replaces the one
/// playing.
class Sound : public Component {
 public:
  AudioSource* _audioSource = nullptr;
  std::shared_ptr<const AudioClip> _playButton;
  std::shared_ptr<const AudioClip> _endGame;
  std::shared_ptr<const AudioClip> _openUrl;

  void PlayButton();
  void EndGame();
  void OpenUrl();

 private:
  void Play(const std::shared_ptr<const AudioClip>& clip);

 protected:
  void Awake() override;
};

/// A developer's timing tool: writes one value many times to the preference store or to
/// the save store (switched to its binary format). Not part of play.
/// The shipped content does not place it.
class TestSave : public Component {
 public:
  static constexpr const char* kTestValueKey = "testValue";

  /// Raised once per write in the save-store run.
  FloatData* _testSave = nullptr;
  /// Writes per run.
  int _countSave = 100;
  /// true: the preference store; false: the save store.
  bool _saveInPrefs = false;
  /// Duration of the last run in milliseconds of the game clock.
  float deltaTime = 0;
  float _value = 0;

  /// One timing run.
  void StartSave();
  /// Reads "testValue" from the preference store into _value.
  void Load();

 protected:
  void Awake() override;
};

}  // namespace brickfield
