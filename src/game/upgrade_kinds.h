#pragma once

#include <string>
#include <vector>

#include "platform/assets.h"
#include "platform/object.h"

namespace brickfield {

class FloatData;
class IntData;

/// A kind of shop upgrade: its bought and queued counts, the shared factor its purchases
/// change, its prices by level and the power (a percentage) of each purchase.
///
/// The shop rebuilds a kind's counts and factor at every start by replaying its own saved
/// purchase count on top of LoadData, so the kind's variables must not load saved values
/// (loading off): they start from their start values and the replay does the rest.
class UpgradeType : public Asset {
 public:
  /// Display name; an offer shows it followed by its level number.
  std::string _label;
  /// Follows the power in an offer's description.
  std::string _description;
  /// The icon's sprite name.
  std::string _ico;
  /// Upgrades of this kind bought: the kind's level.
  IntData* _curIndex = nullptr;
  /// Offers of this kind queued so far: the level of the next offer.
  IntData* _selectedIndex = nullptr;
  FloatData* _factor = nullptr;
  /// Price coefficients f0, f1, ...
  std::vector<float> _priceFactors;
  /// Power in percent of an ordinary purchase.
  float _baseCount = 25;
  /// Power in percent at every tenth level.
  float _bonusCount = 100;
  /// Scale of the price exponent (exponential damage prices only).
  float _powFactor = 1;
  /// Multiplier of the whole price.
  float _finalFactor = 1;

  /// The power of the purchase at the current bought count: the bonus at every positive
  /// multiple of ten, the base power otherwise.
  virtual float GetPower() const;
  /// Loads the bought count and the factor, then queues from the bought count on.
  virtual void LoadData();
  /// "+25% damage": sign, power, "% ", description.
  virtual std::string GetDescription() const;
  /// One more offer of this kind has been queued.
  virtual void Select();
  /// One purchase: the bought count rises, then the factor is multiplied by the power
  /// taken at the new count.
  virtual void Apply();
  /// Whether `money` reaches the price at the bought count.
  virtual bool CheckCanBuy(float money) const;
  /// Price of going from `level` to `level` + 1, rounded to one decimal.
  virtual float GetPrice(int level) const = 0;
  virtual float GetCurPrice() const = 0;

  const std::string& Ico() const { return _ico; }
  const std::string& Description() const { return _description; }
  const std::string& Label() const { return _label; }
  IntData* CurIndex() const { return _curIndex; }
  IntData* SelectedIndex() const { return _selectedIndex; }
  FloatData* Factor() const { return _factor; }
  const std::vector<float>& PriceFactors() const { return _priceFactors; }
  float PowFactor() const { return _powFactor; }
  float FinalFactor() const { return _finalFactor; }

 protected:
  std::string DescriptionWithSign(const char* sign) const;
  /// The bought count + 1, then factor × (power / `percentDivisor` + 1).
  void ApplyWith(float percentDivisor);
  /// Reports a coefficient list too short for the price formula (once per kind) and gives
  /// a price that no money reaches.
  float ShortPriceFactors(std::size_t needed) const;

 private:
  mutable bool reportedShortFactors_ = false;
};

/// Raises the earnings factor; prices grow exponentially.
class CreditsEarnType : public UpgradeType {
 public:
  float GetPrice(int level) const override;
  float GetCurPrice() const override;
};

/// Raises the damage factor; prices grow exponentially with a scaled exponent.
class DamageType : public UpgradeType {
 public:
  float GetPrice(int level) const override;
  float GetCurPrice() const override;
};

/// Lowers the price factor of adding a ball; prices grow as a polynomial.
class PriceAddType : public UpgradeType {
 public:
  std::string GetDescription() const override;
  void Apply() override;
  float GetPrice(int level) const override;
  float GetCurPrice() const override;
};

/// Lowers the price factor of a level-up; prices grow as a polynomial.
class PriceUpgradeType : public UpgradeType {
 public:
  std::string GetDescription() const override;
  void Apply() override;
  float GetPrice(int level) const override;
  float GetCurPrice() const override;
};

/// One single upgrade with a fixed position in its list, using a kind's counters,
/// coefficients, description and factor.
/// The single upgrades and their list below: the shipped content does not place them; its
/// shop sells the kinds above.
class Upgrade : public Asset {
 public:
  /// Position in the owning UpgradesList.
  int Index = 0;
  brickfield::UpgradeType* _upgradeType = nullptr;
  /// Configured; read by no operation.
  float _power = 0;

