#pragma once

#include "framework/value_assets.h"
#include "platform/object.h"

namespace brickfield {

class BoolData;
class Button;
class Enhancement;
class FloatData;
class IntData;
class Text;

/// Turns prestige money into sparks and cashes the sparks of a run in for a permanent
/// damage factor, restarting the run by reloading the scene. The spark price rises with
/// every spark ever gained, across resets.
class Prestige : public Component {
 public:
  /// Never raised here.
  Event<> onResetGame;
  /// Progress towards the next spark: prestige money / current price.
  FloatEvent onChangePercent;
  /// The prestige damage factor; 1 without any prestige.
  FloatData* _factorDamagePrestige = nullptr;
  /// Prestige money gathered towards the next spark.
  FloatData* _moneyPrestige = nullptr;
  /// Sparks of the current run, not yet cashed in.
  IntData* _countSpark = nullptr;
  /// Every spark ever gained; never lowered.
  IntData* _allCountSpark = nullptr;
  /// Damage factor added per spark at a reset.
  float addCountDamage = 0.1f;
  /// Price scale.
  float _multiple1 = 986143;
  /// Price exponent.
  float _multiple2 = 4.768f;
  /// Configuration wires its click to ResetGame.
  Button* _resetGame = nullptr;
  /// Sparks of the current run.
  Text* _uncollectedText = nullptr;
  /// The damage bonus in percent.
  Text* _currentBonus = nullptr;
  /// Sparks already cashed in.
  Text* _collectedSparks = nullptr;
  /// Shown while fewer than 10 sparks are gathered.
  GameObject* _waitMessageGO = nullptr;
  /// Shown once the reset is possible.
  GameObject* _readyMessageGO = nullptr;
  /// Its Count adds to the factor gained per spark.
  Enhancement* _soulSparksBonusIncrease = nullptr;
  /// The first reset has been reported.
  BoolData* _firstPrestige = nullptr;
  /// Saves and loads of the four prestige variables seen (diagnostics only).
  int _countSaveEvent = 0;
  int _countLoadEvent = 0;
  /// 10 or more sparks have been seen; the check stops then.
  bool _canResetGame = false;
  /// The current spark price; 0 until the first frame.
  float _curPrice = 0;

  /// Cashes in the run's sparks and reloads the scene. Does not check the spark count: the
  /// button is interactable only from 10 sparks on.
  void ResetGame();
  /// The price of the next spark, from all sparks ever gained.
  float GetPrice() const;
  /// The damage factor a reset now would leave, rounded as the factor's variable rounds.
  float FactorAfterReset() const;

 protected:
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  float UnroundedFactorAfterReset() const;
  void OnMoneyPrestigeChanged(float value);
  void CheckResetGame();
  void CountSave();
  void CountLoad();

  bool sparkListening_ = false;
};

}  // namespace brickfield
