#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"

namespace brickfield {

/// A sound made by content from samples (no binary assets).
struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  std::vector<float> samples;  // mono, -1..1
  float length() const {
    return sampleRate > 0 ? static_cast<float>(samples.size()) / static_cast<float>(sampleRate)
                          : 0.0f;
  }
};

/// Where played clips go: the window front end mixes them; headless, they are recorded.
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  virtual void Play(const AudioClip& clip, float volume) {
    (void)volume;
    // Hours of headless play press thousands of buttons: keep only the recent past.
    if (played.size() >= kPlayedKept * 2)
      played.erase(played.begin(), played.end() - static_cast<std::ptrdiff_t>(kPlayedKept));
    played.push_back(clip.name);
  }
  /// Plays the clip over and over without a gap until it is stopped.
  virtual void PlayLooped(const AudioClip& clip, float volume) { Play(clip, volume); }
  virtual void Stop(const AudioClip& clip) { (void)clip; }
  /// Names of the clips played most recently, oldest first (at least the last kPlayedKept).
  std::vector<std::string> played;
  static constexpr std::size_t kPlayedKept = 256;
};

/// Plays its clip on the scene's audio device.
class AudioSource : public Component {
 public:
  std::shared_ptr<const AudioClip> clip;
  float volume = 1.0f;
  bool loop = false;
  bool playOnAwake = false;
  /// Music follows the music switch; every other source is an effect sound.
  bool music = false;
  /// With loop: the device itself repeats the clip, without a gap (a clip made to loop).
  bool seamless = false;

  void Play();
  void Stop();
  /// True from Play until the clip's length has passed on the game clock (or Stop).
  bool isPlaying() const;

  void Awake() override {
    if (playOnAwake) Play();
  }

 private:
  double playedAt_ = -1;
  bool playing_ = false;
};

}  // namespace brickfield
