/*
 * Checks three small components: a tab panel that shows one page at a time, a player of sound
 * cues, and a save trial that writes a value repeatedly. The panel tests follow the order in which
 * pages are shown and hidden through a probe on each page. The sound tests read the engine's list
 * of played clips, and the save tests compare the preferences with the save store to see which of
 * them was written.
 */
#include "game/tabs_sounds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/data_variables.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Writes when its page is shown or hidden.
class PageProbe : public Component {
 public:
  // Must be set before the page is first shown or hidden, since both handlers write through it
  // without a check. The list has to outlive the page.
  std::vector<std::string>* out = nullptr;

 protected:
  void OnEnable() override { out->push_back("show " + gameObject().name()); }
  void OnDisable() override { out->push_back("hide " + gameObject().name()); }
};

class TabsTest : public testing::EngineTest {
 protected:
  // The pages write into `events` as they go, so the scene must go first.
  ~TabsTest() override { engine.UnloadScene(); }

  // A panel of three tabs whose pages start hidden; tab 1 has no marker.
  Prefab Panel() {
    return [this](Scene& s) -> GameObject& {
      GameObject& root = s.CreateObject("Panel");
      Tabs& tabs = root.AddComponent<Tabs>();
      for (int i = 0; i < 3; ++i) {
        GameObject& button = s.CreateObject("Tab" + std::to_string(i), &root.transform());
        Tab& tab = button.AddComponent<Tab>();
        // Tab 1 keeps a null _image, so switching to or from it exercises the case without a
        // marker.
        if (i != 1) {
          button.AddComponent<RectTransform>();
          tab._image = &button.AddComponent<Image>();
          tab._image->SetEnabled(false);
        }
        GameObject& page = s.CreateObject("Page" + std::to_string(i), &root.transform());
        page.AddComponent<PageProbe>().out = &events;
        // The page is hidden while the panel is still being built. The event lists in the tests
        // begin with "show Page0", so building itself records nothing.
        page.SetActive(false);
        tab._content = &page;
        tabs._tabs.push_back(&tab);
      }
      return root;
    };
  }
  Tabs& MakePanel() {
    // The panel is added to a scene that is already loaded, and no frame has run when it is
    // returned. That lets a test call Switch before the first frame.
    LoadScene([](Scene& s) { s.CreateObject("Canvas"); });
    return *scene().Instantiate(Panel()).GetComponent<Tabs>();
  }
  bool Shown(Tabs& tabs, int i) {
    return tabs._tabs[static_cast<std::size_t>(i)]->_content->activeSelf();
  }
  // Null for tab 1, so ask only for the markers of tabs 0 and 2.
  Image* Marker(Tabs& tabs, int i) { return tabs._tabs[static_cast<std::size_t>(i)]->_image; }

  std::vector<std::string> events;
};

TEST_F(TabsTest, FirstFrameShowsTabZeroOnly) {
  Tabs& tabs = MakePanel();
  RunFrames(1);
  EXPECT_TRUE(tabs._initialized);
  EXPECT_TRUE(Shown(tabs, 0));
  EXPECT_FALSE(Shown(tabs, 1));
  EXPECT_FALSE(Shown(tabs, 2));
  EXPECT_TRUE(Marker(tabs, 0)->enabled());
  EXPECT_FALSE(Marker(tabs, 2)->enabled());
  EXPECT_EQ(tabs._curIndex, 0);
}

TEST_F(TabsTest, SwitchBeforeTheFirstFrameInitialisesFirst) {
  Tabs& tabs = MakePanel();
  tabs.Switch(2);
  // Switch first runs the pending initialisation, which shows page 0, and only then changes to
  // page 2. That explains the brief show and hide of page 0.
  EXPECT_THAT(events, ElementsAre("show Page0", "hide Page0", "show Page2"));
  EXPECT_EQ(tabs._curIndex, 2);

  // The first frame does not initialise again.
  events.clear();
  RunFrames(1);
  EXPECT_THAT(events, IsEmpty());
  EXPECT_TRUE(Shown(tabs, 2));
  EXPECT_FALSE(Shown(tabs, 0));
  EXPECT_TRUE(Marker(tabs, 2)->enabled());
  EXPECT_FALSE(Marker(tabs, 0)->enabled());
}

TEST_F(TabsTest, ATabWithoutMarkerSwitchesItsPageOnly) {
  Tabs& tabs = MakePanel();
  RunFrames(1);
  tabs.Switch(1);
  EXPECT_TRUE(Shown(tabs, 1));
  EXPECT_FALSE(Shown(tabs, 0));
  EXPECT_FALSE(Marker(tabs, 0)->enabled());
  tabs.Switch(1);  // the tab shown: hidden and shown again
  EXPECT_TRUE(Shown(tabs, 1));
  EXPECT_THAT(events,
              ElementsAre("show Page0", "hide Page0", "show Page1", "hide Page1", "show Page1"));
}

