/*
 * Synthesises the game's music and effects as float samples at one shared rate. Loop and Jingle
 * turn note numbers into frequencies with Midi and let AddNote mix each note into a growing
 * buffer, while Noise and Zap compute their samples directly. All four end in Clip, which limits
 * the range and hands out a shared read-only clip. MakeLevelSounds runs them with fixed scores and
 * a fixed seed.
 */
#include <cmath>
#include <numbers>

#include "content/level_assets.h"
#include "platform/audio.h"

namespace brickfield {

// ---- sounds

namespace {

constexpr int kRate = 22050;
constexpr float kTau = 2 * std::numbers::pi_v<float>;

// Note 69 is 440 Hz and twelve steps double the pitch, so 57 gives 220 Hz.
float Midi(int note) { return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f); }

struct Voice {
  enum class Wave { Sine, Square, Triangle } wave = Wave::Sine;
  float volume = 0.2f;
};

// Adds a note with a short attack and an exponential decay.
void AddNote(std::vector<float>& out, float start, float length, float freq, Voice v) {
  const auto from = static_cast<std::size_t>(start * kRate);
  const auto n = static_cast<std::size_t>(length * kRate);
  // Samples are added to what is already there, so notes may overlap and come in any order; the
  // buffer only ever grows here.
  if (out.size() < from + n) out.resize(from + n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / kRate;
    const float phase = std::fmod(freq * t, 1.0f);
    float s = 0;
    switch (v.wave) {
      case Voice::Wave::Sine:
        s = std::sin(kTau * phase);
        break;
      case Voice::Wave::Square:
        s = phase < 0.5f ? 0.6f : -0.6f;
        break;
      case Voice::Wave::Triangle:
        s = 4.0f * std::abs(phase - 0.5f) - 1.0f;
        break;
    }
    // The 10 ms ramp avoids a click, as the square and triangle waves start away from zero. The
    // decay reaches exp(-3), about 5%, at the end of the note.
    const float attack = std::min(1.0f, t / 0.01f);
    const float decay = std::exp(-3.0f * t / length);
    out[from + i] += v.volume * attack * decay * s;
  }
}

std::shared_ptr<const AudioClip> Clip(std::string name, std::vector<float> samples) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->sampleRate = kRate;
  for (float& s : samples) s = std::clamp(s, -1.0f, 1.0f);
  clip->samples = std::move(samples);
  return clip;
}

// A loop of `bars` bars of four beats over a chord progression: bass on the beat, an
// arpeggio in eighths above it.
std::shared_ptr<const AudioClip> Loop(std::string name, float bpm, const std::vector<int>& roots,
                                      const std::vector<int>& arp, Voice lead) {
  const float beat = 60.0f / bpm;
  std::vector<float> s;
  float t = 0;
  for (int root : roots) {
    for (int b = 0; b < 4; ++b) {
      AddNote(s, t + static_cast<float>(b) * beat, beat * 0.9f, Midi(root - 12),
              {Voice::Wave::Triangle, 0.22f});
      for (int e = 0; e < 2; ++e) {
        // Counts the eighths 0 to 7 within the bar. A shorter pattern repeats, and `arp` must not
        // be empty because its size is the divisor.
        const int step = b * 2 + e;
        AddNote(s, t + static_cast<float>(step) * beat * 0.5f, beat * 0.45f,
                Midi(root + arp[static_cast<std::size_t>(step) % arp.size()]), lead);
      }
    }
    t += 4 * beat;
  }
  // The last eighth stops at 3.95 beats of its bar, so this pads the tail with silence to whole
  // bars and a repeat stays on the beat.
  s.resize(static_cast<std::size_t>(t * kRate), 0.0f);
  return Clip(std::move(name), std::move(s));
}

std::shared_ptr<const AudioClip> Jingle(std::string name, const std::vector<int>& notes, float each,
                                        Voice v) {
  std::vector<float> s;
  // Each note rings for 2.5 steps, over the start of the next two: two notes at 0.06 s steps end
  // at 0.06 + 0.15 = 0.21 s.
  for (std::size_t i = 0; i < notes.size(); ++i)
    AddNote(s, static_cast<float>(i) * each, each * 2.5f, Midi(notes[i]), v);
  return Clip(std::move(name), std::move(s));
}

std::shared_ptr<const AudioClip> Noise(std::string name, float length, float volume,
                                       std::uint32_t seed) {
  std::vector<float> s(static_cast<std::size_t>(length * kRate));
  std::uint32_t x = seed;
  float low = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Unsigned overflow wraps by definition, so a given seed always yields the same noise.
    x = x * 1664525u + 1013904223u;
    const float white = static_cast<float>(x >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    low += 0.08f * (white - low);  // a rumble rather than a hiss
    const float t = static_cast<float>(i) / kRate;
    s[i] = volume * low * 3.0f * std::exp(-4.0f * t / length);
  }
  return Clip(std::move(name), std::move(s));
}

std::shared_ptr<const AudioClip> Zap(std::string name) {
  std::vector<float> s(static_cast<std::size_t>(0.12f * kRate));
  float phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    // The phase is summed step by step because the pitch falls, from 1400 Hz to about 320 Hz at
    // 0.12 s; frequency times time would sweep twice as fast.
    phase += (1400.0f - 9000.0f * t) / kRate;
    s[i] = 0.18f * std::exp(-18.0f * t) * (std::fmod(phase, 1.0f) < 0.5f ? 1.0f : -1.0f);
  }
  return Clip(std::move(name), std::move(s));
}

}  // namespace

LevelSounds MakeLevelSounds() {
  LevelSounds s;
  // One root per bar: four bars at 96 beats a minute last 16 * 0.625 = 10 s.
  s.menuMusic = Loop("menu_theme", 96, {60, 57, 53, 55}, {0, 4, 7, 12, 7, 4, 7, 4},
                     {Voice::Wave::Sine, 0.12f});
  s.flightMusic = {
      Loop("flight_theme_a", 132, {57, 57, 53, 55}, {0, 7, 12, 7, 3, 7, 12, 15},
           {Voice::Wave::Square, 0.06f}),
      Loop("flight_theme_b", 140, {62, 60, 58, 57}, {0, 3, 7, 10, 12, 10, 7, 3},
           {Voice::Wave::Square, 0.06f}),
  };
  s.resultMusic =
      Jingle("result_theme", {72, 76, 79, 84, 79, 84}, 0.16f, {Voice::Wave::Sine, 0.2f});
  s.click = Jingle("click", {88}, 0.02f, {Voice::Wave::Sine, 0.15f});
  s.laser = Zap("laser");
  s.explosion = Noise("explosion", 0.9f, 0.5f, 7);
  s.pickup = Jingle("pickup", {76, 83}, 0.06f, {Voice::Wave::Triangle, 0.25f});
  s.arrive = Jingle("arrive", {72, 79, 84}, 0.09f, {Voice::Wave::Triangle, 0.25f});
  s.star = Jingle("star", {96}, 0.04f, {Voice::Wave::Sine, 0.15f});
  return s;
}

}  // namespace brickfield
