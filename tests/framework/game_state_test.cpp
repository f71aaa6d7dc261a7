/*
 * Runs the game state machine inside real scenes and checks which states it accepts, in which
 * order it leaves and enters them, and what a scene reload keeps. A builder lambda sets up Game,
 * its states and interface objects; loading then collects the states and enters the start state,
 * so the tests set Game's fields inside the builder. State callbacks and Shown components write to
 * one shared events vector, which lets a test compare the order across objects.
 */
#include "framework/game_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/data_variables.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using Events = std::vector<std::string>;

// Notes when its object is shown or hidden.
class Shown : public Component {
 public:
  explicit Shown(Events* events) : events_(events) {}
  void OnEnable() override { events_->push_back(name() + " shown"); }
  void OnDisable() override { events_->push_back(name() + " hidden"); }

 private:
  Events* events_;
};

// Counts through an outside int, because the component itself is replaced when the scene is
// rebuilt.
class Counter : public Component {
 public:
  explicit Counter(int* awakes) : awakes_(awakes) {}
  void Awake() override { ++*awakes_; }

 private:
  int* awakes_;
};

class GameStateTest : public testing::EngineTest {
 protected:
  // A destructor body runs before the members are destroyed, so the vector still exists while the
  // scene shuts down here; leaving this to the base class would be too late.
  ~GameStateTest() override { engine.UnloadScene(); }  // listeners write to `events`

  GameState& AddState(GameObject& o, const std::string& name) {
    auto& s = o.AddComponent<GameState>();
    // The name is captured by value because the callbacks outlive the parameter.
    s.onStart.Add([this, name] { events.push_back(name + " start"); });
    s.onState.Add([this, name] { events.push_back(name + " state"); });
    s.onEnd.Add([this, name] { events.push_back(name + " end"); });
    return s;
  }
  GameObject& AddUI(Scene& s, const std::string& name, bool active) {
    GameObject& o = s.CreateObject(name);
    o.AddComponent<Shown>(&events);
    // Hiding the object while the scene is being built records nothing, as the first event list in
    // the tests shows.
    o.SetActive(active);
    return o;
  }
  // Game with states A (next B) and B on children, start state A; A shows "uiA".
  void LoadAB() {
    LoadScene([this](Scene& s) {
      GameObject& root = s.CreateObject("Game");
      game = &root.AddComponent<Game>();
      a = &AddState(s.CreateObject("A", &root.transform()), "A");
      b = &AddState(s.CreateObject("B", &root.transform()), "B");
      uiA = &AddUI(s, "uiA", false);
      a->_stateUI = {uiA};
      a->_nextState = b;
      game->_startState = a;
    });
  }

  Events events;
  Game* game = nullptr;
  GameState* a = nullptr;
  GameState* b = nullptr;
  GameObject* uiA = nullptr;
};

TEST_F(GameStateTest, FirstFrameEntersStartStateAndNextPrevMoveBetweenStates) {
  LoadAB();
  EXPECT_EQ(engine.time().targetFrameRate(), 60);
  // Entry shows the interface before raising onStart, and the entering frame raises no onState.
  EXPECT_EQ(events, (Events{"uiA shown", "A start"}));
  EXPECT_TRUE(a->_active);
  EXPECT_EQ(game->_curState, a);
  EXPECT_EQ(game->_prevState, a);  // the first change leaves it on the start state

  events.clear();
  RunFrames(2);
  EXPECT_EQ(events, (Events{"A state", "A state"}));

  events.clear();
  game->NextState();
  // Exit hides the interface, then raises onEnd, and the next state enters after that.
  EXPECT_EQ(events, (Events{"uiA hidden", "A end", "B start"}));
  EXPECT_FALSE(a->_active);
  EXPECT_TRUE(b->_active);
  EXPECT_EQ(game->_curState, b);
  EXPECT_EQ(game->_prevState, a);

  events.clear();
  RunFrames(1);
  EXPECT_EQ(events, (Events{"B state"}));

  events.clear();
  game->NextState();  // B has no next state
  EXPECT_EQ(events, Events{});
  EXPECT_EQ(game->_curState, b);

  game->PrevState();
  EXPECT_EQ(events, (Events{"B end", "uiA shown", "A start"}));
  EXPECT_EQ(game->_curState, a);
  // The state just left becomes the previous one, so _prevState reaches back a single step and is
  // no history stack.
  EXPECT_EQ(game->_prevState, b);
  EXPECT_EQ(log().ErrorCount(), 0);
}

