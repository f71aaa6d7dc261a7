/*
 * Mixes the playing clips into mono float samples and feeds them to SDL's default output. Each
 * play copies its clip into a voice, resampled when the rates differ. SDL's audio thread then
 * calls Callback, which zeroes the buffer and has Mix add the voices and drop those that ended.
 * The voice list is shared between that thread and the callers, so the device's methods change or
 * count it under SDL's device lock; the mixer itself takes none.
 */
#include "app/sdl_audio.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brickfield {

AudioMixer::AudioMixer(int sampleRate, int maxVoices)
    : sampleRate_(std::max(1, sampleRate)), maxVoices_(std::max(1, maxVoices)) {}

void AudioMixer::Add(const AudioClip& clip, float volume, bool loop) {
  if (clip.samples.empty() || clip.sampleRate <= 0 || volume <= 0.0f) return;
  Voice v;
  v.name = clip.name;
  v.volume = volume;
  v.loop = loop;
  if (clip.sampleRate == sampleRate_) {
    v.samples = clip.samples;
  } else {
    // Linear interpolation: the clips are synthesised tones, where it is plenty.
    const double step = static_cast<double>(clip.sampleRate) / sampleRate_;
    // A 22050 Hz clip in a 44100 Hz mixer has step 0.5, so 100 samples become 200. The last one
    // reads position 99.5, where the neighbour index is held at 99 instead of running past the
    // end.
    const auto count =
        static_cast<std::size_t>(std::ceil(static_cast<double>(clip.samples.size()) / step));
    v.samples.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const double at = static_cast<double>(i) * step;
      const auto a = static_cast<std::size_t>(at);
      const std::size_t b = std::min(a + 1, clip.samples.size() - 1);
      const float t = static_cast<float>(at - static_cast<double>(a));
      v.samples.push_back(clip.samples[a] + (clip.samples[b] - clip.samples[a]) * t);
    }
  }
  if (static_cast<int>(voices_.size()) >= maxVoices_) {
    // The music goes on under a burst of effects.
    auto oldest =
        std::find_if(voices_.begin(), voices_.end(), [](const Voice& o) { return !o.loop; });
    // Voices are appended, so the first match is the oldest. When every voice loops, the oldest
    // loop goes instead.
    voices_.erase(oldest != voices_.end() ? oldest : voices_.begin());
  }
  voices_.push_back(std::move(v));
}

void AudioMixer::Stop(std::string_view clipName) {
  std::erase_if(voices_, [&](const Voice& v) { return v.name == clipName; });
}

void AudioMixer::Mix(float* out, int frames) {
  if (frames <= 0) return;
  const auto n = static_cast<std::size_t>(frames);
  for (Voice& v : voices_) {
    std::size_t done = 0;
    // Add refuses empty clips, so a looping voice advances on each pass; with no samples this
    // would never end. A loop shorter than the buffer wraps several times in one call.
    while (done < n) {
      const std::size_t count = std::min(n - done, v.samples.size() - v.position);
      for (std::size_t i = 0; i < count; ++i) out[done + i] += v.samples[v.position + i] * v.volume;
      v.position += count;
      done += count;
      if (!v.loop) break;
      // Wrapping at once keeps a looping voice from being erased as ended below.
      if (v.position >= v.samples.size()) v.position = 0;
    }
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
  std::erase_if(voices_, [](const Voice& v) { return v.position >= v.samples.size(); });
}

std::unique_ptr<SdlAudioDevice> SdlAudioDevice::Open(std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error) *error = std::string("no audio: ") + SDL_GetError();
    return nullptr;
  }
  constexpr int kRate = 44100;
  // Made before the device is opened because the callback needs its address. Id 0 means not open,
  // and the destructor then skips the close.
  std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice(0, kRate));
  SDL_AudioSpec want{};
  want.freq = kRate;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;
  want.callback = &SdlAudioDevice::Callback;
  want.userdata = device.get();
  // No changes allowed: SDL converts to whatever the hardware takes, so the mixer's rate
  // and format hold. The device opens paused; the first Play starts it.
  device->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  if (device->device_ == 0) {
    if (error) *error = std::string("no audio: ") + SDL_GetError();
    device.reset();
  }
  return device;
}

SdlAudioDevice::SdlAudioDevice(std::uint32_t device, int sampleRate)
    : device_(device), mixer_(sampleRate) {}

SdlAudioDevice::~SdlAudioDevice() {
  // Closing first ends the callbacks, which use the mixer that is destroyed after this body.
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudioDevice::Play(const AudioClip& clip, float volume) {
  SDL_LockAudioDevice(device_);
  mixer_.Add(clip, volume);
  SDL_UnlockAudioDevice(device_);
  SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioDevice::PlayLooped(const AudioClip& clip, float volume) {
  SDL_LockAudioDevice(device_);
  mixer_.Add(clip, volume, true);
  SDL_UnlockAudioDevice(device_);
  SDL_PauseAudioDevice(device_, 0);
}

void SdlAudioDevice::Stop(const AudioClip& clip) {
  SDL_LockAudioDevice(device_);
  mixer_.Stop(clip.name);
  SDL_UnlockAudioDevice(device_);
}

int SdlAudioDevice::voiceCount() const {
  SDL_LockAudioDevice(device_);
  const int n = mixer_.voiceCount();
  SDL_UnlockAudioDevice(device_);
  return n;
}

void SdlAudioDevice::Callback(void* self, std::uint8_t* stream, int bytes) {
  std::memset(stream, 0, static_cast<std::size_t>(bytes));
  auto* device = static_cast<SdlAudioDevice*>(self);
  // Mono, so one float is one frame: 2048 bytes are 512 frames. SDL holds the device lock during
  // the callback.
  device->mixer_.Mix(reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float)));
}

}  // namespace brickfield
