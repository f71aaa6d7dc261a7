/*
 * Drops bonuses at random and runs their effects. Once the game is initialised, Bonuses gathers
 * the kinds among its children and rolls at every _reload interval; a successful roll calls Drop
 * on a kind that is neither lying dropped nor active. Drop only shows the pickup, Apply consumes
 * it and grants the effect, and Stop ends it. The timed kinds count _restTime down through the
 * shared Tick and save at each step, so a restart can pick up the remaining time.
 */
#include "game/bonuses.h"

#include <string>

#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "game/balls.h"
#include "game/run_start.h"
#include "platform/log.h"
#include "platform/number_text.h"
#include "platform/random.h"
#include "platform/stores.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

namespace {

void Show(GameObject* object, bool on) {
  if (object) object->SetActive(on);
}

// Resolves the reference at the time of the call, so an object that is already destroyed is
// skipped.
void Show(const Ref<GameObject>& object, bool on) { Show(object.get(), on); }

void Write(Text* label, std::string text) {
  if (label) label->text = std::move(text);
}

}  // namespace

// ---- BonusBase

void BonusBase::LoadData() {
  PrefStore& prefs = scene().prefs();
  if (prefs.HasKey(RestKey())) _restTime = prefs.GetFloat(RestKey());
  if (prefs.HasKey(StateKey())) _activated = prefs.GetInt(StateKey()) != 0;
}

void BonusBase::SaveState() {
  PrefStore& prefs = scene().prefs();
  prefs.SetFloat(RestKey(), _restTime);
  prefs.SetInt(StateKey(), _activated ? 1 : 0);
}

// The saved state carries no clock time, so counting restarts from now and the first tick needs a
// full interval.
void BonusBase::InitBase() {
  LoadData();
  _lastTime = scene().time().time();
}

// _restTime counts ticks, not seconds; the caller's interval sets the unit. A call takes off one
// tick at most, and the next interval starts at the actual time of this one: with interval 1 and a
// last tick at 10, a call at 11.02 ticks and the next needs a time above 12.02.
bool BonusBase::Tick(float interval) {
  if (!_activated) return false;
  const float now = scene().time().time();
  if (!(now > _lastTime + interval)) return false;
  _restTime -= 1;
  _lastTime = now;
  // Saved at every tick, so that a restart resumes from the time really left instead of
  // granting the whole duration again.
  SaveState();
  return true;
}

std::string BonusBase::RestText(const char* unit) const {
  return FormatGeneral(_restTime, scene().culture()) + unit;
}

// ---- AfkEarnBonus

void AfkEarnBonus::Init() {
  CheckRequired(*this, "AfkEarnBonus",
                {{"_bonusGO", _bonusGO}, {"_idleGainsBonusDuraction", _idleGainsBonusDuraction}});
  InitBase();
}

void AfkEarnBonus::Drop() {
  Show(_bonusGO, true);
  _dropped = true;
}

// The gain is granted at once and _activated is not set, so this kind can be drawn again right
// after it is collected.
void AfkEarnBonus::Apply() {
  _dropped = false;
  _restTime = _duration;
  if (_idleGainsBonusDuraction)
    _idleGainsBonusDuraction->SetCount(_idleGainsBonusDuraction->Count() + _addCount);
  Show(_bonusGO, false);
  SaveState();
}

void AfkEarnBonus::Stop() {
  _activated = false;
  SaveState();
}

// ---- BallBonus

void BallBonus::Init() {
  CheckRequired(*this, "BallBonus",
                {{"_UIGO", _UIGO},
                 {"_restTimeText", _restTimeText},
                 {"_bonusGO", _bonusGO},
                 {"_ballPref", _ballPref},
                 {"_arrows", _arrows}});
  InitBase();
}

void BallBonus::Drop() {
  Show(_bonusGO, true);
  _dropped = true;
}

void BallBonus::Apply() {
  _restTime = _duration;
  Write(_restTimeText, RestText(" sec"));
  _activated = true;
  _dropped = false;
  Show(_UIGO, true);
  // The countdown starts now, not at Init: otherwise the first second is cut short by the
  // time the run had been going.
  _lastTime = scene().time().time();

  if (_ballPref && _arrows) {
    // Where a ball of the field is; the run start always leaves one, the free position is
    // only a fallback.
    const Arrow* any = scene().FindObjectOfType<Arrow>();
    // The search has to come before Instantiate, or it could find the new ball itself.
    const glm::vec3 pos = any ? any->transform().position() : _arrows->_freePos;
    GameObject& ball = scene().Instantiate(_ballPref, pos, glm::quat(1, 0, 0, 0));
    _ball = &ball;
    // The damage is fixed here. The ball belongs to no tier, so later level-ups and
    // UpdateAllArrows do not change it. SetBonusBall below is what lets it follow the others to a
    // new free position.
    if (Arrow* arrow = ball.GetComponent<Arrow>())
      arrow->Init(_arrows->GetMaxDamage() * _factorDamage, _arrows);
    _arrows->SetBonusBall(&ball.transform());
  }

  Show(_bonusGO, false);
  SaveState();
}

void BallBonus::Update() {
  if (!Tick(1.0f)) return;
  Write(_restTimeText, RestText(" sec"));
  // Zero still counts as running: with _duration 10 the label goes from 10 down to 0, and the
  // eleventh tick, which reaches -1, stops the bonus.
  if (_restTime < 0) Stop();
}

void BallBonus::Stop() {
  if (GameObject* ball = _ball.get()) scene().Destroy(*ball);
  _ball.reset();
  Show(_UIGO, false);
  _restTime = 0;
  _activated = false;
  SaveState();
}