TEST_F(GameStateTest, ChangingToTheActiveStateRunsItsExitThenItsEntry) {
  LoadAB();
  events.clear();
  game->ChangeState(a);
  // Changing to the same state is not skipped. Exit has to come first: in the reverse order uiA
  // would end hidden and _active false.
  EXPECT_EQ(events, (Events{"uiA hidden", "A end", "uiA shown", "A start"}));
  EXPECT_TRUE(a->_active);
  EXPECT_TRUE(uiA->activeSelf());
  EXPECT_EQ(game->_prevState, a);
}

TEST_F(GameStateTest, StateWithoutInterfaceObjectsTouchesNone) {
  LoadAB();
  game->NextState();
  uiA->SetActive(true);  // B's list is empty, so leaving and entering B leaves this alone
  events.clear();
  game->ChangeState(b);
  EXPECT_EQ(events, (Events{"B end", "B start"}));
  EXPECT_TRUE(uiA->activeSelf());
}

TEST_F(GameStateTest, StatesAreCollectedInHierarchyOrderAfterConfiguredOnes) {
  GameState *configured = nullptr, *root = nullptr, *child = nullptr, *grandchild = nullptr,
            *second = nullptr, *hidden = nullptr;
  LoadScene([&](Scene& s) {
    GameState& elsewhere = AddState(s.CreateObject("Elsewhere"), "E");
    configured = &elsewhere;
    GameObject& r = s.CreateObject("Game");
    root = &AddState(r, "R");
    game = &r.AddComponent<Game>();
    GameObject& c = s.CreateObject("C", &r.transform());
    child = &AddState(c, "C");
    grandchild = &AddState(s.CreateObject("G", &c.transform()), "G");
    GameObject& off = s.CreateObject("Off", &r.transform());
    hidden = &AddState(off, "Off");
    off.SetActive(false);
    // Created after the inactive object, so its presence in the list proves that the walk skips
    // Off and goes on.
    second = &AddState(s.CreateObject("S", &r.transform()), "S");
    game->_states = {configured};
    game->_startState = root;
  });
  // The configured entry stays in front, then the walk goes depth first from Game's own object: R,
  // C, its child G, then S.
  EXPECT_EQ(game->_states, (std::vector<GameState*>{configured, root, child, grandchild, second}));
  EXPECT_EQ(game->_curState, root);

  // A state on an inactive object is not collected and cannot be entered...
  game->ChangeState(hidden);
  EXPECT_EQ(game->_curState, root);
  EXPECT_FALSE(hidden->_active);
  // ...while a configured state outside the hierarchy can.
  game->ChangeState(configured);
  EXPECT_EQ(game->_curState, configured);
  EXPECT_EQ(log().ErrorCount(), 0);
}

TEST_F(GameStateTest, InactiveStateCanBeEnteredWhenConfigured) {
  GameState* hidden = nullptr;
  LoadScene([&](Scene& s) {
    GameObject& r = s.CreateObject("Game");
    game = &r.AddComponent<Game>();
    GameState& start = AddState(s.CreateObject("Start", &r.transform()), "Start");
    GameObject& off = s.CreateObject("Off", &r.transform());
    hidden = &AddState(off, "Off");
    off.SetActive(false);
    // Membership in _states decides whether a state can be entered, not the activity of its
    // object, so listing it by hand is enough.
    game->_states = {hidden};
    game->_startState = &start;
  });
  events.clear();
  game->ChangeState(hidden);
  EXPECT_EQ(game->_curState, hidden);
  EXPECT_EQ(events, (Events{"Start end", "Off start"}));
}