TEST_F(TabsTest, AnIndexOutsideTheTabsIsIgnored) {
  Tabs& tabs = MakePanel();
  RunFrames(1);
  // With three tabs, 3 is the first index past the end and -1 the first below the start. Both
  // leave page 0 showing, and a valid Switch still works afterwards.
  tabs.Switch(3);
  tabs.Switch(-1);
  EXPECT_EQ(tabs._curIndex, 0);
  EXPECT_TRUE(Shown(tabs, 0));
  tabs.Switch(2);
  EXPECT_TRUE(Shown(tabs, 2));
  EXPECT_FALSE(Shown(tabs, 0));
}

std::shared_ptr<const AudioClip> Clip(std::string name) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = std::move(name);
  clip->samples.assign(44100, 0.0f);
  return clip;
}

class SoundTest : public testing::EngineTest {
 protected:
  Sound& LoadSound(bool withSource) {
    LoadScene([withSource](Scene& s) {
      GameObject& o = s.CreateObject("Sound");
      // _playButton is deliberately left without a clip, while the other two cues get one.
      Sound& sound = o.AddComponent<Sound>();
      if (withSource) sound._audioSource = &o.AddComponent<AudioSource>();
      sound._endGame = Clip("end");
      sound._openUrl = Clip("url");
    });
    return *scene().FindObjectOfType<Sound>();
  }
};

TEST_F(SoundTest, AMissingClipSilencesOnlyItsCue) {
  Sound& sound = LoadSound(true);
  sound.PlayButton();
  EXPECT_THAT(engine.audio().played, IsEmpty());
  sound.EndGame();
  EXPECT_TRUE(sound._audioSource->isPlaying());
  sound.OpenUrl();
  EXPECT_THAT(engine.audio().played, ElementsAre("end", "url"));
  // The shared source now holds the last cue.
  EXPECT_EQ(sound._audioSource->clip, sound._openUrl);
  EXPECT_TRUE(sound._audioSource->isPlaying());

  // The clip is looked up on each call, so a cue assigned later plays without reloading the scene.
  sound._playButton = Clip("button");
  sound.PlayButton();
  EXPECT_THAT(engine.audio().played, ElementsAre("end", "url", "button"));
}

TEST_F(SoundTest, WithoutAnAudioSourceNothingPlays) {
  Sound& sound = LoadSound(false);
  sound.EndGame();
  sound.OpenUrl();
  EXPECT_THAT(engine.audio().played, IsEmpty());
}

class TestSaveTest : public testing::EngineTest {
 protected:
  // The counter asset is created before the scene and saves under its own name, "testSave", which
  // is separate from the "testValue" key that the trial writes.
  TestSaveTest() {
    counter = &engine.assets().Create<FloatData>("testSave");
    counter->_saveActivated = counter->_loadActivated = true;
  }
  TestSave& Load(bool inPrefs, int count) {
    LoadScene([=, this](Scene& s) {
      TestSave& t = s.CreateObject("TestSave").AddComponent<TestSave>();
      t._testSave = counter;
      t._saveInPrefs = inPrefs;
      t._countSave = count;
      t._value = 2.5f;
    });
    return *scene().FindObjectOfType<TestSave>();
  }
  FloatData* counter;
};

TEST_F(TestSaveTest, PreferenceRunWritesTheValueAndSwitchesTheSaveFormat) {
  TestSave& t = Load(true, 100);
  // Lets the game clock run on from its start, so the deltaTime of 0 below means no time passed
  // during the run.
  RunFrames(3);
  t.StartSave();
  EXPECT_EQ(engine.prefs().GetFloat("testValue"), 2.5f);
  // The save store switches to the binary format even though this run writes nothing to it under
  // "testValue".
  EXPECT_TRUE(engine.saves().binaryFormat());
  EXPECT_FALSE(engine.saves().Exists("testValue"));
  EXPECT_EQ(counter->Count(), 0.0f);
  // Measured on the game clock, which stands still within a frame.
  EXPECT_EQ(t.deltaTime, 0.0f);

  // This value exists only in the preferences, so reading it back shows that Load uses the same
  // place as the run.
  engine.prefs().SetFloat("testValue", 7.25f);
  t.Load();
  EXPECT_EQ(t._value, 7.25f);
}

TEST_F(TestSaveTest, SaveStoreRunRaisesTheCounterOncePerWrite) {
  // Must be stored before Load, because the counter picks it up while the scene is created. Five
  // writes then raise it from 10 to 15.
  engine.prefs().SetFloat("testSave", 10);
  TestSave& t = Load(false, 5);
  EXPECT_EQ(counter->Count(), 10.0f);  // loaded when created
  t.StartSave();
  EXPECT_EQ(counter->Count(), 15.0f);
  EXPECT_EQ(engine.prefs().GetFloat("testSave"), 15.0f);
  EXPECT_TRUE(engine.saves().binaryFormat());
  EXPECT_EQ(engine.saves().LoadFloat("testValue"), 2.5f);
  EXPECT_FALSE(engine.prefs().HasKey("testValue"));
}

}  // namespace
}  // namespace brickfield
