// What the idle scene's content adds to be told apart at a glance and by ear: the tiers'
// looks, the cue sounds and the music loop, the achievements' rewards and progress lines.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/achievements.h"
#include "game/ball_movement.h"
#include "game/ball_trail.h"
#include "game/balls.h"
#include "game/game_sounds.h"
#include "game/statistics.h"
#include "platform/audio.h"
#include "platform/engine.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/stores.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

// Checks that the tiers, sounds and achievements the content supplies can be told apart and carry
// the right values. Some tests read the loaded content alone; the others call Open, which installs
// the game, loads the scene and runs two frames. An audio device owned by the fixture records what
// is played, with looped clips also kept in a list of their own. Settings that the scene takes up
// at load, such as the drawn flag and the music switch, have to be set before it opens.
const std::filesystem::path kAssets =
    std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "assets";

class Loops : public AudioDevice {
 public:
  void PlayLooped(const AudioClip& clip, float volume) override {
    // Passed on to the ordinary Play, so a loop is handled there like any other clip as well as
    // being noted here.
    AudioDevice::Play(clip, volume);
    looped.push_back(clip.name);
  }
  std::vector<std::string> looped;
};

class IdleLooksTest : public testing::EngineTest {
 protected:
  IdleLooksTest() : content(LoadIdleContent(kAssets)) { engine.SetAudioDevice(&device); }
  // The device and the content belong to this class and are destroyed before the engine in the
  // base class. The scene is unloaded and the device detached first, so the engine is not left
  // pointing at either.
  ~IdleLooksTest() override {
    engine.UnloadScene();
    engine.SetAudioDevice(nullptr);
  }
  void Open(bool drawn = false) {
    content->effects = drawn;
    InstallIdleGame(engine, *content);
    engine.LoadScene(kIdleSceneName);
    RunFrames(2);
  }
  // Returns a reference into the scene's list, valid only while the scene is loaded. An unknown id
  // fails the test but still returns a blank entry, so the caller can carry on without a null
  // check.
  Achievement& Entry(const std::string& id) {
    for (Achievement& a : scene().FindObjectOfType<Achievements>()->_list)
      if (a.id == id) return a;
    ADD_FAILURE() << "no achievement " << id;
    static Achievement none;
    return none;
  }

  std::unique_ptr<IdleContent> content;
  Loops device;
};

// What a ball shows besides its disc: its children's shapes and sizes.
std::string MarkOf(GameObject& ball) {
  std::string mark;
  // Children without a sprite add nothing. The text joins names and shape numbers in child order,
  // so the same parts in another order make a different mark.
  for (Transform* child : ball.transform().children())
    if (auto* s = child->gameObject().GetComponent<SpriteRenderer>())
      mark += child->gameObject().name() + ":" + std::to_string(static_cast<int>(s->shape)) + " ";
  return mark;
}

TEST_F(IdleLooksTest, EveryTierLooksItsOwnWhileItsColliderStaysAsItWas) {
  Open(true);
  auto* arrows = scene().FindObjectOfType<Arrows>();
  std::set<std::string> marks;
  std::set<std::vector<float>> colours;
  float lastDrawn = 0;
  const float r = content->balance.balls.radius;
  for (std::size_t i = 0; i < arrows->_tierArrowBases.size(); ++i) {
    const int tier = static_cast<int>(i) + 1;
    SCOPED_TRACE("tier " + std::to_string(tier));
    GameObject& ball = arrows->_tierArrowBases[i]->_pref(scene());
    // The collider grows by 4% of the base radius per tier: tier 1 has r, tier 6 has r * (1 + 0.04
    // * 5) = 1.2 r. The drawn disc is checked separately and only has to grow at every step.
    EXPECT_FLOAT_EQ(ball.GetComponent<CircleCollider2D>()->radius(),
                    r * (1.0f + 0.04f * static_cast<float>(tier - 1)));
    const auto* disc = ball.GetComponent<SpriteRenderer>();
    EXPECT_GT(disc->size.x, lastDrawn) << "not a size step above the tier below";
    lastDrawn = disc->size.x;
    colours.insert({disc->color.r, disc->color.g, disc->color.b});
    marks.insert(MarkOf(ball));
  }
  EXPECT_EQ(colours.size(), arrows->_tierArrowBases.size());
  EXPECT_EQ(marks.size(), arrows->_tierArrowBases.size()) << "two tiers share a mark";
}

TEST_F(IdleLooksTest, AHighTiersTrailFollowsWhereTheBallWasAndHidesWithFewerEffects) {
  Open(true);
  auto* arrows = scene().FindObjectOfType<Arrows>();
  // Index 7 is tier 8, one of the tiers that carry a trail.
  GameObject& ball = arrows->_tierArrowBases[7]->_pref(scene());
  auto* trail = ball.GetComponent<BallTrail>();
  ASSERT_TRUE(trail);
  ASSERT_GE(trail->_dots.size(), 2u);
  // Stops the ball's own movement, so that only the positions set below make the trail.
  ball.GetComponent<MoverPhys>()->_activated = false;
  // Across the field, a step a frame.
  for (int i = 0; i < 30; ++i) {
    // Moves x from -2.0 to 0.9 in steps of 0.1 with y fixed, so older positions always lie further
    // to the left.
    ball.transform().SetPosition({-2.0f + 0.1f * static_cast<float>(i), 0, 0});
    RunFrames(1);
  }
  const glm::vec3 here = ball.transform().position();
  float last = 0;
  for (const SpriteRenderer* dot : trail->_dots) {
    EXPECT_TRUE(dot->enabled());
    const glm::vec3 at = dot->transform().position();
    EXPECT_LT(at.x, here.x) << "not behind the ball";
    EXPECT_NEAR(at.y, here.y, 1e-4f);
    // The distance must grow strictly from dot to dot, so the list runs from the newest position
    // to the oldest and no two dots coincide.
    EXPECT_GT(here.x - at.x, last) << "the dots are not in order of age";
    last = here.x - at.x;
  }
  content->assets.reduceEffects->SetValue(true);
  RunFrames(1);
  for (const SpriteRenderer* dot : trail->_dots) EXPECT_FALSE(dot->enabled());
  content->assets.reduceEffects->SetValue(false);
}

