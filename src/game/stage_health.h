#pragma once

#include <string_view>

#include "platform/events.h"
#include "platform/object.h"

namespace brickfield {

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
  // The tuning panel (debug/debug_menu.h) writes the factors it parsed, then saves them.
  friend class DebugMenu;

  void LoadData();
  void SaveData();
};

/// Marks a bonus set; it has no behaviour.
/// The shipped content does not place it.
class HealthBonusSet : public Component {
 protected:
  void Start() override {}
  void Update() override {}
};

}  // namespace brickfield
