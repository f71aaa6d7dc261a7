#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"

namespace brickfield::synth {

/// The rate of every synthesised clip; the mixer resamples it to the device's.
inline constexpr int kRate = 22050;

/// The frequency of a MIDI note number (69 is A at 440 Hz).
float Midi(int note);

struct Voice {
  enum class Wave { Sine, Square, Triangle } wave = Wave::Sine;
  float volume = 0.2f;
};

/// Adds a note with a short attack and an exponential decay, growing `out` as needed.
void AddNote(std::vector<float>& out, float start, float length, float freq, Voice v);

/// A named clip of the samples, clamped to -1..1.
std::shared_ptr<const AudioClip> Clip(std::string name, std::vector<float> samples);

/// A loop of bars of four beats, one per root of `roots`: bass on the beat, an arpeggio
/// (semitones over the root) in eighths above it. It ends on the bar line, so it repeats
/// without a gap.
std::shared_ptr<const AudioClip> Loop(std::string name, float bpm, const std::vector<int>& roots,
                                      const std::vector<int>& arp, Voice lead);

/// Notes one after another, `each` seconds apart, each ringing on for 2.5 times that.
std::shared_ptr<const AudioClip> Jingle(std::string name, const std::vector<int>& notes, float each,
                                        Voice v);

/// A low-passed noise burst that fades out over `length` seconds; the seed makes it repeatable.
std::shared_ptr<const AudioClip> Noise(std::string name, float length, float volume,
                                       std::uint32_t seed);

}  // namespace brickfield::synth