TEST_F(IdleLooksTest, ARunThatDrawsNothingBuildsThePlainBall) {
  Open(false);
  auto* arrows = scene().FindObjectOfType<Arrows>();
  GameObject& ball = arrows->_tierArrowBases[7]->_pref(scene());
  EXPECT_TRUE(ball.transform().children().empty());
  // Without effects the disc is exactly as wide as the collider, twice its radius.
  EXPECT_FLOAT_EQ(ball.GetComponent<SpriteRenderer>()->size.x,
                  2 * ball.GetComponent<CircleCollider2D>()->radius());
}

TEST_F(IdleLooksTest, EachCueAndThePrestigeHaveASoundOfTheirOwn) {
  std::vector<std::shared_ptr<const AudioClip>> clips = content->cueClips;
  ASSERT_EQ(clips.size(), static_cast<std::size_t>(kGameCues));
  clips.push_back(content->endGameClip);
  clips.push_back(content->buttonClip);
  std::set<std::string> names;
  std::set<std::vector<float>> sounds;
  for (const auto& c : clips) {
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->samples.empty()) << c->name;
    EXPECT_LT(c->length(), 1.5f) << c->name << " is not short";
    names.insert(c->name);
    // The whole sample data is compared, so one sound stored under two names is caught as well.
    sounds.insert(c->samples);
  }
  EXPECT_EQ(names.size(), clips.size());
  EXPECT_EQ(sounds.size(), clips.size());
}

TEST_F(IdleLooksTest, TheMusicIsAQuietLoopThatEndsOnItsBarLine) {
  const AudioClip& music = *content->idleMusic;
  ASSERT_GT(music.length(), 4.0f);
  float loudest = 0;
  // The largest absolute sample is the peak, taken over negative swings too.
  for (float s : music.samples) loudest = std::max(loudest, std::abs(s));
  EXPECT_LT(loudest, 0.5f);
  // The notes have died away at the end, so the repeat starts without a click.
  EXPECT_LT(std::abs(music.samples.back()), 0.02f);
  EXPECT_LT(std::abs(music.samples.front()), 0.02f);
}

TEST_F(IdleLooksTest, TheMusicSwitchDecidesWhetherTheLoopPlays) {
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "on" : "off");
    engine.prefs().SetInt("SettingMusic", on ? 1 : 0);
    device.looped.clear();
    Open();
    RunSeconds(1);
    // Comparing the whole list also catches a loop started twice within the second.
    EXPECT_EQ(device.looped,
              on ? std::vector<std::string>{"idle_theme"} : std::vector<std::string>{});
    engine.UnloadScene();
  }
}

TEST_F(IdleLooksTest, BuyingAndMergingAreHeardInTheScene) {
  Open();
  content->assets.money->SetCount(1e6f);
  auto* arrows = scene().FindObjectOfType<Arrows>();
  device.played.clear();
  arrows->AddArrow(1);
  RunFrames(1);
  ASSERT_FALSE(device.played.empty());
  EXPECT_EQ(device.played.back(), "buy");
  // With the first purchase this makes at least 11 balls of tier 1, enough for a merge into tier
  // 2, which takes 10.
  for (int i = 0; i < 10; ++i) arrows->AddArrow(1);
  arrows->Merge(2);
  RunFrames(1);
  EXPECT_EQ(device.played.back(), "merge");
}

TEST_F(IdleLooksTest, ALockedAchievementSaysHowFarAlongItIs) {
  Open();
  auto* stats = scene().FindObjectOfType<Statistics>();
  struct Case {
    int stage;
    double earned;
    const char* stageLine;
    const char* earnedLine;
  };
  // The last case goes past both goals: stage 250 still reads 100 / 100, as progress is capped at
  // its target. The lines are read right after the statistics are set, with no frame in between.
  const Case cases[] = {
      {0, 0, "stage 0 / 100", "0 / 1M"},
      // The notation's own short form: below a million it writes every digit.
      {87, 450000, "stage 87 / 100", "450000 / 1M"},
      {100, 1e6, "stage 100 / 100", "1M / 1M"},
      {250, 5e9, "stage 100 / 100", "1M / 1M"},
  };
  for (const Case& c : cases) {
    stats->bestStage = c.stage;
    stats->moneyEarned = c.earned;
    EXPECT_EQ(Entry("Stage100").Progress(), c.stageLine);
    EXPECT_EQ(Entry("Earn1M").Progress(), c.earnedLine);
  }
  EXPECT_EQ(Entry("Tier3").Progress(), "tier 1 / 3");
  EXPECT_EQ(Entry("Prestige5").Progress(), "prestiges 0 / 5");
}

TEST_F(IdleLooksTest, TheShippedRewardsReachTheAchievements) {
  Open();
  // An id in the balance file that matches no achievement fails inside Entry, so a misspelt reward
  // is noticed.
  for (const auto& [id, crystals] : content->balance.achievementRewards)
    EXPECT_EQ(Entry(id).reward, crystals) << id;
  // An empty reward table would let the loop above pass without checking anything.
  EXPECT_FALSE(content->balance.achievementRewards.empty());
}

}  // namespace
}  // namespace brickfield
