/*
 * Checks which per-frame hooks the engine calls on components and in what order. Small component
 * classes override different hooks at different access levels, and each call appends an entry to
 * one shared journal. The tests run single frames and compare the whole journal, so a missing,
 * extra or misplaced call fails.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::EngineTest;

using Journal = std::vector<std::string>;

class Noting : public Component {
 public:
  explicit Noting(Journal* journal) : journal_(journal) {}

 protected:
  // Entries read object name, colon, hook, such as "a:Update". Two components on one object
  // therefore leave identical entries.
  void Note(const char* hook) { journal_->push_back(name() + ":" + hook); }

 private:
  // Not owned: the journal must outlive every component that writes to it.
  Journal* journal_;
};

class PublicHooks : public Noting {
 public:
  using Noting::Noting;
  void FixedUpdate() override { Note("Fixed"); }
  void Update() override { Note("Update"); }
  void LateUpdate() override { Note("Late"); }
};

// Overrides that cannot be named from outside the class still count.
class PrivateUpdate : public Noting {
 public:
  using Noting::Noting;

 private:
  // Virtual dispatch ignores access, but code outside the class cannot name this member, so
  // finding overrides must not depend on naming it.
  void Update() override { Note("Update"); }
};

class ProtectedLate : public Noting {
 public:
  using Noting::Noting;

 protected:
  void LateUpdate() override { Note("Late"); }
};

// Overrides inherited from a base class, not declared again.
class InheritedHooks : public PublicHooks {
 public:
  using PublicHooks::PublicHooks;
};

class OnlyFixed : public Noting {
 public:
  using Noting::Noting;
  void FixedUpdate() override { Note("Fixed"); }
};

class NoHooks : public Noting {
 public:
  using Noting::Noting;
};

class FrameHooksTest : public EngineTest {
 protected:
  FrameHooksTest() { dt = 0.02f; }  // one fixed step a frame
  // The journal is destroyed before the engine in the base class, so the scene is unloaded here
  // while the components' pointers to it are still valid.
  ~FrameHooksTest() override { engine.UnloadScene(); }
  Journal journal;
};

TEST_F(FrameHooksTest, EveryOverrideIsCalledInCreationOrderHoweverItIsDeclared) {
  LoadScene([this](Scene& s) {
    s.CreateObject("none").AddComponent<NoHooks>(&journal);
    s.CreateObject("public").AddComponent<PublicHooks>(&journal);
    s.CreateObject("private").AddComponent<PrivateUpdate>(&journal);
    s.CreateObject("fixed").AddComponent<OnlyFixed>(&journal);
    s.CreateObject("protected").AddComponent<ProtectedLate>(&journal);
    GameObject& two = s.CreateObject("two");
    two.AddComponent<InheritedHooks>(&journal);
    two.AddComponent<PrivateUpdate>(&journal);
  });
  RunFrames(1);
  // The hooks run in phases: every Fixed, then every Update, then every Late, each in creation
  // order. "two" shows up twice under Update because both of its components override it, and
  // "none" never appears.
  EXPECT_EQ(journal, (Journal{"public:Fixed", "fixed:Fixed", "two:Fixed",       //
                              "public:Update", "private:Update", "two:Update",  //
                              "two:Update", "public:Late", "protected:Late", "two:Late"}));
}

TEST_F(FrameHooksTest, DestroyedAndAddedComponentsKeepTheOrderOfTheRest) {
  LoadScene([this](Scene& s) {
    for (const char* name : {"a", "b", "c", "d"})
      s.CreateObject(name).AddComponent<PublicHooks>(&journal);
  });
  RunFrames(1);
  scene().Destroy(*scene().Find("b"));
  // Order follows the creation of components, not of objects. This one belongs to c but is newer
  // than d's component, so the Update phase reads a, b, c, d, c.
  scene().Find("c")->AddComponent<PrivateUpdate>(&journal);  // after d in creation order
  scene().CreateObject("e").AddComponent<OnlyFixed>(&journal);
  journal.clear();
  // b still runs this frame (it goes at the end of it); the new ones start at its head.
  RunFrames(1);
  EXPECT_EQ(journal, (Journal{"a:Fixed", "b:Fixed", "c:Fixed", "d:Fixed", "e:Fixed",       //
                              "a:Update", "b:Update", "c:Update", "d:Update", "c:Update",  //
                              "a:Late", "b:Late", "c:Late", "d:Late"}));
  journal.clear();
  RunFrames(1);
  // Only b's entries drop out. The second c:Update still follows d, so removal closes the gap
  // without reordering the rest.
  EXPECT_EQ(journal, (Journal{"a:Fixed", "c:Fixed", "d:Fixed", "e:Fixed",      //
                              "a:Update", "c:Update", "d:Update", "c:Update",  //
                              "a:Late", "c:Late", "d:Late"}));
}

}  // namespace
}  // namespace brickfield
