/*
 * Runs the prestige cycle on four saved variables. Awake loads them and then listens to the
 * prestige money; a change that lifts it above the current price adds a spark to both counters,
 * empties the money and raises the price. With enough uncashed sparks CheckResetGame opens the
 * reset button. ResetGame turns those sparks into damage factor and reloads the scene, where Awake
 * and Start read the result again.
 */
#include "game/prestige.h"

#include <cmath>
#include <string>

#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "game/analytics_controller.h"
#include "game/enhancement.h"
#include "platform/log.h"
#include "platform/number_text.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {

namespace {
constexpr int kSparksForReset = 10;
}  // namespace

float Prestige::GetPrice() const {
  // Counted in float so that the largest spark total cannot overflow the int.
  const float sparks = static_cast<float>(_allCountSpark->Count()) + 1.0f;
  // With the default scale and exponent the first spark costs 986143 * 1 = 986143, the second
  // 986143 * 2^4.768, about 26.9 million.
  return Round1(_multiple1 * std::pow(sparks, _multiple2));
}

void Prestige::Awake() {
  CheckRequired(*this, "Prestige",
                {{"_factorDamagePrestige", _factorDamagePrestige},
                 {"_moneyPrestige", _moneyPrestige},
                 {"_countSpark", _countSpark},
                 {"_allCountSpark", _allCountSpark},
                 {"_resetGame", _resetGame},
                 {"_uncollectedText", _uncollectedText},
                 {"_currentBonus", _currentBonus},
                 {"_collectedSparks", _collectedSparks},
                 {"_waitMessageGO", _waitMessageGO},
                 {"_readyMessageGO", _readyMessageGO},
                 {"_soulSparksBonusIncrease", _soulSparksBonusIncrease},
                 {"_firstPrestige", _firstPrestige}});
  // The counters are attached before the loads below, so that those loads can be counted too.
  for (FloatData* data : {_factorDamagePrestige, _moneyPrestige}) {
    data->onLoad.Add<&Prestige::CountLoad>(this);
    data->onSave.Add<&Prestige::CountSave>(this);
  }
  for (IntData* data : {_countSpark, _allCountSpark}) {
    data->onLoad.Add<&Prestige::CountLoad>(this);
    data->onSave.Add<&Prestige::CountSave>(this);
  }
  _factorDamagePrestige->LoadData();
  _moneyPrestige->LoadData();
  _countSpark->LoadData();
  _allCountSpark->LoadData();
  if (_firstPrestige) _firstPrestige->LoadData();

  // Needs the restored spark count, so it must stay after the loads.
  if (!_canResetGame) CheckResetGame();
  const float price = GetPrice();
  if (price == 0) scene().log().Error("price = 0!");
  onChangePercent.Invoke(_moneyPrestige->Count() / price);
  // Joined only after the loads: restoring the saved money must not reach the handler while
  // _curPrice is still 0, where any amount would buy a spark.
  _moneyPrestige->onChanged.Add<&Prestige::OnMoneyPrestigeChanged>(this);
  sparkListening_ = true;
}

// A panel switched off and on again keeps gaining sparks; the first enabling follows the
// subscription made on creation.
void Prestige::OnEnable() {
  // The flag keeps the handler subscribed at most once, however often the panel is switched.
  if (sparkListening_) return;
  _moneyPrestige->onChanged.Add<&Prestige::OnMoneyPrestigeChanged>(this);
  sparkListening_ = true;
}

void Prestige::OnDisable() {
  if (!sparkListening_) return;
  _moneyPrestige->onChanged.Remove<&Prestige::OnMoneyPrestigeChanged>(this);
  sparkListening_ = false;
}

void Prestige::OnDestroy() {
  // The variables outlive the scene reload that destroys this component.
  for (FloatData* data : {_factorDamagePrestige, _moneyPrestige}) {
    data->onLoad.Remove<&Prestige::CountLoad>(this);
    data->onSave.Remove<&Prestige::CountSave>(this);
  }
  for (IntData* data : {_countSpark, _allCountSpark}) {
    data->onLoad.Remove<&Prestige::CountLoad>(this);
    data->onSave.Remove<&Prestige::CountSave>(this);
  }
}

void Prestige::Start() {
  _curPrice = GetPrice();
  if (_uncollectedText) _uncollectedText->text = std::to_string(_countSpark->Count());
  // With 25 sparks ever gained and 4 uncashed this shows 21. A new spark raises both counts, so
  // the difference holds for the whole run and the text needs no update in the money handler.
  if (_collectedSparks)
    _collectedSparks->text = std::to_string(_allCountSpark->Count() - _countSpark->Count());
  // Written only here: the factor changes only at a reset, which reloads the scene.
  if (_currentBonus)
    _currentBonus->text =
        FormatGeneral((_factorDamagePrestige->Count() - 1) * 100, scene().culture()) + " %";
}

void Prestige::OnMoneyPrestigeChanged(float) {
  if (_curPrice == 0) scene().log().Error("price = 0!");
  // Strictly above: money equal to the price does not buy the spark yet.
  if (_moneyPrestige->Count() > _curPrice) {
    _countSpark->SetCount(_countSpark->Count() + 1);
    _allCountSpark->SetCount(_allCountSpark->Count() + 1);
    // Whatever lies above the price is dropped: one change gives one spark at most.
    _moneyPrestige->SetCount(0);
    _moneyPrestige->SaveState();
    if (_uncollectedText) _uncollectedText->text = std::to_string(_countSpark->Count());
    if (!_canResetGame) CheckResetGame();
    // Must follow the raised total, and comes before the progress below, which is then measured
    // against the new price.
    _curPrice = GetPrice();
  }
  onChangePercent.Invoke(_moneyPrestige->Count() / _curPrice);
}

void Prestige::CheckResetGame() {
  const bool ready = _countSpark->Count() >= kSparksForReset;
  if (_readyMessageGO) _readyMessageGO->SetActive(ready);
  if (_waitMessageGO) _waitMessageGO->SetActive(!ready);
  if (_resetGame) _resetGame->interactable = ready;
  // Only ever set here, never cleared: the reset that uses up the sparks also reloads the scene.
  if (ready) _canResetGame = true;
}

float Prestige::UnroundedFactorAfterReset() const {
  const float perSpark =
      addCountDamage + (_soulSparksBonusIncrease ? _soulSparksBonusIncrease->Count() : 0.0f);
  // A factor of 1 with 12 sparks at 0.1 each and no enhancement gives 1 + 0.1 * 12 = 2.2, shown
  // after the reload as a bonus of 120 %.
  return _factorDamagePrestige->Count() + perSpark * static_cast<float>(_countSpark->Count());
}

float Prestige::FactorAfterReset() const { return Round1(UnroundedFactorAfterReset()); }

void Prestige::ResetGame() {
  _moneyPrestige->SetCount(0);
  // The factor has to be taken before the sparks are zeroed, or the reset would add nothing.
  // _allCountSpark stays as it is, so the price does not fall back.
  _factorDamagePrestige->SetCount(UnroundedFactorAfterReset());
  _countSpark->SetCount(0);
  if (_firstPrestige) LogEventOnce(scene(), *_firstPrestige, analytics_events::kFirstPrestige);
  Game* game = scene().FindObjectOfType<Game>();
  if (!game) {
    scene().log().Error("Need Game to reload the level!");
    return;
  }
  game->ReloadLvl();
}

void Prestige::CountSave() { ++_countSaveEvent; }
void Prestige::CountLoad() { ++_countLoadEvent; }

}  // namespace brickfield
