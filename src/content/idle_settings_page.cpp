#include <string>

#include "content/idle_builders.h"
#include "framework/data_variables.h"
#include "game/notation.h"
#include "game/settings.h"
#include "game/shortcuts.h"
#include "platform/engine.h"
#include "platform/number_text.h"

namespace brickfield::idle_build {

using namespace layout;
namespace colors = ui_colors;

namespace {

// Fills of this page; white text on each of them stays above 4.5:1.
constexpr Color kOnFill = Color::FromBytes(22, 110, 62);
constexpr Color kChosenFill = Color::FromBytes(28, 98, 156);
// The amount the notation buttons show: its forms differ in every notation.
constexpr float kSampleAmount = 12345678.0f;
// Tall enough for the battery saver's row and the helpers' switches.
constexpr float kCardW = 660, kCardH = 1260;
constexpr float kLeft = 30, kRowH = 76, kSwitchW = 200;
constexpr float kGap = 6;
// Switches one above the other stay a finger apart.
constexpr float kSwitchGap = colors::kMinTouch - kRowH;
constexpr float kHalfW = (kCardW - 2 * kLeft - kGap) / 2;

// The page's component, wired to the flags and the texts it keeps.
SettingsPage& MakePage(GameObject& settingsO, Image& dim, const IdleContent& c) {
  const IdleAssets& a = c.assets;
  auto& page = settingsO.AddComponent<SettingsPage>();
  page._pageGO = &dim.gameObject();
  page._sound = a.sound;
  page._music = a.music;
  page._reduceEffects = a.reduceEffects;
  page._batterySaver = a.batterySaver;
  page._notation = a.notation;
  page._notice = a.settingsNotice;
  page._ranges = &c.transferRanges;
  page._rangesProblem = c.transferRangesProblem;
  page._uncollectedMoney = a.uncollectedMoney;
  page._chosenColor = kChosenFill;
  page._otherColor = colors::kRow;
  page._onColor = kOnFill;
  return page;
}

// The sound, music, effects and battery switches and the notation choice; returns the row under
// them.
float BuildSwitches(UiBuilder& ui, Transform& ct, SettingsPage& page, Built& k) {
  auto label = [&](const std::string& name, float y, const std::string& text, float w = 380) {
    return &ui.Label(name, ct, Place::At({kLeft, y}, {w, kRowH}), text, 30, colors::kText,
                     TextAnchor::MiddleLeft);
  };
  auto toggle = [&](const char* name, float y) -> Button& {
    Button& b = ui.MakeButton(
        name, ct, Place::At({kCardW - kLeft - kSwitchW, y}, {kSwitchW, kRowH}), kOnFill, "ON", 30);
    ClickSound(b, k);
    return b;
  };
  float y = kCardH - 176;
  label("SettingsSoundLabel", y, "Sound");
  page._soundB = &toggle(idle_names::kSettingsSound, y);
  OnClick(*page._soundB, page, "ToggleSound", [p = &page] { p->ToggleSound(); });
  y -= kRowH + kSwitchGap;
  label("SettingsMusicLabel", y, "Music");
  page._musicB = &toggle(idle_names::kSettingsMusic, y);
  OnClick(*page._musicB, page, "ToggleMusic", [p = &page] { p->ToggleMusic(); });
  y -= kRowH + kSwitchGap;
  label("SettingsEffectsLabel", y, "Reduce effects");
  page._reduceEffectsB = &toggle(idle_names::kSettingsReduceEffects, y);
  OnClick(*page._reduceEffectsB, page, "ToggleReduceEffects",
          [p = &page] { p->ToggleReduceEffects(); });
  y -= kRowH + kSwitchGap;
  label("SettingsBatteryLabel", y, "Battery saver");
  page._batterySaverB = &toggle(idle_names::kSettingsBatterySaver, y);
  OnClick(*page._batterySaverB, page, "ToggleBatterySaver",
          [p = &page] { p->ToggleBatterySaver(); });
  // The label row takes no taps: it gives back the room the switches took.
  y -= kRowH + 32 - 3 * kSwitchGap;
  label("SettingsNotationLabel", y, "Numbers", 300);
  page._notationName =
      &ui.Label("SettingsNotationName", ct, Place::At({kCardW - kLeft - 300, y}, {300, kRowH}),
                "standard", 30, colors::kText, TextAnchor::MiddleRight);
  y -= kRowH + 6;
  // The four samples need the card's whole width: the browser's font draws them wider.
  constexpr float kOptionsLeft = 16;
  const float optionW = (kCardW - 2 * kOptionsLeft - 3 * kGap) / kNotationCount;
  for (int i = 0; i < kNotationCount; ++i) {
    Button& b = ui.MakeButton(
        idle_names::SettingsNotation(i), ct,
        Place::At({kOptionsLeft + (optionW + kGap) * static_cast<float>(i), y}, {optionW, kRowH}),
        colors::kRow,
        FormatAmount(kSampleAmount, static_cast<Notation>(i), Culture::Invariant(), true), 28);
    OnClick(b, page, "SetNotation", [p = &page, i] { p->SetNotation(i); });
    ClickSound(b, k);
    page._notationBs.push_back(&b);
  }
  // Every amount on show is written again in the new notation.
  page.onNotationChanged.Add(k.moneyUI, "Refresh", [m = k.moneyUI] { m->Refresh(); });
  if (k.control && k.control->_arrowsTiersUI)
    page.onNotationChanged.Add(k.control->_arrowsTiersUI, "UpdateAllArrows",
                               [t = k.control->_arrowsTiersUI] { t->UpdateAllArrows(); });
  if (auto* shop = k.pages[1] ? k.pages[1]->GetComponent<UpgradesUI>() : nullptr)
    page.onNotationChanged.Add(shop, "UpdateData", [shop] { shop->UpdateData(); });
  return y;
}

// Copy and paste, the files and the message under them.
void BuildBackup(UiBuilder& ui, Transform& ct, SettingsPage& page, Built& k, float y) {
  y -= kRowH + 20;
  Text& backup = ui.Label("SettingsBackupTitle", ct, Place::At({kLeft, y}, {kCardW - 60, kRowH}),
                          "Save backup", 32, colors::kText, TextAnchor::MiddleLeft);
  backup.fontStyle = Text::FontStyle::Bold;
  y -= kRowH + 6;
  Button& copy =
      ui.MakeButton(idle_names::kSettingsCopySave, ct, Place::At({kLeft, y}, {kHalfW, kRowH}),
                    colors::kRow, "Copy save", 30);
  OnClick(copy, page, "CopySave", [p = &page] { p->CopySave(); });
  ClickSound(copy, k);
  Button& paste = ui.MakeButton(idle_names::kSettingsPasteSave, ct,
                                Place::At({kLeft + kHalfW + kGap, y}, {kHalfW, kRowH}),
                                colors::kRow, "Paste save", 30);
  OnClick(paste, page, "PasteSave", [p = &page] { p->PasteSave(); });
  ClickSound(paste, k);
  y -= kRowH + 8;
  Button& file = ui.MakeButton(idle_names::kSettingsSaveFile, ct,
                               Place::At({kLeft, y}, {kCardW - 2 * kLeft, kRowH}), colors::kRow,
                               "Save to a file", 30);
  OnClick(file, page, "SaveToFile", [p = &page] { p->SaveToFile(); });
  ClickSound(file, k);
  page._saveFileB = &file;
  // Shown, and the save button halved, only where the front end takes files from the player.
  Button& load = ui.MakeButton(idle_names::kSettingsLoadFile, ct,
                               Place::At({kLeft + kHalfW + kGap, y}, {kHalfW, kRowH}), colors::kRow,
                               "Load from a file", 30);
  OnClick(load, page, "LoadFromFile", [p = &page] { p->LoadFromFile(); });
  ClickSound(load, k);
  page._loadFileB = &load;
  load.gameObject().SetActive(false);
  // Between the file button and Close: room for four lines, a file's name and a long folder.
  constexpr float kCloseTop = 24 + kRowH;
  page._message = &ui.Label(idle_names::kSettingsMessage, ct,
                            Place::At({kLeft, kCloseTop + 4}, {kCardW - 60, y - kCloseTop - 8}), "",
                            28, colors::kText, TextAnchor::MiddleCenter);
  // Where the front end says how safe the save is: over the message, in its top line.
  page._storageNote =
      &ui.Label("SettingsStorageNote", ct, Place::At({kLeft, y - 8 - 36}, {kCardW - 60, 36}), "",
                28, colors::kText, TextAnchor::UpperCenter);
  page._storageNote->gameObject().SetActive(false);
}

}  // namespace

// The gear opens the page; the page is a card over everything, closed by default.
void BuildSettingsPage(Scene& s, UiBuilder& ui, Transform& root, const IdleContent& c, Built& k) {
  const IdleAssets& a = c.assets;
  Image& dim = ui.Panel(idle_names::kSettingsPanel, root, Place::Fill(), Color{0, 0, 0, 0.7f}, "");
  Image& card =
      ui.Panel("SettingsCard", dim.transform(),
               Place::FromMiddle(
                   Place::At({(kScreenW - kCardW) / 2, (kScreenH - kCardH) / 2}, {kCardW, kCardH}),
                   kScreenH),
               colors::kPanel);
  Transform& ct = card.transform();
  // On an object of its own that is always awake: the flags load before any sound plays.
  GameObject& settingsO = s.CreateObject("Settings");
  SettingsPage& page = MakePage(settingsO, dim, c);

  Text& title = ui.Label("SettingsTitle", ct, Place::At({30, kCardH - 90}, {kCardW - 60, 70}),
                         "Settings", 40, colors::kText);
  title.fontStyle = Text::FontStyle::Bold;

  float y = BuildSwitches(ui, ct, page, k);
  y = BuildAutomationSwitches(ui, ct, y, k);
  BuildBackup(ui, ct, page, k, y);

  Button& close = ui.MakeButton(idle_names::kSettingsClose, ct,
                                Place::At({kLeft, 24}, {kHalfW, kRowH}), colors::kRow, "Close", 30);
  OnClick(close, page, "Close", [p = &page] { p->Close(); });
  ClickSound(close, k);
  // The other game of the program; the front end follows the request after the frame.
  Button& levels = ui.MakeButton(idle_names::kSettingsLevelMode, ct,
                                 Place::At({kLeft + kHalfW + kGap, 24}, {kHalfW, kRowH}),
                                 colors::kRow, "Level mode \u2192", 30);
  OnClick(levels, page, "ToLevelMode", [&s] { s.engine().RequestSwitch("levels"); });
  ClickSound(levels, k);

  auto& audio = settingsO.AddComponent<AudioSettings>();
  audio._sound = a.sound;
  audio._music = a.music;

  if (k.settingsButton) OnClick(*k.settingsButton, page, "Open", [p = &page] { p->Open(); });
  dim.gameObject().AddComponent<CardCloser>().onClose.Add(&page, "Close",
                                                          [p = &page] { p->Close(); });
  // Never drawn smaller than made: the page breaks its long lines itself.
  for (Text* t : card.gameObject().GetComponentsInChildren<Text>(true))
    t->resizeTextMinSize = t->fontSize;
  dim.gameObject().SetActive(false);
}

}  // namespace brickfield::idle_build
