#pragma once

#include <string>

#include "platform/object.h"

namespace brickfield {

class Button;
class FloatData;
class IntData;
class Scene;
class Text;
struct Culture;

/// Owns the currencies: loads them, collects the uncollected money, and saves the
/// uncollected money on a timer, since it changes on every hit.
class Money : public Component {
 public:
  FloatData* _money = nullptr;
  FloatData* _uncollectedMoney = nullptr;
  IntData* _crystalls = nullptr;
  /// Seconds of game time between forced saves of the uncollected money.
  float _reloadSave = 20;
  /// Saves of each variable seen since creation (diagnostics only).
  int _countSaveMoneyEvent = 0;
  int _countSaveUncollectedMoneyEvent = 0;
  int _countSaveCrystallsEvent = 0;
  /// Game time of the last forced save.
  float _lastTime = 0;

  /// Moves the uncollected money into the spendable money.
  void CollectMoney();
  /// Adds to the spendable money; a negative count subtracts.
  void AddMoney(float count);
  void AddCrystalls(int count);
  void SetCrystalls(int count);

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void ForceSaveUncollected();
  void OnMoneyChanged(float value);
  void OnMoneySaved();
  void OnUncollectedMoneySaved();
  void OnCrystallsSaved();
};

/// The money panel: the three currencies and the collect button, which is interactable
/// while there is money to collect. Labels read the variables' current values.
class MoneyUI : public Component {
 public:
  FloatData* _money = nullptr;
  FloatData* _uncollectedMoney = nullptr;
  IntData* _crystalls = nullptr;
  Text* _moneyT = nullptr;
  /// The collect button's caption.
  Text* _uncollectedMoneyT = nullptr;
  Text* _crystallsT = nullptr;
  /// Configuration wires its click to CollectMoney of Money.
  Button* _collectB = nullptr;

  /// Writes every label again, e.g. after the player chose another notation.
  void Refresh();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Start() override;

 private:
  void UpdateMoneyText(float);
  void UpdateUncollectedMoneyText(float);
  void UpdateCollectButton(float);
  void UpdateCrystallsText(int);
};

/// Text of large amounts with a word ("Million" ... "Quintillion") or a letter ("M" ...
/// "Qn") suffix. Amounts up to a million are written in full with the invariant culture;
/// larger ones to 3 decimals with the current culture's decimal separator.
class NumberConverter {
 public:
  static std::string Convert(float number, const Culture& current);
  static std::string ConvertShort(float number, const Culture& current);
  /// What the player is shown: the same in the scene's current culture, written in the
  /// notation the player chose (the game's own text unless another was picked).
  static std::string Convert(const Scene& scene, float number);
  static std::string ConvertShort(const Scene& scene, float number);
};

}  // namespace brickfield
