/*
 * Synthesises the clips that fill LevelSounds, so that no audio files are read here. Music and
 * tonal effects are described as note tables for Loop and Jingle, the explosion comes from Noise,
 * and only the laser computes its own samples in Zap.
 */
#include <cmath>

#include "content/level_assets.h"
#include "content/synth.h"
#include "platform/audio.h"

namespace brickfield {

// ---- sounds

namespace {

using namespace synth;

// A square wave that falls in pitch from 1400 Hz by 9000 Hz per second, to about 320 Hz at 0.12 s.
// The phase is summed sample by sample because the frequency changes: frequency times time would
// sweep too fast.
std::shared_ptr<const AudioClip> Zap(std::string name) {
  std::vector<float> s(static_cast<std::size_t>(0.12f * kRate));
  float phase = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const float t = static_cast<float>(i) / kRate;
    phase += (1400.0f - 9000.0f * t) / kRate;
    s[i] = 0.18f * std::exp(-18.0f * t) * (std::fmod(phase, 1.0f) < 0.5f ? 1.0f : -1.0f);
  }
  return Clip(std::move(name), std::move(s));
}

}  // namespace

LevelSounds MakeLevelSounds() {
  LevelSounds s;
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
