/*
 * Checks how text typed into the debug menu becomes health factors. The parser is tested alone
 * first; the remaining tests load a scene with a HealthSet, a DebugMenu and six input fields.
 * Typed text goes through ApplyNewFactors to the factors and the save store, and comes back to the
 * fields through onLoad and UpdateState. SetUp must have run before the fixture's pointers are
 * used.
 */
#include "debug/debug_menu.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/stores.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

using ::testing::ElementsAre;

TEST(DebugMenuParseTest, ParsesInTheInvariantCultureOnly) {
  struct Case {
    const char* text;
    std::optional<float> value;
  };
  // "1,5" has to be refused, not read as 15 or cut to 1. "1e999" is well formed but too large for
  // a float, and it counts as no value instead of infinity.
  const std::vector<Case> cases = {
      {"0.0057", 0.0057f},
      {"-2.5", -2.5f},
      {"+3", 3.0f},
      {" 25.071 ", 25.071f},
      {"1E+07", 1e7f},
      {"1.5e-05", 1.5e-5f},
      {".5", 0.5f},
      {"1,5", std::nullopt},
      {"", std::nullopt},
      {"  ", std::nullopt},
      {"abc", std::nullopt},
      {"2.5x", std::nullopt},
      {"+-1", std::nullopt},
      {"NaN", std::nullopt},
      {"Infinity", std::nullopt},
      {"1e999", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DebugMenu::ParseInvariant(c.text), c.value);
  }
}

class DebugMenuTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    engine.culture().decimalSeparator = ',';  // the fields ignore the current culture
    LoadScene([this](Scene& s) {
      health = &s.CreateObject("Field").AddComponent<HealthSet>();
      menu = &s.CreateObject("Menu").AddComponent<DebugMenu>();
      // Slot i receives the object named "Field" plus i + 1, so index 0 is the first factor and
      // index 5 the final one. Texts() and Type() rely on this order.
      InputField** slots[] = {&menu->_inputField1, &menu->_inputField2, &menu->_inputField3,
                              &menu->_inputField4, &menu->_inputField5, &menu->_inputField6};
      for (int i = 0; i < 6; ++i) {
        fields[i] = &s.CreateObject("Field" + std::to_string(i + 1)).AddComponent<InputField>();
        *slots[i] = fields[i];
      }
      menu->_healthSet = health;
      health->onLoad.Add<&DebugMenu::UpdateState>(menu);
    });
    RunFrames(1);
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (InputField* f : fields) out.push_back(f->text());
    return out;
  }
  // Takes at most six texts, since the index runs over `texts`; a shorter list leaves the later
  // fields as they were.
  void Type(const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) fields[i]->SetText(texts[i]);
  }

  HealthSet* health = nullptr;
  DebugMenu* menu = nullptr;
  std::array<InputField*, 6> fields{};
};

TEST_F(DebugMenuTest, ShowsTheFactorsWithAPoint) {
  EXPECT_THAT(Texts(), ElementsAre("0.0057", "0.036", "2.0594", "25.071", "30.209", "1"));
}

TEST_F(DebugMenuTest, ApplyWritesSavesAndShowsTheNewFactors) {
  // "5e2" comes back as "500", which shows that the fields are rewritten from the parsed numbers.
  Type({"1.5", "2", "-3", "4.25", "5e2", "0.5"});
  menu->ApplyNewFactors();
  EXPECT_FLOAT_EQ(health->Factor1(), 1.5f);
  EXPECT_FLOAT_EQ(health->Factor3(), -3.0f);
  EXPECT_FLOAT_EQ(health->Factor5(), 500.0f);
  EXPECT_FLOAT_EQ(health->FinalFactor(), 0.5f);
  EXPECT_FLOAT_EQ(engine.saves().LoadFloat("setHealthF4"), 4.25f);
  EXPECT_FLOAT_EQ(engine.saves().LoadFloat("setHealthFinal"), 0.5f);
  EXPECT_THAT(Texts(), ElementsAre("1.5", "2", "-3", "4.25", "500", "0.5"));
}

TEST_F(DebugMenuTest, AFieldThatIsNotANumberChangesNothing) {
  // The bad text visits every position. With bad = 5 five valid numbers come before it, so the
  // first factor keeps 0.0057 only if nothing is written until all six have parsed.
  for (int bad = 0; bad < 6; ++bad) {
    SCOPED_TRACE(bad);
    std::vector<std::string> typed = {"1", "2", "3", "4", "5", "6"};
    typed[static_cast<std::size_t>(bad)] = "1,5";
    Type(typed);
    // Cleared each round so that the count below covers a single ApplyNewFactors call.
    log().Clear();
    menu->ApplyNewFactors();
    EXPECT_FLOAT_EQ(health->Factor1(), 0.0057f);
    EXPECT_FLOAT_EQ(health->FinalFactor(), 1.0f);
    EXPECT_FLOAT_EQ(engine.saves().LoadFloat("setHealthF1"), 0.0057f);
    EXPECT_FLOAT_EQ(engine.saves().LoadFloat("setHealthFinal"), 1.0f);
    EXPECT_EQ(Texts(), typed);  // the fields keep what was typed
    EXPECT_EQ(log().ErrorCount(), 1);
  }
}

TEST_F(DebugMenuTest, OnlyOnLoadRefreshesTheFields) {
  health->UpdateFactors(7, 7, 7, 7, 7, 7);
  EXPECT_THAT(Texts(), ElementsAre("0.0057", "0.036", "2.0594", "25.071", "30.209", "1"));
  // The fields already show the defaults here, so other text is needed to make the refresh by
  // LoadDefault visible.
  Type({"x", "x", "x", "x", "x", "x"});
  health->LoadDefault();
  EXPECT_THAT(Texts(), ElementsAre("0.0057", "0.036", "2.0594", "25.071", "30.209", "1"));
}

}  // namespace
}  // namespace brickfield
