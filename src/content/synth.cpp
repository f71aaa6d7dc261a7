/*
 * Renders notes and noise into float samples at kRate. Loop and Jingle work out when each note
 * starts and let AddNote mix it into one growing buffer; Noise fills its own. All of them finish
 * in Clip, and since sums may pass 1 before that, the clamp there is what bounds the result.
 */
#include "content/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brickfield::synth {

namespace {

constexpr float kTau = 2 * std::numbers::pi_v<float>;

}  // namespace

// Twelve semitones double the frequency: note 57 is 12 below 69, so it gives 220 Hz.
float Midi(int note) { return 440.0f * std::pow(2.0f, static_cast<float>(note - 69) / 12.0f); }

void AddNote(std::vector<float>& out, float start, float length, float freq, Voice v) {
  const auto from = static_cast<std::size_t>(start * kRate);
  const auto n = static_cast<std::size_t>(length * kRate);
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
        // At 0.6 the square has an RMS level of 0.6, close to the sine's 0.71; at full height it
        // would stand out at the same volume.
        s = phase < 0.5f ? 0.6f : -0.6f;
        break;
      case Voice::Wave::Triangle:
        // Runs from 1 at phase 0 through 0 at a quarter to -1 at a half, then back up.
        s = 4.0f * std::abs(phase - 0.5f) - 1.0f;
        break;
    }
    // The 10 ms ramp starts the note from silence, which avoids a click. The decay leaves about 5%
    // at the note's end.
    const float attack = std::min(1.0f, t / 0.01f);
    const float decay = std::exp(-3.0f * t / length);
    // Added, not assigned, so that overlapping notes sound together.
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

// At 96 bpm a beat is 0.625 s and a bar 2.5 s, so four roots give 10 s. The arpeggio restarts with
// each bar and wraps if it has fewer than eight steps; it must not be empty, because its size is
// the divisor.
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
        const int step = b * 2 + e;
        AddNote(s, t + static_cast<float>(step) * beat * 0.5f, beat * 0.45f,
                Midi(root + arp[static_cast<std::size_t>(step) % arp.size()]), lead);
      }
    }
    t += 4 * beat;
  }
  // The last eighth stops at 3.95 beats, so this pads the bar with silence up to its line.
  s.resize(static_cast<std::size_t>(t * kRate), 0.0f);
  return Clip(std::move(name), std::move(s));
}

std::shared_ptr<const AudioClip> Jingle(std::string name, const std::vector<int>& notes, float each,
                                        Voice v) {
  std::vector<float> s;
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
    x = x * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly and map to -1 up to just under 1.
    const float white = static_cast<float>(x >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
    low += 0.08f * (white - low);  // a rumble rather than a hiss
    const float t = static_cast<float>(i) / kRate;
    s[i] = volume * low * 3.0f * std::exp(-4.0f * t / length);
  }
  return Clip(std::move(name), std::move(s));
}

}  // namespace brickfield::synth
