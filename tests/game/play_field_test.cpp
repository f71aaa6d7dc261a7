/*
 * Exercises four play field components in small scenes built in code: a block that reports itself
 * when its health runs out, a sprite that fades with health, an object that ends after a delay,
 * and one that switches a list of objects on. Each test builds its scene in a LoadScene callback,
 * keeps raw pointers to what it needs, then drives it through damage, events, activation or
 * simulated time. Callbacks append to vectors outside the scene, so both the order and the number
 * of events can be compared.
 */
#include "game/play_field.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/health.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using ::testing::ElementsAre;

// Builds an active block with 10 health at pos. Link comes last, once health, sprite and collider
// exist, because the tests reach those three through the Area. The collider is a 0.9 square around
// the centre, so a block at (2, 3) covers x from 1.55 to 2.45 and y from 2.55 to 3.45.
GameObject& MakeBlock(Scene& s, const std::string& name, glm::vec2 pos) {
  GameObject& o = s.CreateObject(name);
  o.transform().SetLocalPosition({pos, 0.0f});
  auto& h = o.AddComponent<Health>();
  h._active = true;
  h._maxHealth = 10;
  h._health = 10;
  o.AddComponent<SpriteRenderer>();
  o.AddComponent<PolygonCollider2D>(
      std::vector<glm::vec2>{{-0.45f, -0.45f}, {0.45f, -0.45f}, {0.45f, 0.45f}, {-0.45f, 0.45f}});
  o.AddComponent<Area>().Link();
  return o;
}

class BlockTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    LoadScene([this](Scene& s) { area = MakeBlock(s, "Block", {2, 3}).GetComponent<Area>(); });
    // Joined once per test, so a second entry in removed means that the area itself fired twice.
    area->onNeedRemovedAction.Add([this](Area* a) { removed.push_back(a); });
  }
  Collider2D* AtBlock() { return scene().physics().OverlapPoint({2, 3}); }

  Area* area = nullptr;
  std::vector<Area*> removed;
};

TEST_F(BlockTest, AnEmptiedBlockLeavesOnceAndFromThenNeitherCollidesNorIsDrawn) {
  ASSERT_NE(area->Health(), nullptr);
  ASSERT_NE(area->_spriteRenderer, nullptr);
  // Proves that the point query finds the block while it is whole; without this the nullptr
  // expected later could pass for the wrong reason.
  ASSERT_EQ(AtBlock(), area->_collider);

  area->Health()->Damage(4);
  EXPECT_TRUE(removed.empty());
  EXPECT_TRUE(area->_collider->enabled());
  EXPECT_TRUE(area->_spriteRenderer->enabled());

  // 4 of the 10 health are already gone, so 6 empties the block exactly: reaching zero is enough.
  area->Health()->Damage(6);
  EXPECT_THAT(removed, ElementsAre(area));
  EXPECT_FALSE(area->_collider->enabled());
  EXPECT_FALSE(area->_spriteRenderer->enabled());
  EXPECT_EQ(AtBlock(), nullptr);

  area->Health()->Damage(100);
  RunFrames(2);
  EXPECT_EQ(removed.size(), 1u);
  EXPECT_NE(scene().Find("Block"), nullptr);  // the object stays until its set goes
}

TEST_F(BlockTest, ABlockSwitchedOffAndOnAgainStillLeavesOnce) {
  area->gameObject().SetActive(false);
  area->gameObject().SetActive(true);
  area->Health()->Damage(10);
  EXPECT_THAT(removed, ElementsAre(area));
}

class TransparentTest : public testing::EngineTest {};

