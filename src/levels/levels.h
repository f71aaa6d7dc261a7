#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/value_assets.h"
#include "platform/events.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/scene.h"

namespace brickfield {

class Animator;
class AudioSource;
class IntData;
class ResultUI;
class Text;
class World;
struct AudioClip;

/// One level of the level mode, on the root of its template. Init places the ship and the
/// cargo and starts the clock; the first end event (arrival, ship or cargo lost, battery
/// empty) decides the result, which is shown after `_delayFinish` seconds; the level
/// removes itself `_delayClear` seconds later.
class Level : public Component {
 public:
  /// Nothing raises it; kept for configuration.
  Event<> onFinish;
  Prefab _playerPref;
  Prefab _cargoPref;
  /// Where the ship is placed (position and rotation).
  Transform* _playerPos = nullptr;
  Transform* _cargoPos = nullptr;
  /// Seconds from the end of play to the result.
  float _delayFinish = 2;
  /// Seconds from the result to the removal of the level.
  float _delayClear = 2;
  Ref<GameObject> _player;
  Ref<GameObject> _cargo;
  /// The world that loaded the level.
  Ref<World> _curWorld;
  Ref<ResultUI> _resultUi;
  /// Hull damage at the end, in whole percent.
  int _percentDamage = 0;
  float _starsTime = 0;
  float _starsDamage = 0;
  int _stars = 0;
  int _reward = 0;
  /// Seconds played.
  float _time = 0;
  bool _isStarted = false;
  bool _isFinish = false;
  bool _shipLost = false;
  bool _cargoLost = false;
  bool _batteryEmpty = false;

  /// Places the ship and the cargo, hooks the loss events and starts the clock.
  void Init(World* curWorld);
  /// The ship reached the destination; a configured event calls it.
  void ShipArrived();
  /// Removes the ship, the cargo and the level itself.
  void ClearLevel();

  void OnEnable() override;
  void Update() override;

 private:
  void ShipDestroyed();
  void CargoDestroyed();
  void BatteryEmpty();
  /// Stops play once; returns false when play had already ended.
  bool EndPlay();
  void Finish();

 protected:
  void Awake() override;
};

/// The result screen: a loss message, or the win panel whose stars are animated one after
/// the other before the reward is paid and the next level opened.
class ResultUI : public Component {
 public:
  GameObject* _loseGO = nullptr;
  GameObject* _winGO = nullptr;
  Animator* _starsTime = nullptr;
  Animator* _starsDamage = nullptr;
  Animator* _main = nullptr;
  Animator* _stars = nullptr;
  Text* _loseText = nullptr;
  Text* _winTimeText = nullptr;
  Text* _winDamageText = nullptr;
  Text* _rewardText = nullptr;
  /// Loss messages: 0 ship destroyed, 1 cargo destroyed or not delivered, 2 battery empty.
  std::vector<std::string> _messages;
  /// Seconds waited after the main animation, the time stars, the damage stars and the
  /// overall stars.
  float _delay1Trigger = 0;
  float _delay2Trigger = 0;
  float _delay3Trigger = 0;
  float _delay4Trigger = 0;
  Ref<World> _curWorld;
  int _countStarsTime = 0;
  int _countStarsDamage = 0;
  int _countStars = 0;
  int _reward = 0;

  /// Shows the win panel and starts the star animation, which pays at its end.
  void SetWin(World* curWorld, float time, float damage, int countStarsTime, int countStarsDamage,
              int countStars, int reward);
  void SetLose(int indexMessage);
  /// Hides the four animated displays.
  void DeactivateStars();

  void OnDisable() override;

 private:
  Routine Animate();

  RoutineHandle animation_;

 protected:
  void Awake() override;
};

/// A plain level loader over a list of templates, with a current and a highest open level
/// (both from 1).
/// The shipped content does not place it.
class LevelsController : public Component {
 public:
  /// Raised with the current level after a change or a load.
  IntEvent onChangeLvl;
  /// Raised with the highest open level after it grew.
  IntEvent onChangeMaxLvl;
  IntData* _curLvl = nullptr;
  IntData* _maxOpenLvl = nullptr;
  std::vector<Prefab> _levelPrefs;
  /// The live level.
  Ref<GameObject> curLvlGO;

  /// The current level moves on by one, up to the last template.
  void NextLvl();
  /// Picks a level within 1 .. the highest open level.
  void SelectLvl(int lvl);
  void ClearLevel();
  /// Replaces the live level with a copy of the current level's template.
  void LoadLevel();

 protected:
  void Awake() override;
};

/// Switches between the music of play, of the result and of the menu.
class Music : public Component {
 public:
  AudioSource* _audioSource = nullptr;
  std::vector<std::shared_ptr<const AudioClip>> _audioClipsGame;
  std::shared_ptr<const AudioClip> _audioClipResult;
  std::shared_ptr<const AudioClip> _audioClipMenu;

  /// Plays a clip drawn uniformly from the whole game list.
  void PlayInGame();
  void PlayInResult();
  void PlayInMenu();
  void Stop();

 protected:
  void Awake() override;
};

/// Kept for configuration; no behaviour.
/// The shipped content does not place it.
class StarsController : public Component {};
/// Kept for configuration; no behaviour.
/// The shipped content does not place it.
class SetOfStars : public Component {};

}  // namespace brickfield
