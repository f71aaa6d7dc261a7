/*
 * Carries six factors between text fields and a HealthSet. Start and UpdateState fill the fields;
 * ApplyNewFactors reads them back, stores and saves the values, then fills the fields again.
 * Without a HealthSet both directions do nothing.
 */
#include "debug/debug_menu.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "platform/log.h"
#include "platform/number_text.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {

std::optional<float> DebugMenu::ParseInvariant(std::string_view text) {
  const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  // from_chars takes no leading '+', which the invariant culture allows.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  // In "+-5" the plus was left in place above, so from_chars rejects the text instead of reading
  // -5.
  if (text.empty()) return std::nullopt;
  float value = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // from_chars stops at the first character it cannot use, so "1.5x" is caught by the end check.
  // It also accepts "inf" and "nan", which isfinite turns away.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

void DebugMenu::ApplyNewFactors() {
  if (!_healthSet) return;
  const std::array<InputField*, 6> fields{_inputField1, _inputField2, _inputField3,
                                          _inputField4, _inputField5, _inputField6};
  // All six are parsed before the first is stored, so a bad field cannot leave the set half
  // changed. A null field counts as bad here, whereas InitInputFields skips it.
  std::array<float, 6> values{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::optional<float> v =
        fields[i] ? ParseInvariant(fields[i]->text()) : std::optional<float>{};
    if (!v) {
      scene().log().Error("Not a number in factor field " + std::to_string(i + 1) + ": \"" +
                          (fields[i] ? fields[i]->text() : std::string()) + "\"");
      return;
    }
    values[i] = *v;
  }
  _healthSet->_factor1 = values[0];
  _healthSet->_factor2 = values[1];
  _healthSet->_factor3 = values[2];
  _healthSet->_factor4 = values[3];
  _healthSet->_factor5 = values[4];
  _healthSet->_finalFactor = values[5];
  _healthSet->SaveData();
  InitInputFields();
}

void DebugMenu::InitInputFields() {
  if (!_healthSet) return;
  // Writes '.' as the decimal separator, the form that ParseInvariant reads back.
  const Culture invariant = Culture::Invariant();
  const std::array<std::pair<InputField*, float>, 6> shown{{
      {_inputField1, _healthSet->Factor1()},
      {_inputField2, _healthSet->Factor2()},
      {_inputField3, _healthSet->Factor3()},
      {_inputField4, _healthSet->Factor4()},
      {_inputField5, _healthSet->Factor5()},
      {_inputField6, _healthSet->FinalFactor()},
  }};
  for (const auto& [field, value] : shown)
    if (field) field->SetText(FormatGeneral(value, invariant));
}

}  // namespace brickfield
