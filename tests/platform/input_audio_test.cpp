/*
 * Covers input, the screen's safe area and audio playback. Input events are posted between frames;
 * a probe component writes down what it sees in Update, while the touch and text tests query the
 * input directly and run frames to make its state advance. The audio tests load a scene with a
 * single source, run game time forward, and compare the source's playing state with the engine's
 * record of played clips.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/input.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::EngineTest;

/// Writes what a component sees of the input in each Update, one line per frame.
class InputProbe : public Component {
 public:
  explicit InputProbe(std::vector<std::string>* frames) : frames_(frames) {}
  // Each line has three mouse flags and then three key flags: pressed this frame, held, released
  // this frame. "DH-" is a fresh press, and "D-U" a press and release that both fell between two
  // frames.
  void Update() override {
    const Input& in = scene().input();
    std::string line;
    line += in.GetMouseButtonDown(0) ? "D" : "-";
    line += in.GetMouseButton(0) ? "H" : "-";
    line += in.GetMouseButtonUp(0) ? "U" : "-";
    line += " ";
    line += in.GetKeyDown('a') ? "d" : "-";
    line += in.GetKey('a') ? "h" : "-";
    line += in.GetKeyUp('a') ? "u" : "-";
    frames_->push_back(line);
  }

 private:
  std::vector<std::string>* frames_;
};

class InputTest : public EngineTest {
 protected:
  void SetUp() override {
    LoadScene([this](Scene& s) { s.CreateObject("Probe").AddComponent<InputProbe>(&frames); });
  }
  Input& in() { return engine.input(); }
  std::vector<std::string> frames;
};

TEST_F(InputTest, ButtonAndKeyEdgesLastOneFrameAndHoldingLastsUntilRelease) {
  in().PressMouse(0);
  in().PressKey('a');
  RunFrames(2);
  in().PressMouse(0);  // already held: no second edge
  RunFrames(1);
  in().ReleaseMouse(0);
  in().ReleaseKey('a');
  RunFrames(2);
  // Pressed and released between two frames: both edges, never held.
  in().PressMouse(0);
  in().ReleaseMouse(0);
  in().PressKey('a');
  in().ReleaseKey('a');
  RunFrames(1);
  in().ReleaseMouse(0);  // not held: no edge
  in().PressMouse(7);    // no such button
  RunFrames(1);
  EXPECT_EQ(frames, (std::vector<std::string>{"DH- dh-", "-H- -h-", "-H- -h-", "--U --u", "--- ---",
                                              "D-U d-u", "--- ---"}));
  EXPECT_FALSE(in().GetMouseButton(7));
}

TEST_F(InputTest, TouchPhasesAdvanceAndEndedTouchesAreDropped) {
  // Canceled stands for "no touch" here, so touch 0 is not asked for when there is none.
  auto phase = [&] { return in().touchCount() ? in().GetTouch(0).phase : TouchPhase::Canceled; };
  in().TouchBegin(4, {10, 10});
  EXPECT_EQ(phase(), TouchPhase::Began);
  RunFrames(1);
  EXPECT_EQ(phase(), TouchPhase::Stationary);
  in().TouchMove(4, {15, 12});
  // The moves go from (10,10) through (15,12) to (20,20). The delta adds up both steps, (5,2) and
  // (5,8), giving (10,10) and not just the last step.
  in().TouchMove(4, {20, 20});
  EXPECT_EQ(phase(), TouchPhase::Moved);
  // The delta is the movement since the last frame, over every move within it.
  EXPECT_EQ(in().GetTouch(0).deltaPosition, glm::vec2(10, 10));
  EXPECT_EQ(in().GetTouch(0).fingerId, 4);
  RunFrames(1);
  EXPECT_EQ(phase(), TouchPhase::Stationary);
  EXPECT_EQ(in().GetTouch(0).deltaPosition, glm::vec2(0, 0));
  // The ended touch stays readable until the next frame has run, so its final position can still
  // be picked up.
  in().TouchEnd(4, {20, 25});
  EXPECT_EQ(phase(), TouchPhase::Ended);
  EXPECT_EQ(in().GetTouch(0).position, glm::vec2(20, 25));
  RunFrames(1);
  EXPECT_EQ(in().touchCount(), 0);
  in().TouchEnd(4, {0, 0});  // unknown finger: nothing
  EXPECT_EQ(in().touchCount(), 0);
}

TEST_F(InputTest, AFingerLiftedInTheFrameItBeganEndsInTheNextFrame) {
  in().TouchBegin(1, {5, 5});
  in().TouchBegin(2, {50, 50});
  // The lift must not hide the Began phase, so the touch shows Began now and Ended, at the lifted
  // position, one frame later. After that it is dropped and finger 2 moves from index 1 to index
  // 0: an index is not a stable identity, fingerId is.
  in().TouchEnd(1, {6, 5});
  EXPECT_EQ(in().GetTouch(0).phase, TouchPhase::Began);
  RunFrames(1);
  ASSERT_EQ(in().touchCount(), 2);
  EXPECT_EQ(in().GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(in().GetTouch(0).position, glm::vec2(6, 5));
  EXPECT_EQ(in().GetTouch(1).phase, TouchPhase::Stationary);
  RunFrames(1);
  ASSERT_EQ(in().touchCount(), 1);
  EXPECT_EQ(in().GetTouch(0).fingerId, 2);
}

TEST_F(InputTest, TypedTextLastsOneFrame) {
  in().TypeText("ab");
  // A backspace is kept as a character of the typed text and does not erase the b, so the reader
  // has to apply it.
  in().TypeText("\b");
  EXPECT_EQ(in().inputString(), "ab\b");
  RunFrames(1);
  EXPECT_EQ(in().inputString(), "");
}

TEST(ScreenTest, SafeAreaIsTheWholeScreenUntilSet) {
  Screen s;
  EXPECT_EQ(s.size(), glm::vec2(720, 1280));
  EXPECT_EQ(s.safeArea(), (Rect{0, 0, 720, 1280}));
  s.SetSize(1080, 1920);
  EXPECT_EQ(s.safeArea(), (Rect{0, 0, 1080, 1920}));
  s.SetSafeArea({0, 80, 1080, 1760});
  // Once set, the safe area no longer follows the screen size. It keeps its height of 1760 here
  // until ResetSafeArea ties it to the full screen again.
  s.SetSize(1080, 2000);
  EXPECT_EQ(s.safeArea(), (Rect{0, 80, 1080, 1760}));
  s.ResetSafeArea();
  EXPECT_EQ(s.safeArea(), (Rect{0, 0, 1080, 2000}));
  s.SetSize(0, -5);  // a minimised window must not make a zero-sized screen
  EXPECT_EQ(s.size(), glm::vec2(1, 1));
}

// ---- audio

std::shared_ptr<AudioClip> Clip(std::string name, int sampleRate, std::size_t samples) {
  auto c = std::make_shared<AudioClip>();
  c->name = std::move(name);
  c->sampleRate = sampleRate;
  c->samples.assign(samples, 0.25f);
  return c;
}

TEST(AudioClipTest, LengthIsSamplesOverRate) {
  EXPECT_FLOAT_EQ(Clip("a", 100, 50)->length(), 0.5f);
  EXPECT_FLOAT_EQ(Clip("b", 44100, 44100 * 2)->length(), 2.0f);
  // A sample rate of zero gives length 0 instead of a division by zero.
  EXPECT_FLOAT_EQ(Clip("c", 0, 10)->length(), 0.0f);
}

class AudioTest : public EngineTest {
 protected:
  AudioSource& MakeSource(std::shared_ptr<AudioClip> clip, bool playOnAwake = false) {
    // The fields are set while the scene is being built, so playOnAwake and the clip are in place
    // when the source wakes.
    LoadScene([clip, playOnAwake](Scene& s) {
      auto& src = s.CreateObject("Speaker").AddComponent<AudioSource>();
      src.clip = clip;
      src.playOnAwake = playOnAwake;
    });
    return *scene().Find("Speaker")->GetComponent<AudioSource>();
  }
  const std::vector<std::string>& played() { return engine.audio().played; }
};

// 50 samples at 100 per second last 0.5 seconds: the source still plays after 0.4 and has finished
// by 0.6. Stop ends the second playback early but leaves its entry in the record, hence two
// entries.
TEST_F(AudioTest, PlayRecordsTheClipAndPlaysForItsLengthOfGameTime) {
  AudioSource& src = MakeSource(Clip("beep", 100, 50));
  EXPECT_FALSE(src.isPlaying());
  src.Play();
  EXPECT_EQ(played(), (std::vector<std::string>{"beep"}));
  EXPECT_TRUE(src.isPlaying());
  RunSeconds(0.4f);
  EXPECT_TRUE(src.isPlaying());
  RunSeconds(0.2f);
  EXPECT_FALSE(src.isPlaying());
  src.Play();
  src.Stop();
  EXPECT_FALSE(src.isPlaying());
  EXPECT_EQ(played().size(), 2u);
}

TEST_F(AudioTest, WithoutAClipNothingPlays) {
  AudioSource& src = MakeSource(nullptr);
  src.Play();
  src.Stop();
  EXPECT_FALSE(src.isPlaying());
  EXPECT_TRUE(played().empty());
}

TEST_F(AudioTest, ALoopingSourcePlaysUntilStopped) {
  // The clip lasts 0.1 seconds, so one second of game time is ten times its length and only
  // looping keeps the source playing.
  AudioSource& src = MakeSource(Clip("music", 100, 10));
  src.loop = true;
  src.Play();
  RunSeconds(1.0f);
  EXPECT_TRUE(src.isPlaying());
  src.Stop();
  EXPECT_FALSE(src.isPlaying());
}

TEST_F(AudioTest, PlayOnAwakeStartsWhenTheSceneLoads) {
  AudioSource& src = MakeSource(Clip("intro", 100, 100), true);
  EXPECT_EQ(played(), (std::vector<std::string>{"intro"}));
  EXPECT_TRUE(src.isPlaying());
}

}  // namespace
}  // namespace brickfield
