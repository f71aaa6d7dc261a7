/*
 * Runs a delivery from spawning the ship and cargo to paying for it, and looks after the level
 * choice and the music. Level::Init spawns both objects and listens for their failures; whichever
 * ending comes first passes EndPlay and schedules Finish, which fills ResultUI, advances the game
 * state and schedules ClearLevel. On a win, ResultUI plays its star animation and then hands the
 * reward and stars to the World. LevelsController stores a current level counted from 1 and the
 * highest one opened, and instantiates the matching prefab.
 */
#include "levels/levels.h"

#include <cmath>
#include <string>

#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "framework/health.h"
#include "levels/ship_modules.h"
#include "levels/worlds.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/number_text.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

namespace {

// Whole seconds and percents are shown rounded with halves to the even neighbour.
std::string Whole(float value) {
  return FormatGeneral(RoundHalfEven(static_cast<double>(value), 0));
}

void SetActive(GameObject* object, bool on) {
  if (object) object->SetActive(on);
}

}  // namespace

// ---- Level

void Level::Awake() {
  CheckRequired(*this, "Level",
                {{"_playerPref", _playerPref},
                 {"_cargoPref", _cargoPref},
                 {"_playerPos", _playerPos},
                 {"_cargoPos", _cargoPos}});
}

// Finish copes with a missing result screen, but the reward is paid at the end of that screen's
// animation, so a win then pays nothing.
void Level::OnEnable() {
  _resultUi = scene().FindObjectOfType<ResultUI>();
  if (!_resultUi) scene().log().Error("ResultUI not finded!");
}

void Level::Update() {
  // The clock runs from Init to the first ending; the wait before Finish does not count towards
  // the time stars.
  if (_isStarted && !_isFinish) _time += scene().time().deltaTime();
}

void Level::Init(World* curWorld) {
  _curWorld = curWorld;
  // Without a prefab nothing is spawned; without a marker the object appears at the level's own
  // position and rotation.
  auto place = [this](const Prefab& prefab, Transform* at) -> GameObject* {
    if (!prefab) return nullptr;
    const Transform& where = at ? *at : transform();
    return &scene().Instantiate(prefab, where.position(), where.rotation());
  };
  GameObject* ship = place(_playerPref, _playerPos);
  GameObject* cargo = place(_cargoPref, _cargoPos);
  _player = ship;
  _cargo = cargo;
  if (ship) {
    // The ship counts as lost once its death has run its course.
    if (auto* death = ship->GetComponentInChildren<Death>())
      death->onEndDeath.Add<&Level::ShipDestroyed>(this);
    if (auto* battery = ship->GetComponentInChildren<ships::Battery>())
      battery->onEmpty.Add<&Level::BatteryEmpty>(this);
  }
  // The cargo counts as lost the moment it starts dying.
  if (cargo)
    if (auto* death = cargo->GetComponentInChildren<Death>())
      death->onStartDeath.Add<&Level::CargoDestroyed>(this);
  _isStarted = true;
}

// Lets only the first ending through. If the battery runs empty and the ship is destroyed during
// the finish delay, the second call returns false, so at most one loss flag is ever set and Finish
// is scheduled once.
bool Level::EndPlay() {
  if (_isFinish) return false;
  _isFinish = true;
  return true;
}

// Sets no loss flag: whether an arrival is a win is decided in Finish, by what is in the hold at
// that moment.
void Level::ShipArrived() {
  if (!EndPlay()) return;
  if (GameObject* ship = _player.get())
    if (auto* engine = ship->GetComponentInChildren<ships::Engine>()) engine->Deactivate();
  Invoke("Finish", _delayFinish, [this] { Finish(); });
}

void Level::ShipDestroyed() {
  if (!EndPlay()) return;
  _shipLost = true;
  Invoke("Finish", _delayFinish, [this] { Finish(); });
}

void Level::CargoDestroyed() {
  if (!EndPlay()) return;
  _cargoLost = true;
  Invoke("Finish", _delayFinish, [this] { Finish(); });
}

void Level::BatteryEmpty() {
  if (!EndPlay()) return;
  _batteryEmpty = true;
  Invoke("Finish", _delayFinish, [this] { Finish(); });
}

