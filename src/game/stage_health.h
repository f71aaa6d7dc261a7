#pragma once

#include <optional>
#include <string_view>

#include "platform/events.h"
#include "platform/object.h"

namespace brickfield {

class InputField;

/// The total health of a stage's set: a fourth-degree polynomial in the stage number,
/// raised for sets of many blocks and for every tenth stage. Its six working factors are
/// kept in the save store and loaded when it is created.
class HealthSet : public Component {
 public:
  /// Raised after the factors were loaded or reset to their defaults.
  Event<> onLoad;
  /// Of L^4.
  float _factor1 = 0.0057f;
  /// Of L^3.
  float _factor2 = 0.036f;
  /// Of L^2, subtracted.
  float _factor3 = 2.0594f;
  /// Of L.
  float _factor4 = 25.071f;
  /// The constant, subtracted.
  float _factor5 = 30.209f;
  /// Multiplier of every tenth stage (0 included); never saved.
  float _bonusMultiple = 3;
  /// Multiplier of the whole result.
  float _finalFactor = 1;
  float _factor1Default = 0.0057f;
  float _factor2Default = 0.036f;
  float _factor3Default = 2.0594f;
  float _factor4Default = 25.071f;
  float _factor5Default = 30.209f;
  float _finalFactorDefault = 1;

  float Factor1() const { return _factor1; }
  float Factor2() const { return _factor2; }
  float Factor3() const { return _factor3; }
  float Factor4() const { return _factor4; }
  float Factor5() const { return _factor5; }
  float FinalFactor() const { return _finalFactor; }

  /// The set health of `stage` (the stage counter, 0 first) for a set of `countArea` blocks.
  float GetHealth(int stage, int countArea) const;
  /// Sets the six working factors, then saves them.
  void UpdateFactors(float factor1, float factor2, float factor3, float factor4, float factor5,
                     float finalFactor);
  /// Copies the defaults into the working factors, saves them and raises onLoad.
  void LoadDefault();

  static constexpr std::string_view kF1Id = "setHealthF1";
  static constexpr std::string_view kF2Id = "setHealthF2";
  static constexpr std::string_view kF3Id = "setHealthF3";
  static constexpr std::string_view kF4Id = "setHealthF4";
  static constexpr std::string_view kF5Id = "setHealthF5";
  static constexpr std::string_view kFinalId = "setHealthFinal";

 protected:
  void Awake() override { LoadData(); }
  float GetHealthByLevel(int level, int countArea) const;

 private:
  friend class DebugMenu;  // writes the factors it parsed, then saves them

  void LoadData();
  void SaveData();
};

/// A tuning panel: six text fields showing Factor1 ... Factor5 and FinalFactor, and a
/// button that writes new values into the HealthSet.
class DebugMenu : public Component {
 public:
  InputField* _inputField1 = nullptr;
  InputField* _inputField2 = nullptr;
  InputField* _inputField3 = nullptr;
  InputField* _inputField4 = nullptr;
  InputField* _inputField5 = nullptr;
  InputField* _inputField6 = nullptr;
  HealthSet* _healthSet = nullptr;

  /// Parses the six fields in the invariant culture and applies them to the HealthSet.
  /// When any field is not a number nothing changes: factors, save and fields stay.
  void ApplyNewFactors();
  /// Shows the current factors again (listens to the HealthSet's onLoad).
  void UpdateState() { InitInputFields(); }

  /// A float in the invariant culture: optional sign, digits with '.' as the decimal
  /// separator, optional exponent, surrounding white space allowed. Non-finite values
  /// ("NaN", "Infinity", overflow) are not accepted.
  static std::optional<float> ParseInvariant(std::string_view text);

 protected:
  void Start() override { InitInputFields(); }

 private:
  void InitInputFields();
};

/// Marks a bonus set; it has no behaviour.
class HealthBonusSet : public Component {
 protected:
  void Start() override {}
  void Update() override {}
};

}  // namespace brickfield
