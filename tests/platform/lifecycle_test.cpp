/*
 * Checks the order and timing in which a scene calls the hooks of its components: on load, over
 * frames, on activation, destruction and reload. Each fixture test loads a scene of probes that
 * append to one journal held by the fixture, acts on it, steps frames and compares the journal
 * with an exact sequence. Tests that care only about later calls clear the journal after loading.
 * The last test builds its own engine and checks how transforms follow their parents.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::EngineTest;

/// Records every hook it receives into a shared journal, as "name:Hook".
class Probe : public Component {
 public:
  explicit Probe(std::vector<std::string>* journal) : journal_(journal) {}
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void FixedUpdate() override { ++fixedUpdates; }
  void Update() override {
    ++updates;
    // Calling through a copy keeps the running lambda and its captures alive when its body sets
    // onUpdate to null, as the spawner and killer hooks below do.
    auto f = onUpdate;  // the hook may clear itself
    if (f) f();
  }
  void LateUpdate() override { ++lateUpdates; }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }

  std::function<void()> onUpdate;
  // Per-frame calls are counted, not journalled, so a journal comparison does not depend on how
  // many frames ran.
  int updates = 0, fixedUpdates = 0, lateUpdates = 0;

 private:
  void Note(const char* hook) { journal_->push_back(name() + ":" + hook); }
  // Not owned. It must outlive the probe, because OnDisable and OnDestroy still write through it
  // while a scene is torn down.
  std::vector<std::string>* journal_;
};

class LifecycleTest : public EngineTest {
 protected:
  // The journal is destroyed after this body but before the base class part that holds the engine,
  // so a later unload would push into a dead vector.
  ~LifecycleTest() override { engine.UnloadScene(); }  // probes write to the journal
  std::vector<std::string> journal;
  GameObject& MakeProbe(Scene& s, const std::string& name, Transform* parent = nullptr) {
    GameObject& o = s.CreateObject(name, parent);
    o.AddComponent<Probe>(&journal);
    return o;
  }
  // Find skips inactive objects and its result is dereferenced unchecked, so the named object must
  // exist and be active.
  Probe& ProbeOf(const std::string& name) { return *scene().Find(name)->GetComponent<Probe>(); }
};

TEST_F(LifecycleTest, SceneLoadWakesInHierarchyOrderThenStartsAll) {
  LoadScene([this](Scene& s) {
    GameObject& a = MakeProbe(s, "A");
    MakeProbe(s, "A1", &a.transform());
    MakeProbe(s, "B");
  });
  // Awake and OnEnable come as a pair for each object, parent before child and roots in creation
  // order. Start follows in a second pass, once every object is awake.
  EXPECT_EQ(journal,
            (std::vector<std::string>{"A:Awake", "A:OnEnable", "A1:Awake", "A1:OnEnable", "B:Awake",
                                      "B:OnEnable", "A:Start", "A1:Start", "B:Start"}));
  RunFrames(1);
  EXPECT_EQ(ProbeOf("A").updates, 1);
  EXPECT_EQ(ProbeOf("A").lateUpdates, 1);
}

TEST_F(LifecycleTest, InstantiateDuringUpdateWakesAtOnceAndStartsNextFrame) {
  LoadScene([this](Scene& s) { MakeProbe(s, "Spawner"); });
  journal.clear();
  Probe& spawner = ProbeOf("Spawner");
  Prefab prefab = [this](Scene& s) -> GameObject& { return MakeProbe(s, "Child"); };
  spawner.onUpdate = [&] {
    // Cleared first, so that the two frames below spawn one child and not two.
    spawner.onUpdate = nullptr;
    scene().Instantiate(prefab, {1, 2, 0}, glm::quat(1, 0, 0, 0));
    journal.push_back("after Instantiate");
  };
  RunFrames(1);
  // Awake and OnEnable run inside the Instantiate call, ahead of the marker. Start and the first
  // Update are held back to the next frame.
  EXPECT_EQ(journal,
            (std::vector<std::string>{"Child:Awake", "Child:OnEnable", "after Instantiate"}));
  EXPECT_EQ(ProbeOf("Child").updates, 0);
  EXPECT_EQ(scene().Find("Child")->transform().position(), glm::vec3(1, 2, 0));
  RunFrames(1);
  EXPECT_EQ(journal.back(), "Child:Start");
  EXPECT_EQ(ProbeOf("Child").updates, 1);
}

TEST_F(LifecycleTest, SetActiveFalseThenTrue) {
  LoadScene([this](Scene& s) {
    GameObject& p = MakeProbe(s, "P");
    MakeProbe(s, "C", &p.transform());
  });
  journal.clear();
  // Kept from before the deactivation, since Find would no longer return the object.
  GameObject& p = *scene().Find("P");
  p.SetActive(false);
  EXPECT_EQ(journal, (std::vector<std::string>{"P:OnDisable", "C:OnDisable"}));
  // The child's own flag was never changed; an inactive parent is enough to hide it.
  EXPECT_FALSE(scene().Find("C"));
  RunFrames(2);
  EXPECT_EQ(p.GetComponent<Probe>()->updates, 0);
  journal.clear();
  p.SetActive(true);
  // Reactivation repeats OnEnable alone: Awake and Start already ran at load and do not come
  // again.
  EXPECT_EQ(journal, (std::vector<std::string>{"P:OnEnable", "C:OnEnable"}));
}

TEST_F(LifecycleTest, InactiveAtLoadWakesOnFirstActivation) {
  // The object is deactivated while the scene is still being built, before any hook runs, so even
  // Awake waits for the first activation.
  LoadScene([this](Scene& s) { MakeProbe(s, "Sleeper").SetActive(false); });
  EXPECT_TRUE(journal.empty());
  GameObject* o = nullptr;
  // Find would miss an inactive object, so the search goes through the root transforms, where an
  // object made without a parent is listed.
  for (Transform* t : scene().roots())
    if (t->gameObject().name() == "Sleeper") o = &t->gameObject();
  ASSERT_TRUE(o);
  o->SetActive(true);
  EXPECT_EQ(journal, (std::vector<std::string>{"Sleeper:Awake", "Sleeper:OnEnable"}));
  RunFrames(1);
  EXPECT_EQ(journal.back(), "Sleeper:Start");
}

TEST_F(LifecycleTest, DestroyDuringUpdateHappensAtFrameEnd) {
  LoadScene([this](Scene& s) {
    GameObject& v = MakeProbe(s, "Victim");
    MakeProbe(s, "VictimChild", &v.transform());
    MakeProbe(s, "Killer");
  });
  journal.clear();
  GameObject& victim = *scene().Find("Victim");
  // The handle can be asked after the object is gone, which the plain reference above cannot.
  Ref<GameObject> handle(victim);
  Probe& killer = ProbeOf("Killer");
  killer.onUpdate = [&] {
    killer.onUpdate = nullptr;
    scene().Destroy(victim);
    journal.push_back("marked");
    EXPECT_TRUE(handle.alive());
  };
  RunFrames(1);
  // Destroy only queues the object, so the marker comes first. At the end of the frame the whole
  // subtree is disabled, and only then destroyed, parent first in both passes.
  EXPECT_EQ(journal,
            (std::vector<std::string>{"marked", "Victim:OnDisable", "VictimChild:OnDisable",
                                      "Victim:OnDestroy", "VictimChild:OnDestroy"}));
  EXPECT_FALSE(handle.alive());
  EXPECT_EQ(handle.get(), nullptr);
  EXPECT_FALSE(scene().Find("VictimChild"));
}

TEST_F(LifecycleTest, DisabledComponentGetsNoUpdateAndStartWaits) {
  LoadScene([this](Scene& s) {
    GameObject& o = MakeProbe(s, "Off");
    o.GetComponent<Probe>()->SetEnabled(false);
  });
  // Awake needs only an active object and runs even for a disabled component; OnEnable and Start
  // wait for SetEnabled(true).
  EXPECT_EQ(journal, (std::vector<std::string>{"Off:Awake"}));
  RunFrames(2);
  Probe& p = ProbeOf("Off");
  EXPECT_EQ(p.updates, 0);
  p.SetEnabled(true);
  RunFrames(1);
  EXPECT_EQ(journal, (std::vector<std::string>{"Off:Awake", "Off:OnEnable", "Off:Start"}));
  EXPECT_EQ(p.updates, 1);
}

TEST_F(LifecycleTest, FixedStepsFollowTheAccumulatedTime) {
  LoadScene([this](Scene& s) { MakeProbe(s, "P"); });
  RunSeconds(1.0f);  // 60 frames of 1/60 s, fixed step 0.02 s
  // 1 s / 0.02 s gives 50 steps over 60 frames. A frame adds about 0.0167 s, less than one step,
  // so some frames run none.
  EXPECT_EQ(ProbeOf("P").fixedUpdates, 50);
  EXPECT_EQ(ProbeOf("P").updates, 60);
  EXPECT_NEAR(engine.time().time(), 1.0f, 1e-4);
}

TEST_F(LifecycleTest, FrameTimeIsClampedToAThirdOfASecond) {
  LoadScene([this](Scene& s) { MakeProbe(s, "P"); });
  // Unclamped, 5 s would ask for 250 fixed steps of 0.02 s in one frame; a third of a second
  // leaves room for 16.
  engine.Frame(5.0f);
  EXPECT_NEAR(engine.time().time(), 1.0f / 3.0f, 1e-6);
}

// Carries a value changed after creation, so that a kept asset (7) can be told from a rebuilt one
// (0).
class Counted : public Asset {
 public:
  int value = 0;
};

TEST_F(LifecycleTest, ReloadKeepsAssetsAndStartsComponentsOver) {
  Counted& asset = engine.assets().Create<Counted>("counted");
  LoadScene([this](Scene& s) { MakeProbe(s, "P"); });
  asset.value = 7;
  Ref<GameObject> old(scene().Find("P"));
  journal.clear();
  engine.ReloadScene();
  EXPECT_TRUE(old.alive());  // queued until the end of the frame
  RunFrames(1);
  EXPECT_FALSE(old.alive());
  // The old probe is fully torn down before its replacement wakes, and the new one is started
  // within the same frame.
  EXPECT_EQ(journal, (std::vector<std::string>{"P:OnDisable", "P:OnDestroy", "P:Awake",
                                               "P:OnEnable", "P:Start"}));
  EXPECT_EQ(engine.assets().Get<Counted>("counted").value, 7);
  // The new probe gets its first Update only in the frame after the swap.
  EXPECT_EQ(ProbeOf("P").updates, 0);
}

TEST_F(LifecycleTest, AnUnknownSceneNameIsAnErrorAndKeepsAUsableScene) {
  // Nothing loaded yet: the caller still gets a scene it can hold and step.
  Scene& empty = engine.LoadScene("Nowhere");
  EXPECT_EQ(&empty, engine.scene());
  EXPECT_EQ(empty.Find("P"), nullptr);
  RunFrames(1);
  // A loaded scene stays when the next name is unknown.
  LoadScene([this](Scene& s) { MakeProbe(s, "P"); });
  Scene& kept = engine.LoadScene("Elsewhere");
  EXPECT_NE(kept.Find("P"), nullptr);
  int lines = 0;
  for (const Log::Line& l : log().lines())
    if (l.level == Log::Level::Error && l.text.find("no scene named") != std::string::npos) ++lines;
  // One error for each unknown name, "Nowhere" and "Elsewhere".
  EXPECT_EQ(lines, 2);
}

TEST_F(LifecycleTest, LookupsSkipInactiveUnlessAsked) {
  LoadScene([this](Scene& s) {
    GameObject& root = MakeProbe(s, "Root");
    MakeProbe(s, "Hidden", &root.transform()).SetActive(false);
    s.CreateObject("Tagged").SetTag("Player");
  });
  GameObject& root = *scene().Find("Root");
  // The search includes the object itself, so the single hit is Root's own probe; passing true
  // adds the one on Hidden.
  EXPECT_EQ(root.GetComponentsInChildren<Probe>().size(), 1u);
  EXPECT_EQ(root.GetComponentsInChildren<Probe>(true).size(), 2u);
  EXPECT_EQ(scene().FindObjectsOfType<Probe>().size(), 1u);
  ASSERT_TRUE(scene().FindWithTag("Player"));
  EXPECT_EQ(scene().FindWithTag("Player")->name(), "Tagged");
}

TEST(TransformTest, WorldPoseFollowsParents) {
  Engine engine(EngineConfig{.captureLog = true});
  engine.RegisterScene("T", [](Scene& s) {
    GameObject& p = s.CreateObject("P");
    p.transform().SetPosition({10, 0, 0});
    p.transform().SetEulerAngles({0, 0, 90});
    s.CreateObject("C", &p.transform()).transform().SetLocalPosition({1, 0, 0});
  });
  Scene& s = engine.LoadScene("T");
  Transform& c = s.Find("C")->transform();
  // The parent's turn of 90 degrees takes the local (1, 0) to (0, 1), and adding (10, 0) gives
  // (10, 1). The up vector (0, 1) becomes (-1, 0) in the same way.
  EXPECT_NEAR(c.position().x, 10, 1e-5);
  EXPECT_NEAR(c.position().y, 1, 1e-5);
  EXPECT_NEAR(c.up().x, -1, 1e-5);
  c.SetParent(nullptr);  // keeps its world pose
  EXPECT_NEAR(c.position().y, 1, 1e-5);
  EXPECT_NEAR(c.eulerAngles().z, 90, 1e-3);
}

}  // namespace
}  // namespace brickfield
