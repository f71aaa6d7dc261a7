/*
 * Checks which sounds reach the audio device for game events and for the music. A recording device
 * replaces the real one and logs plays, loops and stops in order. Tests call the cue methods of
 * GameSounds or load a music scene, run frames so that the sounds are handed over, and then
 * compare the log. The effects and music switches are engine state and are turned during the
 * tests.
 */
#include "game/game_sounds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/engine.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

// Tells plays, loops and stops apart.
class Device : public AudioDevice {
 public:
  void Play(const AudioClip& clip, float volume) override {
    AudioDevice::Play(clip, volume);
    log.push_back("play " + clip.name);
  }
  void PlayLooped(const AudioClip& clip, float volume) override {
    // Names the base version explicitly: a plain Play() call would reach the override above and
    // log the loop as a play as well.
    AudioDevice::Play(clip, volume);
    log.push_back("loop " + clip.name);
  }
  void Stop(const AudioClip& clip) override { log.push_back("stop " + clip.name); }
  std::vector<std::string> log;
};

// The name is what the log reports; the samples merely keep the clip from being empty.
std::shared_ptr<const AudioClip> Named(std::string name) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->samples.assign(4410, 0.1f);
  return clip;
}

class GameSoundsTest : public testing::EngineTest {
 protected:
  GameSoundsTest() { engine.SetAudioDevice(&device); }
  ~GameSoundsTest() override {
    // The device is a member of this class and is destroyed before the engine in the base class.
    // Unloading first lets the last stops reach a living device, and clearing the pointer keeps
    // the engine from using it afterwards.
    engine.UnloadScene();
    engine.SetAudioDevice(nullptr);
  }

  // With allClips false the merge cue is left without a clip, and the others keep theirs.
  GameSounds& LoadSounds(bool allClips = true) {
    LoadScene([this, allClips](Scene& s) {
      GameObject& o = s.CreateObject("Sounds");
      auto& panel = o.AddComponent<AudioSource>();
      auto& field = o.AddComponent<AudioSource>();
      auto& sounds = o.AddComponent<GameSounds>();
      sounds._interfaceSource = &panel;
      sounds._fieldSource = &field;
      // The position is the cue's number, so this order has to match GameCue.
      const char* names[] = {"buy", "merge", "break", "clear", "achievement"};
      for (int i = 0; i < kGameCues; ++i)
        if (allClips || i != static_cast<int>(GameCue::Merge))
          sounds._clips[static_cast<std::size_t>(i)] = Named(names[i]);
      // The click shares the interface source with GameSounds, which lets a cue on that source cut
      // it off. The pointer is valid while this scene is loaded.
      click = &panel;
      click->clip = Named("click");
    });
    return *scene().FindObjectOfType<GameSounds>();
  }

  Scene& LoadMusic() {
    return LoadScene([this](Scene& s) {
      GameObject& o = s.CreateObject("Music");
      auto& source = o.AddComponent<AudioSource>();
      source.clip = Named("theme");
      source.music = source.loop = source.seamless = true;
      o.AddComponent<MusicLoop>()._audioSource = &source;
    });
  }

  Device device;
  AudioSource* click = nullptr;
};

TEST_F(GameSoundsTest, EachCueIsHeardWithItsOwnClip) {
  GameSounds& sounds = LoadSounds();
  RunFrames(1);
  // Drops whatever the first frame logged, so the comparison covers the cues alone.
  device.log.clear();
  const std::pair<void (*)(GameSounds&), const char*> cues[] = {
      {[](GameSounds& g) { g.Bought(1); }, "play buy"},
      {[](GameSounds& g) { g.Merged(2); }, "play merge"},
      {[](GameSounds& g) { g.BlockBroken(); }, "play break"},
      {[](GameSounds& g) { g.StageCleared(); }, "play clear"},
      {[](GameSounds& g) { g.Unlocked(0); }, "play achievement"},
  };
  for (const auto& [fire, heard] : cues) {
    SCOPED_TRACE(heard);
    fire(sounds);
    // A cue is looked for after a frame has run, not straight after the call.
    RunFrames(1);
    ASSERT_FALSE(device.log.empty());
    EXPECT_EQ(device.log.back(), heard);
    device.log.clear();
  }
}

TEST_F(GameSoundsTest, ABuyReplacesTheClickOfItsFrameAndTenBuysAreHeardOnce) {
  GameSounds& sounds = LoadSounds();
  RunFrames(1);
  device.log.clear();
  click->Play();
  for (int i = 0; i < 10; ++i) sounds.Bought(1);
  for (int i = 0; i < 3; ++i) sounds.BlockBroken();
  RunFrames(1);
  // Ten buys and three breaks of one frame shrink to one play each. The break leaves the click
  // running, while the buy stops it first and takes its place.
  EXPECT_EQ(device.log,
            (std::vector<std::string>{"play click", "play break", "stop click", "play buy"}));
}

TEST_F(GameSoundsTest, ACueWithoutAClipOrWithEffectsOffIsSilent) {
  GameSounds& sounds = LoadSounds(false);
  RunFrames(1);
  device.log.clear();
  sounds.Merged(2);
  RunFrames(1);
  EXPECT_TRUE(device.log.empty());
  engine.audioSwitches().effects = false;
  sounds.Bought(1);
  sounds.BlockBroken();
  RunFrames(1);
  // This list is not emptied by clearing the log, so it covers the whole test, including the merge
  // cue without a clip.
  EXPECT_TRUE(device.played.empty());
  engine.audioSwitches().effects = true;
}

TEST_F(GameSoundsTest, TheMusicLoopsWhileTheSwitchIsOnAndStopsWhenItGoesOff) {
  LoadMusic();
  RunFrames(30);
  EXPECT_EQ(device.log, (std::vector<std::string>{"loop theme"})) << "started once, not per frame";
  // Turning the switch off has to stop the running loop, and turning it on again starts a new one.
  engine.audioSwitches().music = false;
  RunFrames(2);
  EXPECT_EQ(device.log.back(), "stop theme");
  engine.audioSwitches().music = true;
  RunFrames(2);
  EXPECT_EQ(device.log.back(), "loop theme");
  engine.UnloadScene();
  EXPECT_EQ(device.log.back(), "stop theme") << "left playing after its scene";
}

TEST_F(GameSoundsTest, WithTheSwitchOffNoMusicPlaysAtAll) {
  engine.audioSwitches().music = false;
  LoadMusic();
  RunFrames(30);
  // The switch was off before the scene was loaded, so not even a start followed by a stop is
  // accepted.
  EXPECT_TRUE(device.log.empty());
  engine.audioSwitches().music = true;
}

TEST_F(GameSoundsTest, TheMusicMovesToADeviceOpenedLater) {
  // Takes away the device set by the constructor, so the music has nowhere to play in its first
  // frames.
  engine.SetAudioDevice(nullptr);
  LoadMusic();
  RunFrames(2);
  // The window opens its sound after its first frame.
  engine.SetAudioDevice(&device);
  RunFrames(2);
  // The loop has to start on the late device, and just once, although its source was already
  // active before.
  EXPECT_EQ(device.log, (std::vector<std::string>{"loop theme"}));
}

}  // namespace
}  // namespace brickfield
