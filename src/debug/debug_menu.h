#pragma once

#include <optional>
#include <string_view>

#include "game/stage_health.h"
#include "platform/object.h"

namespace brickfield {

class InputField;

/// A designer's tuning panel for the set health: six text fields showing Factor1 ... Factor5
/// and FinalFactor, and a button that writes new values into the HealthSet. The shipped
/// content does not place it, and the game does not link this library; only its tests do.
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

}  // namespace brickfield
