/*
 * Checks that two saved switches silence music and sound effects independently, and that a missing
 * switch counts as on. Each row clears the preferences, writes its values and then builds the
 * scene, because the switches are read from the stores; playing both sources shows which clips
 * reach the audio engine.
 */
#include "game/settings.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/audio.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

class AudioSettingsTest : public testing::EngineTest {
 protected:
  // A scene as the level mode builds it: the switches read from the stores, one music
  // source and one effect source.
  void Build() {
    LoadScene([this](Scene& s) {
      s.CreateObject("Switches").AddComponent<AudioSettings>();
      music = &s.CreateObject("Music").AddComponent<AudioSource>();
      music->music = true;
      music->clip = Clip("tune");
      effect = &s.CreateObject("Sfx").AddComponent<AudioSource>();
      effect->clip = Clip("click");
    });
  }
  static std::shared_ptr<const AudioClip> Clip(const char* name) {
    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->samples.assign(441, 0.1f);
    return clip;
  }
  std::vector<std::string> PlayBoth() {
    engine.audio().played.clear();
    music->Play();
    effect->Play();
    return engine.audio().played;
  }
  AudioSource* music = nullptr;
  AudioSource* effect = nullptr;
};

TEST_F(AudioSettingsTest, TheSharedKeysSwitchMusicAndEffectsApart) {
  struct Case {
    int sound, music;  // -1: not saved
    std::vector<std::string> heard;
  };
  const Case cases[] = {
      {-1, -1, {"tune", "click"}},
      {1, 1, {"tune", "click"}},
      {0, 1, {"tune"}},
      {1, 0, {"click"}},
      {0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "sound " << c.sound << " music " << c.music);
    // The preferences outlive the scene that Build replaces, so without this wipe one row's
    // switches would carry over into the next.
    engine.prefs().DeleteAll();
    if (c.sound >= 0) engine.prefs().SetInt("SettingSound", c.sound);
    if (c.music >= 0) engine.prefs().SetInt("SettingMusic", c.music);
    Build();
    EXPECT_EQ(PlayBoth(), c.heard);
    // The music source must also report itself as stopped when its switch is 0, while -1 and 1
    // both leave it playing.
    EXPECT_EQ(music->isPlaying(), c.music != 0);
  }
}

}  // namespace
}  // namespace brickfield
