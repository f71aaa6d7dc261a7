/*
 * Checks what a scene returns for type and name queries while components and objects are added,
 * destroyed, deactivated and moved. Small component classes form an inheritance chain plus one
 * interface outside it, and hook components query the scene from inside Update, OnDestroy or
 * OnDisable, where a change is half done. The fixed tests compare with lists written by hand; the
 * two random ones compare after each step with an answer worked out by a plain loop or tree walk.
 * Lists are compared with their order, so a misplaced component fails as surely as a missing one.
 * A destroy is only a request until a frame ends, so RunFrames has to come before a result that
 * shows it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using testing::EngineTest;

// Plain stands outside the Base chain, so a Base query must leave it out. Within the chain a query
// for Base matches three of these types, for Derived two and for Leaf one.
class Plain : public Component {};
class Base : public Component {};
class Derived : public Base {};
class Leaf : public Derived {};
/// Not a component: found through a cross cast, at an offset from the component.
class Clickable {
 public:
  virtual ~Clickable() = default;
  int clicks = 0;
};
class Clicky : public Plain, public Clickable {};

class OnUpdateHook : public Component {
 public:
  // May stay empty: calling an empty std::function throws, so Update tests it first.
  std::function<void()> hook;
  void Update() override {
    if (hook) hook();
  }
};

/// Runs a hook from OnDestroy, to look at the scene while a destruction is under way.
class OnDestroyHook : public Component {
 public:
  std::function<void()> hook;
  void OnDestroy() override {
    if (hook) hook();
  }
};

class SceneQueriesTest : public EngineTest {
 protected:
  // Loads a scene whose builder adds nothing, so the expected lists hold just what the test makes.
  // A test that calls this in a loop counts on each call dropping the components of the round
  // before.
  Scene& Empty() {
    return LoadScene([](Scene&) {});
  }
  // Converts each T* to Component*, so that results for different types compare with one kind of
  // list. T must therefore derive from Component; Clickable does not, and its tests call
  // FindObjectsOfType directly. The query goes to the fixture's current scene.
  template <class T>
  std::vector<Component*> Found(bool includeInactive = false) {
    std::vector<Component*> out;
    for (T* t : scene().FindObjectsOfType<T>(includeInactive)) out.push_back(t);
    return out;
  }
};

TEST_F(SceneQueriesTest, AComponentAddedAfterAQueryIsFoundByTheNext) {
  Scene& s = Empty();
  Base& first = s.CreateObject("a").AddComponent<Base>();
  // This query comes before the second component exists, so an answer kept from here and reused
  // would lack it.
  EXPECT_EQ(Found<Base>(), (std::vector<Component*>{&first}));
  Base& second = s.CreateObject("b").AddComponent<Base>();
  EXPECT_EQ(Found<Base>(), (std::vector<Component*>{&first, &second}));
  EXPECT_EQ(s.FindObjectOfType<Base>(), &first);

  // Added during a frame, found within that same frame.
  std::vector<Component*> seenInFrame;
  // Doubles as the guard in the hook: once it is set, later Updates return at once, so one object
  // is spawned and seenInFrame keeps the list taken right after the spawn.
  Derived* third = nullptr;
  s.CreateObject("spawner").AddComponent<OnUpdateHook>().hook = [&] {
    if (third) return;
    third = &s.CreateObject("c").AddComponent<Derived>();
    seenInFrame = Found<Base>();
  };
  RunFrames(2);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(seenInFrame, (std::vector<Component*>{&first, &second, third}));
}

TEST_F(SceneQueriesTest, ADestroyIsSeenAtTheEndOfTheFrameNotBefore) {
  // A requested destroy takes effect at the end of the frame: until then queries still
  // return it (callers check destroyRequested() where it matters).
  struct Case {
    const char* name;
    bool wholeObject;
  };
  // Destroying the component alone and destroying its object must give the same lists.
  for (const Case& c : {Case{"component", false}, Case{"object", true}}) {
    SCOPED_TRACE(c.name);
    Scene& s = Empty();
    Base& a = s.CreateObject("a").AddComponent<Base>();
    Base& b = s.CreateObject("b").AddComponent<Base>();
    Base& z = s.CreateObject("z").AddComponent<Base>();
    ASSERT_EQ(Found<Base>().size(), 3u);
    if (c.wholeObject)
      s.Destroy(b.gameObject());
    else
      s.Destroy(b);
    EXPECT_EQ(Found<Base>(), (std::vector<Component*>{&a, &b, &z}));
    RunFrames(1);
    EXPECT_EQ(Found<Base>(), (std::vector<Component*>{&a, &z}));
    EXPECT_EQ(Found<Base>(true), (std::vector<Component*>{&a, &z}));
    // Removes the front entry this time: the list went from a, b, z to a, z, and the single-result
    // query must now move on to z.
    s.Destroy(a);
    RunFrames(1);
    EXPECT_EQ(s.FindObjectOfType<Base>(), &z);
  }
}

TEST_F(SceneQueriesTest, WhatAnEarlierRoundOfTheSameFlushDestroyedIsSkipped) {
  // First's OnDestroy asks for second's destruction, so second goes in a later round of
  // the same end-of-frame flush, while first's slot is empty and not yet compacted.
  Scene& s = Empty();
  Base& keep = s.CreateObject("keep").AddComponent<Base>();
  GameObject& first = s.CreateObject("first");
  Base& firstBase = first.AddComponent<Base>();
  auto& firstHook = first.AddComponent<OnDestroyHook>();
  GameObject& second = s.CreateObject("second");
  Derived& secondBase = second.AddComponent<Derived>();
  auto& secondHook = second.AddComponent<OnDestroyHook>();
  EXPECT_EQ(Found<Base>(), (std::vector<Component*>{&keep, &firstBase, &secondBase}));

  std::vector<Component*> duringFirst, duringSecond;
  // All three are expected here, firstBase included, because a component is still found while its
  // own object's OnDestroy runs. The same holds for secondBase in the other hook, by which time
  // firstBase is gone.
  firstHook.hook = [&] {
    duringFirst = Found<Base>();
    s.Destroy(second);
  };
  secondHook.hook = [&] { duringSecond = Found<Base>(); };
  s.Destroy(first);
  // One frame has to finish both rounds, since the last check below runs no further frame.
  RunFrames(1);
  EXPECT_EQ(duringFirst, (std::vector<Component*>{&keep, &firstBase, &secondBase}));
  EXPECT_EQ(duringSecond, (std::vector<Component*>{&keep, &secondBase}));
  EXPECT_EQ(Found<Base>(), (std::vector<Component*>{&keep}));
}

TEST_F(SceneQueriesTest, InactiveObjectsAreHiddenUnlessAskedForAndComeBack) {
  Scene& s = Empty();
  GameObject& parent = s.CreateObject("parent");
  Base& p = parent.AddComponent<Base>();
  Base& child = s.CreateObject("child", &parent.transform()).AddComponent<Base>();
  Base& other = s.CreateObject("other").AddComponent<Base>();
  ASSERT_EQ(Found<Base>(), (std::vector<Component*>{&p, &child, &other}));

  // Only the parent's own flag changes; the child is hidden because activity is taken from the
  // whole chain of parents.
  parent.SetActive(false);
  EXPECT_EQ(Found<Base>(), (std::vector<Component*>{&other}));
  EXPECT_EQ(Found<Base>(true), (std::vector<Component*>{&p, &child, &other}));
  EXPECT_EQ(s.FindObjectOfType<Base>(), &other);

  parent.SetActive(true);
  // The child's flag goes off and on while its parent stays active. It must come back between p
  // and other, since the order is that of creation and not of the last activation.
  child.gameObject().SetActive(false);
  EXPECT_EQ(Found<Base>(), (std::vector<Component*>{&p, &other}));
  child.gameObject().SetActive(true);
  EXPECT_EQ(Found<Base>(), (std::vector<Component*>{&p, &child, &other}));

  // A disabled component is still found: only the object's activity counts.
  p.SetEnabled(false);
  EXPECT_EQ(s.FindObjectOfType<Base>(), &p);
}

TEST_F(SceneQueriesTest, CreationOrderHoldsAcrossObjectsAfterCompaction) {
  Scene& s = Empty();
  GameObject& a = s.CreateObject("a");
  GameObject& b = s.CreateObject("b");
  GameObject& c = s.CreateObject("c");
  Base& a1 = a.AddComponent<Base>();
  Base& b1 = b.AddComponent<Base>();
  Base& c1 = c.AddComponent<Base>();
  Base& a2 = a.AddComponent<Derived>();  // after c1 although on the first object
  Base& b2 = b.AddComponent<Base>();
  ASSERT_EQ(Found<Base>(), (std::vector<Component*>{&a1, &b1, &c1, &a2, &b2}));

  // Counting slots from 0, the list is a1, b1, c1, a2, b2. Without b1, the components c1, a2 and
  // b2 move from slots 2, 3 and 4 to 1, 2 and 3, and c2 is then appended in slot 4.
  s.Destroy(b1);
  RunFrames(1);  // compacts: every later component moves down a slot
  Base& c2 = c.AddComponent<Base>();
  EXPECT_EQ(Found<Base>(), (std::vector<Component*>{&a1, &c1, &a2, &b2, &c2}));

  // Removing from the middle after the move takes out exactly the one asked for.
  s.Destroy(a2);
  RunFrames(1);
  // Before the first removal a2 was in slot 3, where b2 sits now. An index not updated by the
  // compaction would take out b2 instead.
  EXPECT_EQ(Found<Base>(), (std::vector<Component*>{&a1, &c1, &b2, &c2}));
  EXPECT_EQ(Found<Derived>(), (std::vector<Component*>{}));
}

TEST_F(SceneQueriesTest, ABaseQueryFindsSubclassesAndCrossCastsPointRight) {
  Scene& s = Empty();
  GameObject& o = s.CreateObject("o");
  Plain& plain = o.AddComponent<Plain>();
  Base& base = o.AddComponent<Base>();
  Derived& derived = o.AddComponent<Derived>();
  Leaf& leaf = o.AddComponent<Leaf>();
  Clicky& clicky = s.CreateObject("button").AddComponent<Clicky>();

  EXPECT_EQ(Found<Base>(), (std::vector<Component*>{&base, &derived, &leaf}));
  EXPECT_EQ(Found<Derived>(), (std::vector<Component*>{&derived, &leaf}));
  EXPECT_EQ(Found<Leaf>(), (std::vector<Component*>{&leaf}));
  EXPECT_EQ(Found<Plain>(), (std::vector<Component*>{&plain, &clicky}));
  // The five are the components added above; an object's transform is not counted among them.
  EXPECT_EQ(Found<Component>().size(), 5u);
  // A const type must match the same components as the plain one. Derived was added before leaf,
  // so it comes first.
  EXPECT_EQ(s.FindObjectOfType<const Derived>(), &derived);

  // The interface sits at an offset inside the component: the pointer handed out must be
  // the interface's, and usable.
  std::vector<Clickable*> clickables = s.FindObjectsOfType<Clickable>();
  ASSERT_EQ(clickables, (std::vector<Clickable*>{static_cast<Clickable*>(&clicky)}));
  // Writing through the interface and reading through the component shows that both reach the same
  // clicks field, which a pointer with the wrong offset would not.
  clickables[0]->clicks = 3;
  EXPECT_EQ(clicky.clicks, 3);
  EXPECT_EQ(s.FindObjectOfType<Clickable>(), static_cast<Clickable*>(&clicky));
}

TEST_F(SceneQueriesTest, ALoadedSceneStartsWithNothingStale) {
  engine.RegisterScene("First", [](Scene& s) {
    for (int i = 0; i < 5; ++i) s.CreateObject("old").AddComponent<Base>();
  });
  // Holds a single Derived, which a Base query matches too, so anything left from First would push
  // the count above 1.
  engine.RegisterScene("Second", [](Scene& s) { s.CreateObject("new").AddComponent<Derived>(); });
  engine.LoadScene("First");
  ASSERT_EQ(Found<Base>().size(), 5u);
  ASSERT_EQ(Found<Derived>().size(), 0u);

  Scene& second = engine.LoadScene("Second");
  // Asks for inactive components as well, so that a leftover which is merely inactive would also
  // be counted.
  std::vector<Base*> found = second.FindObjectsOfType<Base>(true);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0]->name(), "new");
  EXPECT_NE(second.FindObjectOfType<Derived>(), nullptr);

  // Goes back the other way: the Derived of Second must be gone, and First's builder must run
  // again to give five new components.
  engine.LoadScene("First");
  EXPECT_EQ(Found<Derived>(true).size(), 0u);
  EXPECT_EQ(Found<Base>().size(), 5u);
}

// Random adds, destroys (single components and whole subtrees, small and large),
// activity flips and reparenting, against the plain answer worked out from what the test
// made, in the order it made it.
TEST_F(SceneQueriesTest, RandomChangesGiveThePlainAnswerEveryTime) {
  Scene& s = Empty();
  // The fixed seed makes a run repeatable, so a reported step number leads back to the same state
  // with the same standard library.
  std::mt19937 rng(7);
  // Gives 0 to n - 1. n must be at least 1, because n - 1 would wrap round for 0; callers that
  // pick from a list test for an empty one first.
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  // Pairs the raw pointer with a Ref that tells whether it may still be read. Entries are never
  // erased, so made keeps creation order, and dead ones are passed over by testing alive before
  // component is touched.
  struct Made {
    Component* component;
    Ref<Component> alive;
  };
  std::vector<Made> made;
  std::vector<Ref<GameObject>> objects;

  auto addComponent = [&](GameObject& o) {
    Component* c = nullptr;
    switch (pick(5)) {
      case 0:
        c = &o.AddComponent<Plain>();
        break;
      case 1:
        c = &o.AddComponent<Base>();
        break;
      case 2:
        c = &o.AddComponent<Derived>();
        break;
      case 3:
        c = &o.AddComponent<Leaf>();
        break;
      default:
        c = &o.AddComponent<Clicky>();
        break;
    }
    made.push_back({c, Ref<Component>(c)});
  };
  // Returns null when no object is left; the step then falls to case 0, which makes one.
  auto liveObject = [&]() -> GameObject* {
    std::vector<GameObject*> live;
    for (auto& r : objects)
      if (r) live.push_back(r.get());
    return live.empty() ? nullptr : live[pick(live.size())];
  };
  auto liveComponent = [&]() -> Component* {
    std::vector<Component*> live;
    for (auto& m : made)
      if (m.alive) live.push_back(m.component);
    return live.empty() ? nullptr : live[pick(live.size())];
  };
  auto makeObject = [&](Transform* parent) {
    GameObject& o = s.CreateObject("o", parent);
    objects.emplace_back(&o);
    // Adds one to three components. n is drawn once, in the initialiser, so the bound stays fixed
    // while addComponent draws from the same generator.
    for (std::size_t k = 0, n = 1 + pick(3); k < n; ++k) addComponent(o);
    return &o;
  };

  // Builds the expected list by a dynamic_cast over made, then compares both queries with it. With
  // a Plain, a Derived and a Clicky made in that order and all active, Component expects three
  // entries, Base the second and Clickable the third. T cannot be deduced from the arguments,
  // hence the operator()<T> calls. A failed ASSERT leaves only this lambda.
  auto check = [&]<class T>(int step, bool askLeaf) {
    for (bool includeInactive : {false, true}) {
      if (std::is_same_v<T, Leaf> && !askLeaf) continue;
      std::vector<T*> want;
      for (auto& m : made)
        if (m.alive && (includeInactive || m.component->gameObject().activeInHierarchy()))
          if (T* t = dynamic_cast<T*>(m.component)) want.push_back(t);
      ASSERT_EQ(s.FindObjectsOfType<T>(includeInactive), want)
          << "step " << step << (includeInactive ? " with inactive" : "");
      if (!includeInactive) {
        ASSERT_EQ(s.FindObjectOfType<T>(), want.empty() ? nullptr : want.front())
            << "step " << step;
      }
    }
  };

  for (int i = 0; i < 40; ++i) makeObject(nullptr);
  constexpr int kSteps = 1500;
  for (int step = 0; step < kSteps; ++step) {
    GameObject* o = liveObject();
    // Choices other than 0 use o, so they are drawn only when there is a live object.
    switch (o ? pick(9) : 0) {
      case 0:
        makeObject(nullptr);
        break;
      case 1: {
        // A deep chain, so that destroying its root removes many at once.
        Transform* parent = &o->transform();
        // Hangs 1 to 12 objects under o, each the child of the one before. With up to three
        // components apiece, a single destroy of o can remove 36 from this chain alone.
        for (std::size_t k = 0, n = 1 + pick(12); k < n; ++k)
          parent = &makeObject(parent)->transform();
        break;
      }
      case 2:
        addComponent(*o);
        break;
      case 3:
        // Only requests the destroy. Frames run in the default case alone, so several requests,
        // even for the same object or for one inside another's subtree, can gather for one flush.
        // Until then the Refs stay alive and the components are expected in the results.
        s.Destroy(*o);
        break;
      case 4:
        if (Component* c = liveComponent()) s.Destroy(*c);
        break;
      case 5:
        o->SetActive(!o->activeSelf());
        break;
      case 6:
        // About one time in four this detaches o to the root. Nothing here rules out that p is o
        // or lies below it; that case is left to SetParent.
        if (GameObject* p = liveObject())
          o->transform().SetParent(pick(4) ? &p->transform() : nullptr);
        break;
      case 7:
        // Must not change any result: the expected list looks at the object's activity and never
        // at enabled.
        if (Component* c = liveComponent()) c->SetEnabled(!c->enabled());
        break;
      default:
        RunFrames(1);
        break;
    }
    // False up to step 750 and true from 751 on, so the first Leaf query meets a scene with a long
    // run of changes behind it.
    const bool askLeaf = step > kSteps / 2;  // a type first asked for late in the run
    check.operator()<Component>(step, askLeaf);
    check.operator()<Plain>(step, askLeaf);
    check.operator()<Base>(step, askLeaf);
    check.operator()<Derived>(step, askLeaf);
    check.operator()<Leaf>(step, askLeaf);
    check.operator()<Clickable>(step, askLeaf);
    // Needed because an ASSERT inside check does not leave the test; without it a broken state
    // would report failures on every later step.
    if (::testing::Test::HasFatalFailure()) return;
  }
  // Lets the destroys requested since the last frame take effect before the closing check.
  RunFrames(1);
  check.operator()<Base>(kSteps, true);
}

/// Runs a hook from OnDisable, to look at the scene while a deactivation is under way.
class OnDisableHook : public Component {
 public:
  std::function<void()> hook;
  void OnDisable() override {
    if (hook) hook();
  }
};

TEST_F(SceneQueriesTest, FindDuringADeactivationSkipsWhatTheWalkSkips) {
  // The parent's OnDisable runs before its children's flags change; they are already out
  // of reach of the walk, so Find must not return them either.
  Scene& s = Empty();
  GameObject& parent = s.CreateObject("parent");
  s.CreateObject("child", &parent.transform());
  s.CreateObject("child");  // a namesake elsewhere, still active
  GameObject* seen = &parent;
  parent.AddComponent<OnDisableHook>().hook = [&] { seen = s.Find("child"); };
  parent.SetActive(false);
  ASSERT_NE(seen, nullptr);
  // Both candidates are called "child", but only the namesake is a root, so a null parent tells
  // which one was found.
  EXPECT_EQ(seen->transform().parent(), nullptr);
}

// Names from a small pool, so that several objects share one, under random renames,
// destroys, activity flips, reparenting and sibling moves: Find gives what the plain
// hierarchy walk gives, and each object's own queries what dynamic_cast gives.
TEST_F(SceneQueriesTest, RandomChangesFindWhatTheWalkFinds) {
  Scene& s = Empty();
  std::mt19937 rng(11);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  const std::vector<std::string> names = {"a", "b", "c", "d", "e", "f"};
  std::vector<Ref<GameObject>> objects;
  auto liveObject = [&]() -> GameObject* {
    std::vector<GameObject*> live;
    for (auto& r : objects)
      if (r) live.push_back(r.get());
    return live.empty() ? nullptr : live[pick(live.size())];
  };
  auto makeObject = [&](Transform* parent) {
    GameObject& o = s.CreateObject(names[pick(names.size())], parent);
    objects.emplace_back(&o);
    // Zero to two components, so some objects have none and their own queries must give an empty
    // list and null. Base itself is never added: a Base query can succeed only through Derived or
    // Leaf.
    for (std::size_t k = 0, n = pick(3); k < n; ++k) {
      switch (pick(4)) {
        case 0:
          o.AddComponent<Plain>();
          break;
        case 1:
          o.AddComponent<Derived>();
          break;
        case 2:
          o.AddComponent<Leaf>();
          break;
        default:
          o.AddComponent<Clicky>();
          break;
      }
    }
  };
  // The reference answer for Find: depth first, an object before its children, siblings in order,
  // the first match wins. If root "a" is inactive and has a child "b", and a second root is "b",
  // the walk for "b" returns the second root.
  auto walk = [&](const std::string& name) -> GameObject* {
    // A std::function, because the lambda has to call itself and a plain one has no name inside
    // its own body.
    std::function<GameObject*(const Transform&)> visit = [&](const Transform& t) -> GameObject* {
      GameObject& o = t.gameObject();
      // Cuts off the whole subtree, as nothing below an inactive object is active in the
      // hierarchy.
      if (!o.activeInHierarchy()) return nullptr;
      if (o.name() == name) return &o;
      for (const Transform* ch : t.children())
        if (GameObject* found = visit(*ch)) return found;
      return nullptr;
    };
    for (const Transform* root : s.roots())
      if (GameObject* found = visit(*root)) return found;
    return nullptr;
  };
  // Compares an object's own component queries with a dynamic_cast over its components. Activity
  // plays no part here, unlike in the scene queries: components of an inactive object are still
  // expected, and only those no longer alive are passed over.
  auto ownQueries = [&]<class T>(GameObject& o, int step) {
    std::vector<T*> want;
    for (const auto& c : o.components())
      if (c->lifetime().alive())
        if (T* t = dynamic_cast<T*>(c.get())) want.push_back(t);
    ASSERT_EQ(o.GetComponents<T>(), want) << "step " << step;
    ASSERT_EQ(o.GetComponent<T>(), want.empty() ? nullptr : want.front()) << "step " << step;
  };

  for (int i = 0; i < 30; ++i) makeObject(nullptr);
  for (int step = 0; step < 1500; ++step) {
    GameObject* o = liveObject();
    switch (o ? pick(8) : 0) {
      case 0:
        makeObject(nullptr);
        break;
      case 1:
        makeObject(&o->transform());
        break;
      case 2:
        o->SetName(names[pick(names.size())]);
        break;
      case 3:
        s.Destroy(*o);
        break;
      case 4:
        o->SetActive(!o->activeSelf());
        break;
      case 5:
        if (GameObject* p = liveObject())
          o->transform().SetParent(pick(4) ? &p->transform() : nullptr);
        break;
      case 6:
        // Sibling order decides which of several namesakes the walk meets first, so a move alone
        // can change what Find must return.
        if (pick(2))
          o->transform().SetAsFirstSibling();
        else
          o->transform().SetAsLastSibling();
        break;
      default:
        RunFrames(1);
        break;
    }
    for (const std::string& name : names) ASSERT_EQ(s.Find(name), walk(name)) << "step " << step;
    for (auto& r : objects)
      if (GameObject* live = r.get()) {
        ownQueries.operator()<Component>(*live, step);
        ownQueries.operator()<Base>(*live, step);
        ownQueries.operator()<Leaf>(*live, step);
        ownQueries.operator()<Clickable>(*live, step);
        // An ASSERT in ownQueries leaves only the lambda, so the test stops itself here.
        if (::testing::Test::HasFatalFailure()) return;
      }
  }
}

}  // namespace
}  // namespace brickfield