void Level::Finish() {
  ResultUI* ui = _resultUi.get();
  auto lose = [ui](int index) {
    if (ui) ui->SetLose(index);
  };
  // The indices select ResultUI messages: 0 for the ship, 1 for the cargo, 2 for the battery. An
  // arrival without cargo in the hold also uses 1.
  if (_shipLost) {
    lose(0);
  } else if (_cargoLost) {
    lose(1);
  } else if (_batteryEmpty) {
    lose(2);
  } else {
    // The ship may have gone since it arrived: then nothing is in its hold.
    GameObject* ship = _player.get();
    auto* hold = ship ? ship->GetComponentInChildren<CheckHaveObject>() : nullptr;
    if (hold && hold->Check()) {
      const auto* hull = ship->GetComponentInChildren<ships::Hull>();
      // GetPercent is used as a fraction of 1: a hull at 0.625 gives 37.5, cut to 37 percent.
      // Without a hull the damage is 0.
      const float damage = hull ? (1.0f - hull->GetPercent()) * 100.0f : 0.0f;
      // Converting NaN or infinity to int is undefined, so such a result counts as no damage.
      _percentDamage = std::isfinite(damage) ? static_cast<int>(damage) : 0;
      World* world = _curWorld.get();
      if (world) {
        _starsTime = world->GetCountStarsTime(_time);
        _starsDamage = world->GetCountStarsDamage(static_cast<float>(_percentDamage));
        // Unequal ratings are averaged and rounded down: 3 for time and 2 for damage give 2.5, so
        // 2 stars.
        _stars = _starsTime == _starsDamage
                     ? static_cast<int>(_starsTime)
                     : static_cast<int>(std::floor((_starsTime + _starsDamage) * 0.5f));
        _reward = world->GetReward(_stars);
      }
      // The result screen takes the time in whole seconds and the damage as a float.
      if (ui)
        // NOLINTNEXTLINE(bugprone-swapped-arguments)
        ui->SetWin(world, _time, static_cast<float>(_percentDamage), static_cast<int>(_starsTime),
                   static_cast<int>(_starsDamage), _stars, _reward);
    } else {
      lose(1);
    }
  }
  if (Game* game = scene().FindObjectOfType<Game>()) game->NextState();
  // ResultUI has its own copies of the figures, so its animation can go on after this level is
  // destroyed.
  Invoke("ClearLevel", _delayClear, [this] { ClearLevel(); });
}

// The ship and cargo were not spawned as children of the level, so they are destroyed one by one;
// either may already be gone.
void Level::ClearLevel() {
  if (GameObject* ship = _player.get()) scene().Destroy(*ship);
  if (GameObject* cargo = _cargo.get()) scene().Destroy(*cargo);
  scene().Destroy(gameObject());
}

// ---- ResultUI

void ResultUI::Awake() {
  CheckRequired(*this, "ResultUI",
                {{"_loseGO", _loseGO},
                 {"_winGO", _winGO},
                 {"_starsTime", _starsTime},
                 {"_starsDamage", _starsDamage},
                 {"_main", _main},
                 {"_stars", _stars},
                 {"_loseText", _loseText},
                 {"_winTimeText", _winTimeText},
                 {"_winDamageText", _winDamageText},
                 {"_rewardText", _rewardText}});
}

// The texts are filled at once, but the stars appear step by step and the payout waits for the end
// of Animate.
void ResultUI::SetWin(World* curWorld, float time, float damage, int countStarsTime,
                      int countStarsDamage, int countStars, int reward) {
  SetActive(_winGO, true);
  SetActive(_loseGO, false);
  _curWorld = curWorld;
  _countStarsTime = countStarsTime;
  _countStarsDamage = countStarsDamage;
  _countStars = countStars;
  _reward = reward;
  if (_winTimeText) _winTimeText->text = "Time " + Whole(time) + " sec.";
  if (_winDamageText) _winDamageText->text = "Damage " + Whole(damage) + "%";
  if (_rewardText) _rewardText->text = "Money +" + std::to_string(reward);
  // A second win before the first animation ended must not pay twice.
  StopRoutine(animation_);
  animation_ = StartRoutine(Animate());
}

Routine ResultUI::Animate() {
  auto show = [](Animator* animator, int rating) {
    if (!animator) return;
    animator->gameObject().SetActive(true);
    // The animators need triggers named after the ratings, such as "2" for two stars.
    animator->SetTrigger(std::to_string(rating));
  };
  if (_main) _main->gameObject().SetActive(true);
  co_await WaitSeconds{_delay1Trigger};
  show(_starsTime, _countStarsTime);
  co_await WaitSeconds{_delay2Trigger};
  show(_starsDamage, _countStarsDamage);
  co_await WaitSeconds{_delay3Trigger};
  show(_stars, _countStars);
  co_await WaitSeconds{_delay4Trigger};
  // The handle is emptied before the payout, so if that disables this screen, OnDisable finds no
  // routine to stop and NextLevel still follows ApplyRewards.
  animation_ = {};
  if (World* world = _curWorld.get()) {
    world->ApplyRewards(_reward, _countStars);
    world->NextLevel();
  }
}

