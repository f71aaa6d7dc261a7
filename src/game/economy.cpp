#include "game/economy.h"

#include <array>
#include <string>
#include <string_view>

#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "game/notation.h"
#include "platform/number_text.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

void Money::Awake() {
  CheckRequired(
      *this, "Money",
      {{"_money", _money}, {"_uncollectedMoney", _uncollectedMoney}, {"_crystalls", _crystalls}});
}

void Money::CollectMoney() {
  // The spendable money's change listener saves the uncollected money while it still holds
  // the amount being collected.
  _money->SetCount(_money->Count() + _uncollectedMoney->Count());
  _uncollectedMoney->SetCount(0);
  // Written at once: until the next timed save the store would still hold the collected
  // amount, and a restart in between would pay it out a second time.
  if (!_uncollectedMoney->_saveActivated) ForceSaveUncollected();
}

void Money::AddMoney(float count) { _money->SetCount(_money->Count() + count); }

void Money::AddCrystalls(int count) { _crystalls->SetCount(_crystalls->Count() + count); }

void Money::SetCrystalls(int count) { _crystalls->SetCount(count); }

void Money::OnEnable() {
  _money->onSave.Add<&Money::OnMoneySaved>(this);
  _uncollectedMoney->onSave.Add<&Money::OnUncollectedMoneySaved>(this);
  _crystalls->onSave.Add<&Money::OnCrystallsSaved>(this);
  _money->LoadData();
  _uncollectedMoney->LoadData();
  _crystalls->LoadData();
  // Subscribed after the loads, so that loading the money does not count as a change.
  _money->onChanged.Add<&Money::OnMoneyChanged>(this);
}

void Money::OnDisable() {
  _money->onSave.Remove<&Money::OnMoneySaved>(this);
  _uncollectedMoney->onSave.Remove<&Money::OnUncollectedMoneySaved>(this);
  _crystalls->onSave.Remove<&Money::OnCrystallsSaved>(this);
  _money->onChanged.Remove<&Money::OnMoneyChanged>(this);
}

void Money::Update() {
  if (scene().time().time() > _lastTime + _reloadSave) ForceSaveUncollected();
}

void Money::ForceSaveUncollected() {
  _uncollectedMoney->ForceSaveState();
  _lastTime = scene().time().time();
}

void Money::OnMoneyChanged(float) { ForceSaveUncollected(); }
void Money::OnMoneySaved() { ++_countSaveMoneyEvent; }
void Money::OnUncollectedMoneySaved() { ++_countSaveUncollectedMoneyEvent; }
void Money::OnCrystallsSaved() { ++_countSaveCrystallsEvent; }

void MoneyUI::Awake() {
  CheckRequired(*this, "MoneyUI",
                {{"_money", _money},
                 {"_uncollectedMoney", _uncollectedMoney},
                 {"_crystalls", _crystalls},
                 {"_moneyT", _moneyT},
                 {"_uncollectedMoneyT", _uncollectedMoneyT},
                 {"_crystallsT", _crystallsT},
                 {"_collectB", _collectB}});
}

void MoneyUI::OnEnable() {
  _money->onChanged.Add<&MoneyUI::UpdateMoneyText>(this);
  _uncollectedMoney->onChanged.Add<&MoneyUI::UpdateUncollectedMoneyText>(this);
  _uncollectedMoney->onChanged.Add<&MoneyUI::UpdateCollectButton>(this);
  _crystalls->onChanged.Add<&MoneyUI::UpdateCrystallsText>(this);
}

void MoneyUI::OnDisable() {
  _money->onChanged.Remove<&MoneyUI::UpdateMoneyText>(this);
  _uncollectedMoney->onChanged.Remove<&MoneyUI::UpdateUncollectedMoneyText>(this);
  _uncollectedMoney->onChanged.Remove<&MoneyUI::UpdateCollectButton>(this);
  _crystalls->onChanged.Remove<&MoneyUI::UpdateCrystallsText>(this);
}

void MoneyUI::Start() { Refresh(); }

void MoneyUI::Refresh() {
  UpdateMoneyText(0);
  UpdateCollectButton(0);
  UpdateUncollectedMoneyText(0);
  UpdateCrystallsText(0);
}

// The listeners ignore the value they are passed and show the variable's current one.
void MoneyUI::UpdateMoneyText(float) {
  _moneyT->text = NumberConverter::Convert(scene(), _money->Count());
}

void MoneyUI::UpdateUncollectedMoneyText(float) {
  _uncollectedMoneyT->text =
      "collect \n" + NumberConverter::ConvertShort(scene(), _uncollectedMoney->Count());
}

void MoneyUI::UpdateCollectButton(float) {
  _collectB->interactable = _uncollectedMoney->Count() > 0;
}

void MoneyUI::UpdateCrystallsText(int) { _crystallsT->text = std::to_string(_crystalls->Count()); }

namespace {

struct Row {
  float threshold;  // also the divisor
  std::string_view word;
  std::string_view letter;
};

// Single-precision thresholds: 1e18f, 1e15f and 1e12f are the floats nearest to those
// powers (each a little below), so 10^12 itself does not pass the trillion test.
constexpr std::array<Row, 5> kRows{{
    {1e18f, "Quintillion", "Qn"},
    {1e15f, "Quadrillion", "Qd"},
    {1e12f, "Trillion", "T"},
    {1e9f, "Billion", "B"},
    {1e6f, "Million", "M"},
}};

std::string Format(float number, const Culture& current, bool shortSuffix) {
  for (const Row& row : kRows) {
    if (number > row.threshold) {
      const float quotient = number / row.threshold;
      // No carry into the next row: 999.9999 million reads "1000Million".
      const double rounded = RoundHalfEven(static_cast<double>(quotient), 3);
      return FormatGeneral(rounded, current) + std::string(shortSuffix ? row.letter : row.word);
    }
  }
  return FormatGeneral(number, Culture::Invariant());
}

}  // namespace

std::string NumberConverter::Convert(float number, const Culture& current) {
  return Format(number, current, false);
}

std::string NumberConverter::ConvertShort(float number, const Culture& current) {
  return Format(number, current, true);
}

std::string NumberConverter::Convert(const Scene& scene, float number) {
  return FormatAmount(number, NotationOf(scene), scene.culture(), false);
}

std::string NumberConverter::ConvertShort(const Scene& scene, float number) {
  return FormatAmount(number, NotationOf(scene), scene.culture(), true);
}

}  // namespace brickfield
