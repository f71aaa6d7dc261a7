/*
 * Creates the object that holds the tap handler and the automation component, and the row of three
 * switches that controls the latter. The two builders meet only through `Built`: the first fills
 * in `k.automation`, the second reads it and links the switches and the automation to each other.
 * So the automation has to be built first, or neither side gets its pointer.
 */
#include "content/idle_builders.h"
#include "framework/data_variables.h"
#include "game/automation.h"
#include "game/field_tap.h"

namespace brickfield::idle_build {

namespace colors = ui_colors;

namespace {
constexpr Color kOnFill = Color::FromBytes(22, 110, 62);
constexpr float kCardW = 660, kTitleH = 40, kSwitchH = 84, kGap = 6, kInset = 16;
}  // namespace

void BuildAutomation(Scene& s, const IdleContent& c, Built& k) {
  const IdleAssets& a = c.assets;
  const Balance& b = c.balance;
  GameObject& o = s.CreateObject("Automation");
  k.tap = &o.AddComponent<FieldTap>();
  k.tap->_arrows = k.arrows;
  k.tap->_damageTier = b.tap.damageTier;
  k.tap->_perSecond = b.tap.perSecond;
  k.tap->_blockLayer = idle_world::kBlockLayer;
  Automation& auto_ = o.AddComponent<Automation>();
  k.automation = &auto_;
  auto_._unlocks = {b.automation.autoCollectPrestiges, b.automation.autoMergePrestiges,
                    b.automation.autoBuyPrestiges};
  auto_._collectSeconds = b.automation.autoCollectSeconds;
  auto_._buySeconds = b.automation.autoBuySeconds;
  auto_._statistics = k.statistics;
  auto_._firstPrestige = a.firstPrestige;
  auto_._money = k.money;
  auto_._spendable = a.money;
  auto_._uncollectedMoney = a.uncollectedMoney;
  auto_._arrows = k.arrows;
  // The pointer is copied once, here: a tiers panel attached to the control later would not reach
  // the automation, which would keep null.
  auto_._tiersUI = k.control ? k.control->_arrowsTiersUI : nullptr;
  auto_._autoCollectOn = a.autoCollect;
  auto_._autoMergeOn = a.autoMerge;
  auto_._autoBuyOn = a.autoBuy;
}

// Works downward from `y`, as y points up: 48 for the label and its gap, then 88 for the row, so a
// band ending at 500 gives 364 back.
float BuildAutomationSwitches(UiBuilder& ui, Transform& card, float y, Built& k) {
  y -= kTitleH + 8;
  ui.Label("SettingsAutomationLabel", card, Place::At({30, y}, {kCardW - 60, kTitleH}),
           "Automation: unlocks with prestiges", colors::kMinFont, colors::kDim,
           TextAnchor::MiddleLeft);
  y -= kSwitchH + 4;
  GameObject& row = ui.Node("SettingsAutomation", card, Place::At({0, y}, {kCardW, kSwitchH}));
  auto& switches = row.AddComponent<AutomationSwitches>();
  switches._automation = k.automation;
  switches._onColor = kOnFill;
  switches._offColor = colors::kRow;
  // Three buttons and two gaps fill the card between its insets: (660 - 32 - 12) / 3 is about
  // 205.3, so the last one ends at 644.
  const float w = (kCardW - 2 * kInset - 2 * kGap) / 3;
  const char* names[] = {idle_names::kSettingsAutoCollect, idle_names::kSettingsAutoMerge,
                         idle_names::kSettingsAutoBuy};
  Button* buttons[3] = {};
  // The index ties name, place and pointer together: 0 is collect, 1 merge, 2 buy, as the
  // assignments below expect.
  for (int i = 0; i < 3; ++i) {
    Button& b =
        ui.MakeButton(names[i], row.transform(),
                      Place::At({kInset + (w + kGap) * static_cast<float>(i), 0}, {w, kSwitchH}),
                      colors::kRow, "", colors::kMinFont);
    Text* t = UiBuilder::Caption(b);
    t->rectTransform()->sizeDelta = {-6, -2};
    t->lineSpacing = 0.8f;
    ClickSound(b, k);
    buttons[i] = &b;
  }
  switches._collectB = buttons[0];
  switches._mergeB = buttons[1];
  switches._buyB = buttons[2];
  OnClick(*buttons[0], switches, "ToggleAutoCollect", [p = &switches] { p->ToggleAutoCollect(); });
  OnClick(*buttons[1], switches, "ToggleAutoMerge", [p = &switches] { p->ToggleAutoMerge(); });
  OnClick(*buttons[2], switches, "ToggleAutoBuy", [p = &switches] { p->ToggleAutoBuy(); });
  if (k.automation) k.automation->_switches = &switches;
  return y;
}

}  // namespace brickfield::idle_build
