#pragma once

#include <vector>

#include "platform/events.h"
#include "platform/object.h"

namespace brickfield {

/// One state of a Game. It does nothing by itself: entering shows its interface objects and
/// fires onStart, every active frame fires onState, leaving hides them and fires onEnd.
class GameState : public Component {
 public:
  Event<> onStart;
  /// Fired every frame while the state is active, and by State().
  Event<> onState;
  Event<> onEnd;
  /// Shown on entry and hidden on exit, in list order.
  std::vector<GameObject*> _stateUI;
  /// Where NextState of the Game moves to; may be empty.
  GameState* _nextState = nullptr;
  bool _active = false;

  GameState* NextState() const { return _nextState; }
  void StartState();
  void EndState();
  void State();
  void ActivateUI();
  void DeactivateUI();

 protected:
  void Update() override;
};

/// The scene's state machine over the GameState components on its object and below. It
/// also fixes the frame rate and reloads the scene.
class Game : public Component {
 public:
  /// The states ChangeState accepts: configured ones first, then those found on creation.
  std::vector<GameState*> _states;
  /// Entered on the first frame.
  GameState* _startState = nullptr;
  GameState* _curState = nullptr;
  GameState* _prevState = nullptr;

  /// Leaves the current state and enters `newState`; ignored unless it is one of _states.
  void ChangeState(GameState* newState);
  /// Moves to the current state's next state, if there is one.
  void NextState();
  void PrevState();
  /// Reloads the active scene at the end of the frame; data assets keep their values.
  void ReloadLvl();

 protected:
  void Awake() override;
  void Start() override;
};

}  // namespace brickfield
