#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio.h"

namespace brickfield {

/// Adds up the clips that play, one voice per play, at one sample rate. It needs no device:
/// the SDL device calls Mix from its audio thread, tests call it directly.
class AudioMixer {
 public:
  explicit AudioMixer(int sampleRate, int maxVoices = 32);

  /// Starts a voice of the clip, resampled to the mixer's rate. When all voices are busy
  /// the oldest that does not loop gives way. A looping voice plays until it is stopped.
  void Add(const AudioClip& clip, float volume, bool loop = false);
  /// Silences every voice of the clip.
  void Stop(std::string_view clipName);
  /// Adds `frames` mono samples of the voices into `out`, clamped to -1..1, and drops the
  /// voices that have ended.
  void Mix(float* out, int frames);

  int sampleRate() const { return sampleRate_; }
  int voiceCount() const { return static_cast<int>(voices_.size()); }

 private:
  struct Voice {
    std::string name;
    std::vector<float> samples;
    std::size_t position = 0;
    float volume = 1.0f;
    bool loop = false;
  };

  int sampleRate_;
  int maxVoices_;
  std::vector<Voice> voices_;
};

/// The window front end's audio: clips mixed on SDL's default output device.
class SdlAudioDevice : public AudioDevice {
 public:
  /// Opens the default output (starting SDL's audio subsystem); null with the reason in
  /// `error` when there is none.
  static std::unique_ptr<SdlAudioDevice> Open(std::string* error = nullptr);
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;
  ~SdlAudioDevice() override;

  void Play(const AudioClip& clip, float volume) override;
  void PlayLooped(const AudioClip& clip, float volume) override;
  void Stop(const AudioClip& clip) override;
  int sampleRate() const { return mixer_.sampleRate(); }
  int voiceCount() const;

 private:
  SdlAudioDevice(std::uint32_t device, int sampleRate);
  static void Callback(void* self, std::uint8_t* stream, int bytes);

  std::uint32_t device_;
  AudioMixer mixer_;
};

}  // namespace brickfield