void ResultUI::SetLose(int indexMessage) {
  // An index without a message leaves the previous text in place; the lose panel is shown all the
  // same.
  if (_loseText && indexMessage >= 0 && static_cast<std::size_t>(indexMessage) < _messages.size())
    _loseText->text = _messages[static_cast<std::size_t>(indexMessage)];
  SetActive(_winGO, false);
  SetActive(_loseGO, true);
}

// Undoes the activations made by Animate; neither SetWin nor SetLose does this.
void ResultUI::DeactivateStars() {
  for (Animator* a : {_starsTime, _starsDamage, _stars, _main})
    if (a) a->gameObject().SetActive(false);
}

// Disabling the screen before the last delay has passed cancels the payout and the step to the
// next level along with the animation.
void ResultUI::OnDisable() {
  StopRoutine(animation_);
  animation_ = {};
}

// ---- LevelsController

void LevelsController::Awake() {
  CheckRequired(*this, "LevelsController", {{"_curLvl", _curLvl}, {"_maxOpenLvl", _maxOpenLvl}});
}

void LevelsController::NextLvl() {
  if (!_curLvl) return;
  int cur = _curLvl->Count() + 1;
  const int count = static_cast<int>(_levelPrefs.size());
  // With three prefabs, level 3 steps to 4 and is held at 3. The lower bound comes second so that
  // an empty list gives 1 rather than 0.
  if (cur > count) cur = count;
  if (cur < 1) cur = 1;
  _curLvl->SetCount(cur);
  // The highest opened level only ever rises here, and both counts are stored before either event
  // is raised.
  if (_maxOpenLvl && _maxOpenLvl->Count() < cur) {
    _maxOpenLvl->SetCount(cur);
    onChangeMaxLvl.Invoke(cur);
  }
  onChangeLvl.Invoke(cur);
}

// Limits the choice to the opened levels: asking for 7 with 4 opened selects 4. It neither loads
// nor notifies; LoadLevel does both.
void LevelsController::SelectLvl(int lvl) {
  if (!_curLvl) return;
  const int maxOpen = _maxOpenLvl ? _maxOpenLvl->Count() : 1;
  int cur = lvl;
  if (cur > maxOpen) cur = maxOpen;
  if (cur < 1) cur = 1;
  _curLvl->SetCount(cur);
}

void LevelsController::ClearLevel() {
  if (GameObject* live = curLvlGO.get()) scene().Destroy(*live);
  curLvlGO.reset();
}

void LevelsController::LoadLevel() {
  // The old level goes first, so a failed load leaves no level in place.
  ClearLevel();
  if (!_curLvl) return;
  const int cur = _curLvl->Count();
  // Level 1 is entry 0. The range tests must precede the lookup, since they keep cur - 1 inside
  // the list.
  if (cur < 1 || cur > static_cast<int>(_levelPrefs.size()) ||
      !_levelPrefs[static_cast<std::size_t>(cur - 1)]) {
    scene().log().Error("No level template for level " + std::to_string(cur));
    return;
  }
  // This only creates the level object; its ship, cargo and clock wait for a call to Level::Init.
  curLvlGO = &scene().Instantiate(_levelPrefs[static_cast<std::size_t>(cur - 1)],
                                  transform().position(), transform().rotation());
  onChangeLvl.Invoke(cur);
}

// ---- Music

void Music::Awake() { CheckRequired(*this, "Music", {{"_audioSource", _audioSource}}); }

void Music::PlayInGame() {
  if (!_audioSource || _audioClipsGame.empty()) return;
  const int n = static_cast<int>(_audioClipsGame.size());
  // Relies on Range excluding its upper bound, since n would index past the end. The same clip may
  // be drawn twice in a row.
  _audioSource->clip = _audioClipsGame[static_cast<std::size_t>(scene().random().Range(0, n))];
  _audioSource->Play();
}

void Music::PlayInResult() {
  // With no result clip set, whatever is playing carries on.
  if (!_audioSource || !_audioClipResult) return;
  _audioSource->clip = _audioClipResult;
  _audioSource->Play();
}

void Music::PlayInMenu() {
  if (!_audioSource || !_audioClipMenu) return;
  _audioSource->clip = _audioClipMenu;
  _audioSource->Play();
}

void Music::Stop() {
  if (!_audioSource || _audioClipsGame.empty()) return;
  _audioSource->Stop();
}

}  // namespace brickfield
