#pragma once

// The idle scene's builders: idle_scene.cpp makes the world and the logic,
// idle_interface.cpp the canvas over them, and the files beside them (idle_automation.cpp,
// idle_effects.cpp, idle_hints.cpp, idle_progress_pages.cpp, idle_settings_page.cpp) some of
// its parts. Only those seven include this.

#include <functional>
#include <utility>
#include <vector>

#include "content/idle_components.h"
#include "content/idle_scene.h"
#include "content/idle_templates.h"
#include "content/ui_builder.h"
#include "game/achievements.h"
#include "game/balls.h"
#include "game/bonuses.h"
#include "game/bulk_buy.h"
#include "game/economy.h"
#include "game/enhancement_shop.h"
#include "game/offline_reward.h"
#include "game/prestige.h"
#include "game/run_start.h"
#include "game/sets.h"
#include "game/stages.h"
#include "game/statistics.h"
#include "game/tabs_sounds.h"
#include "game/tier_panel.h"
#include "game/upgrade_shop.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {
class Automation;
class ConfirmOffer;
class FieldTap;
class HintChain;
class HitFeedback;
}  // namespace brickfield

namespace brickfield::idle_build {

/// The pixel layout of the idle screen, in one place. The reference screen is 720 x 1280
/// canvas pixels, y up; the field is 9 x 8 world units (648 x 576 pixels) between the top
/// bar and the panels below.
namespace layout {
inline constexpr float kScreenW = 720;
inline constexpr float kScreenH = 1280;
inline constexpr float kTopBarH = 104;
inline constexpr float kFieldTopPx = kScreenH - kTopBarH;
inline constexpr float kFieldBottomPx = kFieldTopPx - 2 * 4.0f * idle_world::kPixelsPerUnit;
/// The collect and boost buttons sit in this band between the field and the panels.
inline constexpr float kCollectBarH = 76;
inline constexpr float kPanelH = kFieldBottomPx - kCollectBarH - 6;
inline constexpr float kTabBarH = 72;
/// One page of the panel, above the tab bar.
inline constexpr float kPageW = kScreenW;
inline constexpr float kPageH = kPanelH - kTabBarH - 8;
inline constexpr float kPageBottom = kTabBarH + 4;
/// The shop shows this many offers of its queue.
inline constexpr int kShopSlots = 5;
/// The purchase-step strip between the collect and boost buttons: three steps this wide.
inline constexpr float kBulkBarX = 304;
inline constexpr float kBulkStepW = 82;
/// The one place of the screen's messages (the hint, unlocks, notes), one at a time: the
/// bottom of the field, clear of the bonus chips at its top and of the pickups above it.
inline constexpr float kMessageX = 40;
inline constexpr float kMessageY = kFieldBottomPx + 8;
inline constexpr float kMessageW = 640;
inline constexpr float kMessageH = 84;
/// How high over the field's bottom the bonus pickups float, above the messages.
inline constexpr float kPickupY = kMessageH + 16;

/// A box placed by the reference screen's pixels that moves with the field. On a taller
/// screen the bars stay at their edges and the field (its size fixed by the game's own
/// units, so every screen plays the same game) sits in the middle of the room between them:
/// it keeps its distance from the screen's middle.
inline Place FieldPlace(float x, float y, float w, float h) {
  return Place::FromMiddle(Place::At({x, y}, {w, h}), kScreenH);
}
}  // namespace layout

/// What one builder makes and a later one wires.
struct Built {
  // Logic.
  Arrows* arrows = nullptr;
  std::vector<TierArrowBase*> tiers;
  Sets* sets = nullptr;
  Stages* stages = nullptr;
  Money* money = nullptr;
  Upgrades* upgrades = nullptr;
  Enhancements* enhancements = nullptr;
  Prestige* prestige = nullptr;
  RunReset* runReset = nullptr;
  OfflineReward* offline = nullptr;
  Sound* sound = nullptr;
  CrystallBonus* crystal = nullptr;
  BallBonus* ballBonus = nullptr;
  DoubleEarnAndDamageBonus* doubleBonus = nullptr;
  AfkEarnBonus* afkBonus = nullptr;
  GameControl* control = nullptr;
  BulkBuy* bulk = nullptr;
  Statistics* statistics = nullptr;
  Achievements* achievements = nullptr;
  /// Null unless the session draws.
  HitFeedback* hitFeedback = nullptr;
  HintChain* hints = nullptr;
  /// Asks once more before the prestige starts the run over.
  ConfirmOffer* prestigeOffer = nullptr;
  Automation* automation = nullptr;
  FieldTap* tap = nullptr;
  // Interface.
  MoneyUI* moneyUI = nullptr;
  /// The gear of the top bar; the settings page opens on its click.
  Button* settingsButton = nullptr;
  Button* trophy = nullptr;
  GameObject* pages[4] = {};
};

/// Listens to a button's click with an operation of a component.
template <class R, class F>
void OnClick(Button& button, R& receiver, const char* op, F f) {
  button.onClick.Add(&receiver, op, std::function<void()>(std::move(f)));
}

/// The button's click plays the button sound.
void ClickSound(Button& button, Built& k);

// World and logic, in the order their objects wake.
void MakeCamera(Scene& s);
void BuildCore(Scene& s, const IdleContent& c, Built& k);
void MakeField(Scene& s, const IdleAssets& a);
void BuildPlayField(Scene& s, const IdleContent& c, Built& k);
void BuildBalls(Scene& s, const IdleContent& c, Built& k);
void BuildEconomy(Scene& s, const IdleContent& c, Built& k);
void BuildBonuses(Scene& s, const IdleContent& c, Built& k);
void BuildGameControl(Scene& s, const IdleContent& c, Built& k);
/// Statistics, achievements and the purchase step.
void BuildProgress(Scene& s, const IdleContent& c, Built& k);
/// The field's answer to taps and the helpers that play for the player; after the balls
/// page, whose rows hold the merge rules.
void BuildAutomation(Scene& s, const IdleContent& c, Built& k);
/// The cue sounds wired to the events they tell, and the music loop.
void BuildGameSounds(Scene& s, const IdleContent& c, Built& k);

// The interface over them.
void BuildTopBar(UiBuilder& ui, Transform& root, const IdleAssets& a, Built& k);
void BuildFieldOverlay(UiBuilder& ui, Transform& root, Built& k);
void BuildCollectBar(UiBuilder& ui, Transform& root, Built& k);
void BuildPanels(UiBuilder& ui, Transform& root, Built& k);
void BuildBallsPage(UiBuilder& ui, const IdleAssets& a, Built& k);
void BuildShopPage(UiBuilder& ui, const IdleAssets& a, Built& k);
void BuildBoostsPage(UiBuilder& ui, const IdleAssets& a, Built& k);
void BuildPrestigePage(UiBuilder& ui, Built& k);
void BuildOfflinePanel(UiBuilder& ui, Transform& root, Built& k);
/// The card that asks once more before a prestige; after the prestige page.
void BuildPrestigeConfirm(UiBuilder& ui, Transform& root, Built& k);
/// The keys of the screen: backing out of cards, collect, BOOST and the tabs; last.
void BuildKeyShortcuts(Scene& s);
void BuildSettingsPage(Scene& s, UiBuilder& ui, Transform& root, const IdleContent& c, Built& k);
/// The helpers' switches on the settings card, under the band ending at `y` (card pixels);
/// returns the bottom of the switches.
float BuildAutomationSwitches(UiBuilder& ui, Transform& card, float y, Built& k);
/// The purchase-step strip on the balls page.
void BuildBulkBar(UiBuilder& ui, Built& k);
/// The income per second and the trophy button in the top bar.
void BuildProgressTopBar(UiBuilder& ui, Built& k);
/// The statistics and achievements pages and the unlock banner.
void BuildProgressPages(UiBuilder& ui, Transform& root, const IdleContent& c, Built& k);
/// The feedback of hits (floating amounts, flashes, bursts, the click, boost streaks); only
/// when the content says the session draws.
void BuildHitEffects(UiBuilder& ui, Transform& root, const IdleContent& c, Built& k);
/// The first-minute hints over the field and the pickups' captions; after the panels, whose
/// buttons it listens to.
void BuildHints(Scene& s, UiBuilder& ui, Transform& root, const IdleContent& c, Built& k);

}  // namespace brickfield::idle_build
