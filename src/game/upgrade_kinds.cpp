/*
 * Prices upgrades, tests whether they can be paid and applies them. The UpgradeType kinds hold the
 * price factors, the level count and the effect factor; an Upgrade kind reads and changes those of
 * the type it points to; the UpgradeBase kinds are components that do similar work from their own
 * fields. Prices are computed from a level on request, while an effect is multiplied into a stored
 * factor. A type's price has to be read before Apply, which raises the level it depends on.
 */
#include "game/upgrade_kinds.h"

#include <cmath>
#include <limits>
#include <string>

#include "framework/data_variables.h"
#include "game/polynomial.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/number_text.h"
#include "platform/scene.h"

namespace brickfield {

namespace {

// A kind whose price cannot be computed must never be the cheapest offer nor affordable.
constexpr float kNoPrice = std::numeric_limits<float>::infinity();

// Both operands are floats so that the single-precision pow is used, as prices require.
float Pow(float base, float exponent) { return std::pow(base, exponent); }

float Level(int level) { return static_cast<float>(level); }

// Counts 10, 20, 30 and so on get the bonus; a count of 0, though divisible by ten, gets the base.
float PowerAt(int count, float baseCount, float bonusCount) {
  return count > 0 && count % 10 == 0 ? bonusCount : baseCount;
}

std::string Describe(const char* sign, float power, const Culture& culture,
                     const std::string& description) {
  return sign + FormatGeneral(power, culture) + "% " + description;
}

// A price may be asked for many times, so the caller's flag limits this to one log entry per
// object. The infinite result then fails `money >= price` for any finite money.
float ReportShort(Log& log, const std::string& who, std::size_t needed, std::size_t have,
                  bool& reported) {
  if (!reported) {
    log.Error(who + ": price needs " + std::to_string(needed) + " price factors, has " +
              std::to_string(have));
    reported = true;
  }
  return kNoPrice;
}

}  // namespace

// --- UpgradeType ---

float UpgradeType::GetPower() const { return PowerAt(_curIndex->Count(), _baseCount, _bonusCount); }

void UpgradeType::LoadData() {
  _curIndex->LoadData();
  _factor->LoadData();
  // The selection starts from the loaded level, so it is set after _curIndex has its stored value.
  _selectedIndex->SetCount(_curIndex->Count());
}

std::string UpgradeType::GetDescription() const { return DescriptionWithSign("+"); }

void UpgradeType::Select() { _selectedIndex->SetCount(_selectedIndex->Count() + 1); }

void UpgradeType::Apply() { ApplyWith(100); }

bool UpgradeType::CheckCanBuy(float money) const { return money >= GetPrice(_curIndex->Count()); }

std::string UpgradeType::DescriptionWithSign(const char* sign) const {
  return Describe(sign, GetPower(), engine().culture(), _description);
}

// The level goes up first, so GetPower judges the new one: the step from 9 to 10 earns the bonus.
// Effects compound: with a power of 10 and a divisor of 100, a factor of 1 becomes 1.1, then 1.21.
void UpgradeType::ApplyWith(float percentDivisor) {
  _curIndex->SetCount(_curIndex->Count() + 1);
  const float p = GetPower();
  _factor->SetCount(_factor->Count() * (p / percentDivisor + 1));
}

float UpgradeType::ShortPriceFactors(std::size_t needed) const {
  return ReportShort(log(), name(), needed, _priceFactors.size(), reportedShortFactors_);
}

// Grows exponentially, with level 0 already one step up: factors 10 and 2 with a final factor of 1
// give 20 at level 0 and 80 at level 2, before rounding.
float CreditsEarnType::GetPrice(int level) const {
  const auto& f = _priceFactors;
  if (f.size() < 2) return ShortPriceFactors(2);
  return Round1(_finalFactor * (f[0] * Pow(f[1], Level(level + 1))));
}

float CreditsEarnType::GetCurPrice() const { return GetPrice(_curIndex->Count()); }

// _powFactor stretches or flattens the curve through the exponent: with factors 10 and 2 and
// _powFactor 0.5, level 3 has exponent 2 and costs 40 times the final factor.
float DamageType::GetPrice(int level) const {
  const auto& f = _priceFactors;
  if (f.size() < 2) return ShortPriceFactors(2);
  return Round1(_finalFactor * (f[0] * Pow(f[1], _powFactor * Level(level + 1))));
}

float DamageType::GetCurPrice() const { return GetPrice(_curIndex->Count()); }

std::string PriceAddType::GetDescription() const { return DescriptionWithSign("-"); }

// The negative divisor turns the percentage into a cut: a power of 5 multiplies the factor by
// 0.95.
void PriceAddType::Apply() { ApplyWith(-100); }

float PriceAddType::GetPrice(int level) const {
  if (_priceFactors.empty()) return ShortPriceFactors(1);
  return Round1(Polynomial(_priceFactors, Level(level + 1)) * _finalFactor);
}

float PriceAddType::GetCurPrice() const { return GetPrice(_curIndex->Count()); }

std::string PriceUpgradeType::GetDescription() const { return DescriptionWithSign("-"); }

void PriceUpgradeType::Apply() { ApplyWith(-100); }

float PriceUpgradeType::GetPrice(int level) const {
  if (_priceFactors.empty()) return ShortPriceFactors(1);
  return Round1(Polynomial(_priceFactors, Level(level + 1)) * _finalFactor);
}

float PriceUpgradeType::GetCurPrice() const { return GetPrice(_curIndex->Count()); }

// --- Upgrade ---

std::string Upgrade::GetDescription() const { return DescriptionWithSign("+"); }

void Upgrade::Apply() { ApplyWith(100); }

// Priced by the entry's place in its list, which UpdateIndices assigns, and not by the type's
// current count.
bool Upgrade::CheckCanBuy(float money) const { return money >= GetPrice(Index); }

std::string Upgrade::DescriptionWithSign(const char* sign) const {
  return Describe(sign, _upgradeType->GetPower(), engine().culture(), _upgradeType->Description());
}

// Count and factor belong to the type, so upgrades that share a type raise the same level and
// compound on the same factor.
void Upgrade::ApplyWith(float percentDivisor) {
  IntData& count = *_upgradeType->CurIndex();
  FloatData& factor = *_upgradeType->Factor();
  count.SetCount(count.Count() + 1);
  const float p = _upgradeType->GetPower();
  factor.SetCount(factor.Count() * (p / percentDivisor + 1));
}

float Upgrade::ShortPriceFactors(std::size_t needed) const {
  return ReportShort(log(), name(), needed, _upgradeType->PriceFactors().size(),
                     reportedShortFactors_);
}

float CreditsEarnUpgrade::GetPrice(int level) const {
  const auto& f = _upgradeType->PriceFactors();
  if (f.size() < 2) return ShortPriceFactors(2);
  return Round1(f[0] * Pow(f[1], Level(level + 1)) * _upgradeType->FinalFactor());
}

float CreditsEarnUpgrade::GetCurPrice() const { return GetPrice(Index); }

float DamageUpgrade::GetPrice(int level) const {
  const auto& f = _upgradeType->PriceFactors();
  if (f.size() < 2) return ShortPriceFactors(2);
  return Round1(_upgradeType->FinalFactor() *
                (f[0] * Pow(f[1], _upgradeType->PowFactor() * Level(level + 1))));
}

float DamageUpgrade::GetCurPrice() const { return GetPrice(Index); }

// Evaluated at the level itself, where the other kinds use level + 1: level 0 gives the polynomial
// at 0.
float EmptyUpgrade::GetPrice(int level) const {
  const auto& f = _upgradeType->PriceFactors();
  if (f.empty()) return ShortPriceFactors(1);
  return Round1(Polynomial(f, Level(level)) * _upgradeType->FinalFactor());
}

float EmptyUpgrade::GetCurPrice() const { return GetPrice(_upgradeType->CurIndex()->Count()); }

std::string PriceAddUpgrade::GetDescription() const { return DescriptionWithSign("-"); }

void PriceAddUpgrade::Apply() { ApplyWith(-100); }

float PriceAddUpgrade::GetPrice(int level) const {
  const auto& f = _upgradeType->PriceFactors();
  if (f.empty()) return ShortPriceFactors(1);
  return Round1(Polynomial(f, Level(level + 1)) * _upgradeType->FinalFactor());
}

float PriceAddUpgrade::GetCurPrice() const { return GetPrice(Index); }

std::string PriceUpgradeUpgrade::GetDescription() const { return DescriptionWithSign("-"); }

void PriceUpgradeUpgrade::Apply() { ApplyWith(-100); }

float PriceUpgradeUpgrade::GetPrice(int level) const {
  const auto& f = _upgradeType->PriceFactors();
  if (f.empty()) return ShortPriceFactors(1);
  return Round1(Polynomial(f, Level(level + 1)) * _upgradeType->FinalFactor());
}

float PriceUpgradeUpgrade::GetCurPrice() const { return GetPrice(Index); }

// Must run again after the list is reordered, since Index sets the price level. A null entry still
// uses up its number: with the second of three entries null, the third gets 2.
void UpgradesList::UpdateIndices() {
  for (std::size_t i = 0; i < _upgrades.size(); ++i)
    if (_upgrades[i]) _upgrades[i]->Index = static_cast<int>(i);
}

// --- UpgradeBase ---

void UpgradeBase::LoadData() {
  _curIndex->LoadData();
  _factor->LoadData();
}

void UpgradeBase::ResetRelativeIndex() { _relativeIndex = 0; }

// Hands out successive levels without buying: at a count of 4, three calls after a reset give 4, 5
// and 6.
int UpgradeBase::GetRelativeIndex() {
  const int level = _curIndex->Count() + _relativeIndex;
  ++_relativeIndex;
  return level;
}

// `offset` counts from the current level: at a count of 4, offset 0 evaluates the polynomial at 5
// and offset 2 at 7.
float UpgradeBase::GetPrice(int offset) const {
  if (_priceFactors.empty())
    return ReportShort(scene().log(), gameObject().name(), 1, 0, reportedShortFactors_);
  return Round1(Polynomial(_priceFactors, Level(offset + _curIndex->Count() + 1)) * _finalFactor);
}

float UpgradeBase::GetPrice() const { return GetPrice(0); }

float UpgradeBase::PowerAtCount() const {
  return PowerAt(_curIndex->Count(), _baseCount, _bonusCount);
}

std::string UpgradeBase::DescriptionWithSign(const char* sign) const {
  return Describe(sign, GetPower(), scene().culture(), _upgradeType->Description());
}

void UpgradeCreditsEarn::Next() { _curIndex->SetCount(_curIndex->Count() + 1); }
std::string UpgradeCreditsEarn::GetDescription() const { return DescriptionWithSign("+"); }

// Unlike the other Next methods here, this one also applies its effect: a power of 10 takes a
// factor of 2 to 2.2. The count is raised before GetPower is read.
void UpgradeDamage::Next() {
  _curIndex->SetCount(_curIndex->Count() + 1);
  _factor->SetCount(_factor->Count() * (GetPower() / 100 + 1));
}
std::string UpgradeDamage::GetDescription() const { return DescriptionWithSign("+"); }

void UpgradeEmpty::Next() { _curIndex->SetCount(_curIndex->Count() + 1); }
std::string UpgradeEmpty::GetDescription() const { return DescriptionWithSign("-"); }

void UpgradePriceAdd::Next() { _curIndex->SetCount(_curIndex->Count() + 1); }
std::string UpgradePriceAdd::GetDescription() const { return DescriptionWithSign("-"); }

void UpgradePriceUpgrade::Next() { _curIndex->SetCount(_curIndex->Count() + 1); }
std::string UpgradePriceUpgrade::GetDescription() const { return DescriptionWithSign("-"); }

}  // namespace brickfield
