/*
 * Feeds the mixer clips whose samples are known and pulls a few frames at a time, so each expected
 * output value can be worked out by hand. A voice keeps its position between pulls, which makes
 * the order and length of the Mix calls part of what a test expects.
 */
#include "app/sdl_audio.h"

#include <gtest/gtest.h>

#include <vector>

namespace brickfield {
namespace {

AudioClip Constant(const char* name, float value, int count, int rate = 44100) {
  return AudioClip{name, rate, std::vector<float>(static_cast<std::size_t>(count), value)};
}

// One float per frame: the mixed output is a single channel.
std::vector<float> Mix(AudioMixer& m, int frames) {
  std::vector<float> out(static_cast<std::size_t>(frames), 0.0f);
  m.Mix(out.data(), frames);
  return out;
}

// Both voices give 0.25 * 1 + 0.5 * 0.5 = 0.5 for two frames. The first pull uses three of the
// four samples of "a", leaving one for the second.
TEST(AudioMixer, VoicesAddUpWithTheirVolumesAndEndWithTheirClip) {
  AudioMixer m(44100);
  m.Add(Constant("a", 0.25f, 4), 1.0f);
  m.Add(Constant("b", 0.5f, 2), 0.5f);
  EXPECT_EQ(m.voiceCount(), 2);
  const std::vector<float> first = Mix(m, 3);
  EXPECT_FLOAT_EQ(first[0], 0.5f);
  EXPECT_FLOAT_EQ(first[1], 0.5f);
  EXPECT_FLOAT_EQ(first[2], 0.25f);
  EXPECT_EQ(m.voiceCount(), 1);  // "b" is over
  const std::vector<float> second = Mix(m, 3);
  EXPECT_FLOAT_EQ(second[0], 0.25f);
  EXPECT_FLOAT_EQ(second[1], 0.0f);
  EXPECT_EQ(m.voiceCount(), 0);
}

// 0.8 + 0.8 = 1.6 is cut to 1. A voice at volume 0 would not change the sum, so only the count
// shows that it was skipped.
TEST(AudioMixer, LoudSumsAreClampedAndSilentPlaysAreSkipped) {
  AudioMixer m(44100);
  m.Add(Constant("a", 0.8f, 2), 1.0f);
  m.Add(Constant("b", 0.8f, 2), 1.0f);
  m.Add(Constant("c", -0.9f, 2), 0.0f);
  m.Add(AudioClip{"empty", 44100, {}}, 1.0f);
  EXPECT_EQ(m.voiceCount(), 2);
  EXPECT_FLOAT_EQ(Mix(m, 1)[0], 1.0f);
}

TEST(AudioMixer, StopSilencesEveryVoiceOfTheClip) {
  AudioMixer m(44100);
  m.Add(Constant("hit", 0.1f, 100), 1.0f);
  m.Add(Constant("hit", 0.1f, 100), 1.0f);
  m.Add(Constant("coin", 0.2f, 100), 1.0f);
  m.Stop("hit");
  EXPECT_EQ(m.voiceCount(), 1);
  EXPECT_FLOAT_EQ(Mix(m, 1)[0], 0.2f);
}

TEST(AudioMixer, ALoopingVoiceRepeatsWithoutAGapUntilItIsStopped) {
  AudioMixer m(44100);
  m.Add(AudioClip{"loop", 44100, {0.1f, 0.2f, 0.3f}}, 1.0f, true);
  // Past its end within one buffer, and again over several.
  EXPECT_EQ(Mix(m, 7), (std::vector<float>{0.1f, 0.2f, 0.3f, 0.1f, 0.2f, 0.3f, 0.1f}));
  // Seven frames ended one sample into the third pass, so this pull resumes at 0.2.
  EXPECT_EQ(Mix(m, 2), (std::vector<float>{0.2f, 0.3f}));
  EXPECT_EQ(m.voiceCount(), 1);
  m.Stop("loop");
  EXPECT_EQ(Mix(m, 2), (std::vector<float>{0.0f, 0.0f}));
  EXPECT_EQ(m.voiceCount(), 0);
}

// The limit is two voices. The looping one is the oldest, yet "hit" gives way: 0.1 + 0.4 = 0.5,
// where losing the music would give 0.6.
TEST(AudioMixer, TheMusicKeepsItsVoiceWhenEffectsFillTheRest) {
  AudioMixer m(44100, 2);
  m.Add(Constant("music", 0.1f, 10), 1.0f, true);
  m.Add(Constant("hit", 0.2f, 10), 1.0f);
  m.Add(Constant("coin", 0.4f, 10), 1.0f);
  EXPECT_EQ(m.voiceCount(), 2);
  EXPECT_FLOAT_EQ(Mix(m, 1)[0], 0.5f) << "music and the newest effect";
}

// 0.2 + 0.4 = 0.6: "first" is gone.
TEST(AudioMixer, WhenAllVoicesAreBusyTheOldestGivesWay) {
  AudioMixer m(44100, 2);
  m.Add(Constant("first", 0.1f, 10), 1.0f);
  m.Add(Constant("second", 0.2f, 10), 1.0f);
  m.Add(Constant("third", 0.4f, 10), 1.0f);
  EXPECT_EQ(m.voiceCount(), 2);
  EXPECT_FLOAT_EQ(Mix(m, 1)[0], 0.6f);
}

// At half the output rate each frame advances half a sample, so out[1] lies midway between 0 and
// 0.5.
TEST(AudioMixer, ClipsOfAnotherRateAreResampledToTheirLength) {
  AudioMixer m(44100);
  AudioClip ramp{"ramp", 22050, {0.0f, 0.5f, 1.0f, 0.5f}};
  m.Add(ramp, 1.0f);
  const std::vector<float> out = Mix(m, 10);
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  EXPECT_FLOAT_EQ(out[1], 0.25f);
  EXPECT_FLOAT_EQ(out[2], 0.5f);
  EXPECT_FLOAT_EQ(out[4], 1.0f);
  EXPECT_FLOAT_EQ(out[8], 0.0f);  // twice as many samples, then silence
  EXPECT_EQ(m.voiceCount(), 0);
}

}  // namespace
}  // namespace brickfield