TEST_F(GameStateTest, NoStatesLogsAnErrorAndKeepsConfiguredEntries) {
  GameState* configured = nullptr;
  LoadScene([&](Scene& s) {
    configured = &AddState(s.CreateObject("Elsewhere"), "E");
    game = &s.CreateObject("Game").AddComponent<Game>();
    // Its object lies outside Game's hierarchy, so the search finds nothing and logs the error;
    // startup still goes on to set the frame rate and enter the start state.
    game->_states = {configured};
    game->_startState = configured;
  });
  EXPECT_TRUE(log().ContainsError("Need game states!"));
  EXPECT_EQ(game->_states, std::vector<GameState*>{configured});
  EXPECT_EQ(engine.time().targetFrameRate(), 60);
  EXPECT_EQ(game->_curState, configured);
}

TEST_F(GameStateTest, NoStartStateLeavesTheMachineIdleButChangeStateStillWorks) {
  LoadScene([&](Scene& s) {
    GameObject& r = s.CreateObject("Game");
    game = &r.AddComponent<Game>();
    a = &AddState(s.CreateObject("A", &r.transform()), "A");
    b = &AddState(s.CreateObject("B", &r.transform()), "B");
    a->_nextState = b;
  });
  EXPECT_TRUE(log().ContainsError("Need start state!"));
  EXPECT_EQ(game->_curState, nullptr);
  // Both calls must cope with a null current state and do nothing.
  game->NextState();
  game->PrevState();  // no previous state either
  RunFrames(1);
  EXPECT_EQ(events, Events{});

  game->ChangeState(a);
  EXPECT_EQ(events, (Events{"A start"}));
  EXPECT_EQ(game->_prevState, nullptr);  // "previous" is the start state, which is empty
}

TEST_F(GameStateTest, UnknownStateIsIgnored) {
  LoadAB();
  // Created after Game collected its states, so it is not in the list; null is turned away just as
  // silently.
  GameState* stranger = &AddState(scene().CreateObject("Stranger"), "X");
  events.clear();
  game->ChangeState(stranger);
  game->ChangeState(nullptr);
  EXPECT_EQ(events, Events{});
  EXPECT_EQ(game->_curState, a);
  EXPECT_EQ(log().ErrorCount(), 0);
}

TEST_F(GameStateTest, ReloadLvlRebuildsTheSceneAtFrameEndAndKeepsAssetValues) {
  FloatData& money = engine.assets().Create<FloatData>("money");
  // With saving off, 3.5 can survive the reload in memory alone.
  money._saveActivated = false;
  int builds = 0, awakes = 0;
  LoadScene([&](Scene& s) {
    ++builds;
    GameObject& r = s.CreateObject("Game");
    game = &r.AddComponent<Game>();
    r.AddComponent<Counter>(&awakes);
    a = &AddState(s.CreateObject("A", &r.transform()), "A");
    game->_startState = a;
  });
  money.SetCount(3.5f);
  a->_active = false;  // marks the old component; a new one starts clean and active

  // The builder runs again on reload and overwrites a, so the old pointer is kept for comparison.
  // It may not be dereferenced after the next frame.
  GameState* old = a;
  game->ReloadLvl();
  EXPECT_EQ(builds, 1);  // queued, not done at once
  EXPECT_EQ(scene().FindObjectOfType<GameState>(), old);

  RunFrames(1);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(awakes, 2);
  EXPECT_TRUE(scene().FindObjectOfType<GameState>()->_active);
  EXPECT_EQ(money.Count(), 3.5f);
  EXPECT_FALSE(engine.prefs().HasKey("money"));  // kept in memory, not reloaded from the store
}

}  // namespace
}  // namespace brickfield
