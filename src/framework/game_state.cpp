/*
 * Runs a scene's states one at a time. Awake gathers the states below the object, Start enters the
 * first one, and NextState and PrevState then move by way of ChangeState, which ends the old state
 * before starting the new. The machine's _curState and the state's own _active flag must agree,
 * since the flag gates the per-frame event.
 */
#include "framework/game_state.h"

#include <algorithm>

#include "platform/engine.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace brickfield {

void GameState::StartState() {
  if (!_stateUI.empty()) ActivateUI();
  _active = true;
  onStart.Invoke();
}

void GameState::EndState() {
  if (!_stateUI.empty()) DeactivateUI();
  _active = false;
  onEnd.Invoke();
}

void GameState::State() { onState.Invoke(); }

void GameState::ActivateUI() {
  for (GameObject* o : _stateUI)
    if (o) o->SetActive(true);
}

void GameState::DeactivateUI() {
  for (GameObject* o : _stateUI)
    if (o) o->SetActive(false);
}

void GameState::Update() {
  if (_active) State();
}

void Game::Awake() {
  scene().time().SetTargetFrameRate(60);
  const std::vector<GameState*> found = GetComponentsInChildren<GameState>(false);
  if (found.empty()) {
    scene().log().Error("Need game states!");
    return;
  }
  _states.insert(_states.end(), found.begin(), found.end());
}

void Game::Start() {
  if (_startState) {
    ChangeState(_startState);
  } else {
    scene().log().Error("Need start state!");
  }
}

void Game::ChangeState(GameState* newState) {
  // A null entry in the configured list must not make "no state" enterable.
  if (!newState || std::find(_states.begin(), _states.end(), newState) == _states.end()) return;
  if (_curState) {
    _curState->EndState();
    _prevState = _curState;
  } else {
    // On the first entry there is nothing to go back to, so PrevState would re-enter the start
    // state.
    _prevState = _startState;
  }
  // Set before StartState, so an onStart listener that changes state again ends the right one.
  _curState = newState;
  newState->StartState();
}

void Game::NextState() {
  if (_curState && _curState->NextState()) ChangeState(_curState->NextState());
}

// Repeated calls alternate: after A then B, the first call enters A and the second B.
void Game::PrevState() { ChangeState(_prevState); }

void Game::ReloadLvl() { scene().engine().ReloadScene(); }

}  // namespace brickfield