  /// "+", the kind's power, "% ", the kind's description.
  virtual std::string GetDescription() const;
  /// The kind's bought count + 1, then its factor × (its power / 100 + 1).
  virtual void Apply();
  /// Whether `money` reaches the price at Index.
  virtual bool CheckCanBuy(float money) const;
  virtual float GetPrice(int level) const = 0;
  virtual float GetCurPrice() const = 0;

  brickfield::UpgradeType* UpgradeType() const { return _upgradeType; }

 protected:
  std::string DescriptionWithSign(const char* sign) const;
  void ApplyWith(float percentDivisor);
  float ShortPriceFactors(std::size_t needed) const;

 private:
  mutable bool reportedShortFactors_ = false;
};

class CreditsEarnUpgrade : public Upgrade {
 public:
  float GetPrice(int level) const override;
  float GetCurPrice() const override;
};

class DamageUpgrade : public Upgrade {
 public:
  float GetPrice(int level) const override;
  float GetCurPrice() const override;
};

/// Polynomial prices in the level itself (not level + 1); its current price follows the
/// kind's bought count rather than Index.
class EmptyUpgrade : public Upgrade {
 public:
  float GetPrice(int level) const override;
  float GetCurPrice() const override;
};

class PriceAddUpgrade : public Upgrade {
 public:
  std::string GetDescription() const override;
  void Apply() override;
  float GetPrice(int level) const override;
  float GetCurPrice() const override;
};

class PriceUpgradeUpgrade : public Upgrade {
 public:
  std::string GetDescription() const override;
  void Apply() override;
  float GetPrice(int level) const override;
  float GetCurPrice() const override;
};

/// A list of single upgrades, each knowing its position.
class UpgradesList : public Asset {
 public:
  std::vector<Upgrade*> _upgrades;

  const std::vector<Upgrade*>& Upgrades() const { return _upgrades; }
  /// Sets each upgrade's Index to its position, from 0 (an editing-time step).
  void UpdateIndices();
};

/// A kind's counters and coefficients held by a component; only the kind's description is
/// taken from the kind asset.
/// It and its kinds below: the shipped content does not place them.
class UpgradeBase : public Component {
 public:
  IntData* _curIndex = nullptr;
  FloatData* _factor = nullptr;
  /// Only its description is used.
  brickfield::UpgradeType* _upgradeType = nullptr;
  float _baseCount = 25;
  float _bonusCount = 100;
  std::vector<float> _priceFactors;
  float _finalFactor = 1;
  /// Levels handed out by GetRelativeIndex beyond the bought count.
  int _relativeIndex = 0;

  virtual void Next() = 0;
  virtual float GetPower() const = 0;
  virtual std::string GetDescription() const = 0;
  /// Loads the bought count, then the factor.
  virtual void LoadData();
  virtual void ResetRelativeIndex();
  /// The next level to hand out: the bought count plus the levels handed out so far.
  virtual int GetRelativeIndex();
  /// Polynomial price `offset` levels beyond the bought count, rounded to one decimal.
  virtual float GetPrice(int offset) const;
  virtual float GetPrice() const;

  brickfield::UpgradeType* UpgradeType() const { return _upgradeType; }
  IntData* CurIndex() const { return _curIndex; }

 protected:
  /// The power rule of the kinds, over this component's own count and powers.
  float PowerAtCount() const;
  std::string DescriptionWithSign(const char* sign) const;

 private:
  mutable bool reportedShortFactors_ = false;
};

class UpgradeCreditsEarn : public UpgradeBase {
 public:
  /// The bought count + 1; the factor is left as it is.
  void Next() override;
  float GetPower() const override { return PowerAtCount(); }
  std::string GetDescription() const override;
};

class UpgradeDamage : public UpgradeBase {
 public:
  /// The bought count + 1, then factor × (power / 100 + 1).
  void Next() override;
  float GetPower() const override { return PowerAtCount(); }
  std::string GetDescription() const override;
};

class UpgradeEmpty : public UpgradeBase {
 public:
  void Next() override;
  float GetPower() const override { return PowerAtCount(); }
  std::string GetDescription() const override;
};

class UpgradePriceAdd : public UpgradeBase {
 public:
  void Next() override;
  float GetPower() const override { return PowerAtCount(); }
  std::string GetDescription() const override;
};

class UpgradePriceUpgrade : public UpgradeBase {
 public:
  void Next() override;
  float GetPower() const override { return PowerAtCount(); }
  std::string GetDescription() const override;
};

}  // namespace brickfield