// ---- CrystallBonus

void CrystallBonus::Init() {
  CheckRequired(*this, "CrystallBonus",
                {{"_bonusGO", _bonusGO}, {"_countText", _countText}, {"_crystalls", _crystalls}});
  InitBase();
}

void CrystallBonus::Drop() {
  _count += _addCount;
  Write(_countText, std::to_string(_count));
  Show(_bonusGO, true);
  _dropped = true;
}

// The crystals are paid out at once. The countdown that follows serves as a pause, since DropBonus
// passes over this kind while _activated is set.
void CrystallBonus::Apply() {
  _activated = true;
  _dropped = false;
  _restTime = _duration;
  _lastTime = scene().time().time();  // a full first minute, as for the other kinds
  if (_crystalls) _crystalls->SetCount(_crystalls->Count() + _count);
  _count = 0;
  Write(_countText, "0");
  Show(_bonusGO, false);
  SaveState();
}

void CrystallBonus::Update() {
  // One tick a minute. As the test is below zero, a _duration of 5 ends at the sixth tick.
  if (!Tick(60.0f)) return;
  if (_restTime < 0) Stop();
}

void CrystallBonus::Stop() {
  _activated = false;
  SaveState();
}

// ---- DoubleEarnAndDamageBonus

void DoubleEarnAndDamageBonus::SetFactors(int factor) {
  if (_x2DamageFactor) _x2DamageFactor->SetCount(factor);
  if (_x2EarnFactor) _x2EarnFactor->SetCount(factor);
  // Must follow the two assignments, because each ball's stored damage is recomputed from the
  // factor now in force.
  if (_arrows) _arrows->UpdateAllArrows();
}

void DoubleEarnAndDamageBonus::Init() {
  CheckRequired(*this, "DoubleEarnAndDamageBonus",
                {{"_UIGO", _UIGO},
                 {"_restTimeText", _restTimeText},
                 {"_bonusGO", _bonusGO},
                 {"_x2DamageFactor", _x2DamageFactor},
                 {"_x2EarnFactor", _x2EarnFactor},
                 {"_arrows", _arrows}});
  InitBase();
  // Stop saves 0, so time left over means the bonus was running when the game closed. The factors
  // are set again here; a saved 5 resumes at 4.
  if (_restTime > 0) {
    SetFactors(2);
    Show(_UIGO, true);
    _restTime -= 1;  // a restart costs one minute
    Write(_restTimeText, RestText(" min"));
    SaveState();
  }
}

void DoubleEarnAndDamageBonus::Drop() {
  Show(_bonusGO, true);
  _dropped = true;
}

void DoubleEarnAndDamageBonus::Apply() {
  _restTime = _duration;
  Write(_restTimeText, RestText(" min"));
  _activated = true;
  _dropped = false;
  SetFactors(2);
  Show(_UIGO, true);
  Show(_bonusGO, false);
  _lastTime = scene().time().time();
  SaveState();
}

void DoubleEarnAndDamageBonus::Update() {
  if (!Tick(_durationMinute)) return;
  Write(_restTimeText, RestText(" min"));
  // Unlike the ball and crystal kinds this one ends on reaching zero, so a _duration of 10 lasts
  // ten ticks of _durationMinute each.
  if (_restTime <= 0) Stop();
}

void DoubleEarnAndDamageBonus::Stop() {
  // Returning the factors to 1 also refreshes every tier's balls, which would otherwise go on
  // dealing doubled damage.
  SetFactors(1);
  Show(_UIGO, false);
  _restTime = 0;
  _activated = false;
  SaveState();
}

// ---- Bonuses

void Bonuses::Awake() {
  GameControl* control = scene().FindObjectOfType<GameControl>();
  if (!control) {
    scene().log().Error("Need GameControl for bonuses");
    return;
  }
  // Init waits for this event because a resumed doubling bonus refreshes the balls' damage as soon
  // as it is initialised.
  control->onInitialized.Add<&Bonuses::Init>(this);
}

// A pending check holds a pointer to this object and must not run after it is gone.
void Bonuses::OnDestroy() { CancelInvoke(); }

void Bonuses::Init() {
  for (BonusBase* bonus : GetComponentsInChildren<BonusBase>()) {
    _bonuses.push_back(bonus);
    bonus->Init();
  }
  Invoke("CheckBonus", _reload, [this] { CheckBonus(); });
}

// Each failed roll lowers the next one by _correctChance, so a drop grows likelier. With
// _commonChance 10 and _correctChance 5, a roll of 18 fails at first, but after two failures it
// counts as 8 and drops. The failures are cleared even when no kind was free to drop.
void Bonuses::CheckBonus() {
  const int r = scene().random().Range(0, 100);
  const int a = r - _countFail * _correctChance;
  _curChance = a;
  if (_commonChance >= static_cast<float>(a)) {
    DropBonus();
    _countFail = 0;
  } else {
    ++_countFail;
  }
  // Each check schedules the next one, which keeps the rolls going whatever the result.
  Invoke("CheckBonus", _reload, [this] { CheckBonus(); });
}

void Bonuses::DropBonus() {
  _freeBonuses.clear();
  for (BonusBase* bonus : _bonuses)
    if (!bonus->Dropped() && !bonus->Activated()) _freeBonuses.push_back(bonus);
  if (_freeBonuses.empty()) return;
  // The bound leaves out the last free kind unless it is the only one.
  const int n = static_cast<int>(_freeBonuses.size());
  const int i = scene().random().Range(0, n - 1);
  _freeBonuses[static_cast<std::size_t>(i)]->Drop();
}

}  // namespace brickfield