TEST_F(TransparentTest, AlphaFollowsTheHealthFraction) {
  struct Case {
    float minAlpha;
    float percent;
    float alpha;
  };
  // The expected alpha is minAlpha + (1 - minAlpha) * percent: 0.4 + 0.6 * 0.5 = 0.7, and with a
  // minimum of 0 the alpha equals the percent.
  const std::vector<Case> cases = {
      {0.4f, 1.0f, 1.0f},  // opaque whatever alpha the sprite had
      {0.4f, 0.5f, 0.7f},
      {0.4f, 0.0f, 0.4f},
      {0.0f, 0.25f, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    Health* health = nullptr;
    SpriteRenderer* sprite = nullptr;
    LoadScene([&](Scene& s) {
      GameObject& o = s.CreateObject("Glass");
      health = &o.AddComponent<Health>();
      sprite = &o.AddComponent<SpriteRenderer>();
      sprite->color = {0.2f, 0.4f, 0.6f, 0.3f};
      o.AddComponent<Transparent>()._minAlpha = c.minAlpha;
    });
    RunFrames(1);
    // Fires the event directly, so each percent is exact and no health values need setting up.
    health->onPercentHealth.Invoke(c.percent);
    EXPECT_FLOAT_EQ(sprite->color.a, c.alpha);
    // Putting the first alpha back and comparing whole colours shows that red, green and blue were
    // left alone.
    EXPECT_EQ(sprite->color.WithAlpha(0.3f), (Color{0.2f, 0.4f, 0.6f, 0.3f}));
  }
}

TEST_F(TransparentTest, RealDamageFadesTheSprite) {
  Health* health = nullptr;
  SpriteRenderer* sprite = nullptr;
  LoadScene([&](Scene& s) {
    GameObject& o = s.CreateObject("Glass");
    health = &o.AddComponent<Health>();
    health->_active = true;
    health->_maxHealth = 10;
    health->_health = 10;
    sprite = &o.AddComponent<SpriteRenderer>();
    // The minimum alpha keeps its default here; 0.7 at half health and 0.4 at none both fit a
    // default of 0.4.
    o.AddComponent<Transparent>();
  });
  RunFrames(1);
  health->Damage(5);
  EXPECT_FLOAT_EQ(sprite->color.a, 0.7f);
  health->Damage(5);
  EXPECT_FLOAT_EQ(sprite->color.a, 0.4f);
}

// Looks at root objects only and skips those already marked for destruction, which can stay in the
// scene until the frame ends.
int CountNamed(Scene& s, const std::string& name) {
  int n = 0;
  for (Transform* t : s.roots())
    if (t->gameObject().name() == name && !t->gameObject().destroyRequested()) ++n;
  return n;
}

class DestoyAfterDelayTest : public testing::EngineTest {
 protected:
  // The builder captures the parameters by reference, so it may run only during this call; a test
  // that reloads the scene would need copies. The listeners are attached inside the builder
  // because with _autoEnable the start event has fired by the time Load returns.
  DestoyAfterDelay& Load(bool justDeactivate, bool withTemplates = true) {
    LoadScene([&, this](Scene& s) {
      GameObject& o = s.CreateObject("Effect");
      o.transform().SetLocalPosition({1, 2, 0});
      auto& d = o.AddComponent<DestoyAfterDelay>();
      d._autoEnable = true;
      d.timeLife = 1.5f;
      d._justDeactivate = justDeactivate;
      if (withTemplates) {
        d._startPref = [](Scene& sc) -> GameObject& { return sc.CreateObject("StartFx"); };
        d._endPref = [](Scene& sc) -> GameObject& { return sc.CreateObject("EndFx"); };
      }
      d.onStartDestroy.Add([this] { events.push_back("start"); });
      d.onFinishDestroy.Add([this] { events.push_back("finish"); });
      delay = &d;
    });
    return *delay;
  }

  DestoyAfterDelay* delay = nullptr;
  std::vector<std::string> events;
};

TEST_F(DestoyAfterDelayTest, CountsDownOnceFromEnablingAndDestroysItsObject) {
  DestoyAfterDelay& d = Load(false);
  EXPECT_THAT(events, ElementsAre("start"));
  ASSERT_EQ(CountNamed(scene(), "StartFx"), 1);
  EXPECT_EQ(scene().Find("StartFx")->transform().position(), glm::vec3(1, 2, 0));

  d.StartDestroy();  // during the countdown: nothing
  // 1.4 s is just short of the 1.5 s life; the further 0.2 s below passes it.
  RunSeconds(1.4f);
  EXPECT_THAT(events, ElementsAre("start"));
  EXPECT_EQ(CountNamed(scene(), "StartFx"), 1);
  EXPECT_EQ(CountNamed(scene(), "EndFx"), 0);

  RunSeconds(0.2f);
  EXPECT_THAT(events, ElementsAre("start", "finish"));
  ASSERT_EQ(CountNamed(scene(), "EndFx"), 1);
  EXPECT_EQ(scene().Find("EndFx")->transform().position(), glm::vec3(1, 2, 0));
  EXPECT_EQ(scene().Find("Effect"), nullptr);
}

TEST_F(DestoyAfterDelayTest, JustDeactivatingStartsOverOnTheNextEnable) {
  Load(true);
  RunSeconds(1.6f);
  EXPECT_THAT(events, ElementsAre("start", "finish"));
  // The pointer still holds after the end, because with _justDeactivate the object is switched
  // off, not destroyed.
  GameObject& effect = delay->gameObject();
  EXPECT_FALSE(effect.activeSelf());

  effect.SetActive(true);
  EXPECT_THAT(events, ElementsAre("start", "finish", "start"));
  EXPECT_EQ(CountNamed(scene(), "StartFx"), 2);
  RunSeconds(1.6f);
  EXPECT_THAT(events, ElementsAre("start", "finish", "start", "finish"));
  EXPECT_FALSE(effect.activeSelf());
}

TEST_F(DestoyAfterDelayTest, WithoutTemplatesOnlyTheEventsAndTheEnd) {
  Load(false, false);
  const std::size_t objects = scene().objectCount();
  RunSeconds(1.6f);
  EXPECT_THAT(events, ElementsAre("start", "finish"));
  // One object fewer: the effect is gone and no template copy was added.
  EXPECT_EQ(scene().objectCount(), objects - 1);
}

// OnEnable uses log unchecked, so log has to be set before the object's first enable.
struct EnableRecorder : Component {
  std::vector<std::string>* log = nullptr;
  void OnEnable() override { log->push_back(gameObject().name()); }
};

class ActivateOnEnableTest : public testing::EngineTest {};

TEST_F(ActivateOnEnableTest, SwitchesItsObjectsOnInListOrderAndSkipsDestroyedOnes) {
  std::vector<std::string> enabled;
  GameObject* activator = nullptr;
  GameObject* a = nullptr;
  GameObject* b = nullptr;
  LoadScene([&](Scene& s) {
    a = &s.CreateObject("A");
    b = &s.CreateObject("B");
    GameObject& gone = s.CreateObject("Gone");
    for (GameObject* o : {a, b, &gone}) {
      o->AddComponent<EnableRecorder>().log = &enabled;
      o->SetActive(false);
    }
    activator = &s.CreateObject("Activator");
    activator->SetActive(false);
    // The list order differs from the creation order, so B before A can come only from the list.
    // Gone is destroyed while still listed, which is the case to be skipped.
    activator->AddComponent<ActivateOnEnable>()._objects = {b, &gone, a};
    s.Destroy(gone);
  });
  RunFrames(1);
  ASSERT_TRUE(enabled.empty());

  activator->SetActive(true);
  EXPECT_THAT(enabled, ElementsAre("B", "A"));
  EXPECT_TRUE(a->activeSelf());
  EXPECT_TRUE(b->activeSelf());
}

}  // namespace
}  // namespace brickfield
