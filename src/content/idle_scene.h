#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/balance.h"
#include "content/idle_assets.h"
#include "content/idle_templates.h"
#include "content/layout_families.h"
#include "platform/audio.h"
#include "platform/saved_ranges.h"
#include "platform/stores.h"

namespace brickfield {

class Engine;
class Scene;

inline constexpr const char* kIdleSceneName = "Idle";

/// Content that cannot be used: one line naming the file, the field and the problem.
class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Everything the idle game is made of: the balance, the layouts, the synthesised sounds
/// and, once installed on an engine, the data assets. It must outlive the engine's scenes,
/// whose templates refer to it.
struct IdleContent {
  std::filesystem::path assetsDir;
  Balance balance;
  std::vector<NamedLayout> normalLayouts;
  std::vector<NamedLayout> bonusLayouts;
  /// From layouts/families.json; empty without it (every layout open from the start).
  std::vector<LayoutFamily> layoutFamilies;
  std::shared_ptr<const AudioClip> buttonClip;
  std::shared_ptr<const AudioClip> endGameClip;
  std::shared_ptr<const AudioClip> openUrlClip;
  /// The hit click at a few pitches.
  std::vector<std::shared_ptr<const AudioClip>> hitClips;
  /// The sound of each game cue, indexed by GameCue.
  std::vector<std::shared_ptr<const AudioClip>> cueClips;
  /// The quiet loop under play, behind the music switch.
  std::shared_ptr<const AudioClip> idleMusic;
  /// The session draws (a window, a page, a screenshot): the drawing-only effects are built.
  bool effects = false;
  /// The kind and range of every key the game saves; the stores check a save against it.
  SavedRanges savedRanges;
  /// savedRanges with the level mode's: both modes keep their stores in the same data
  /// folder, so a save document coming in or going out is held against both. When levels.json
  /// cannot be read, transferRangesProblem says why and no document is taken.
  SavedRanges transferRanges;
  std::string transferRangesProblem;
  IdleAssets assets;
  bool installed = false;
};

/// Synthesises the cue sounds, the prestige's fanfare and the music loop into `content`.
void MakeIdleSounds(IdleContent& content);

/// Reads assets/balance.json, assets/layouts/{normal,bonus}_*.txt and, when it is there,
/// assets/layouts/families.json from `assetsDir`, the balance with a designer's "path=value"
/// overrides applied (LoadBalance).
/// Throws ContentError with one line (file, field, problem) when anything is wrong.
std::unique_ptr<IdleContent> LoadIdleContent(const std::filesystem::path& assetsDir,
                                             const std::vector<std::string>& overrides = {});

/// The keys that change while the game plays itself: money and prestige money from hits,
/// the stage and sparks, the damage total, the statistics and the timers. The stores commit
/// them on their slower cadence; a player's action writes some other key, which brings the
/// commit forward.
PassiveKeys IdlePassiveKeys();

/// Makes the data assets in the engine's registry, registers the idle scene and tells the
/// stores which keys are passive. Once per engine.
void InstallIdleGame(Engine& engine, IdleContent& content);

/// Builds the idle scene: camera, walls, play field, balls, economy, panels, tabs, sounds.
void BuildIdleScene(Scene& scene, const IdleContent& content);

/// The names of the objects a player (or the bot) presses. Tier numbers are 1-based.
namespace idle_names {
inline constexpr const char* kCollect = "CollectButton";
inline constexpr const char* kSpeedUp = "SpeedUpButton";
inline constexpr const char* kShopBuy = "ShopBuyButton";
inline constexpr const char* kPrestige = "PrestigeButton";
/// The card a press of PRESTIGE opens, and its two answers.
inline constexpr const char* kPrestigeConfirmPanel = "PrestigeConfirmPanel";
inline constexpr const char* kPrestigeConfirm = "PrestigeConfirmButton";
inline constexpr const char* kPrestigeCancel = "PrestigeCancelButton";
inline constexpr const char* kOfflineCollect = "OfflineCollectButton";
inline constexpr const char* kOfflinePanel = "OfflinePanel";
/// Owns the hit feedback; present only when the session draws.
inline constexpr const char* kHitEffects = "HitEffects";
inline constexpr const char* kTabButtons[] = {"BallsTabButton", "ShopTabButton", "BoostsTabButton",
                                              "PrestigeTabButton"};
inline constexpr int kBallsTab = 0;
inline constexpr int kShopTab = 1;
inline constexpr int kBoostsTab = 2;
inline constexpr int kPrestigeTab = 3;
inline constexpr const char* kPickups[] = {"CrystalPickup", "BallPickup", "DoublePickup",
                                           "OfflinePickup"};
/// The objects carrying the bonus kinds; their names key the kinds' saved state.
inline constexpr const char* kBonusKinds[] = {"CrystallBonus", "BallBonus", "DoubleBonus",
                                              "AfkEarnBonus"};
inline std::string TierObject(int tier) { return "Tier" + std::to_string(tier); }
inline std::string TierRow(int tier) { return "Tier" + std::to_string(tier) + "Row"; }
inline std::string TierUpgrade(int tier) { return "Tier" + std::to_string(tier) + "UpgradeButton"; }
/// Buys a ball on the first row, merges on the others.
inline std::string TierAdd(int tier) { return "Tier" + std::to_string(tier) + "AddButton"; }
inline std::string TierUnlock(int tier) { return "Tier" + std::to_string(tier) + "UnlockButton"; }
inline std::string TierCount(int tier) { return "Tier" + std::to_string(tier) + "Count"; }
/// Enhancement rows by index from 0, in the order of the panel.
inline std::string EnhancementBuy(int index) {
  return "Enhancement" + std::to_string(index + 1) + "BuyButton";
}
inline std::string EnhancementPrice(int index) {
  return "Enhancement" + std::to_string(index + 1) + "Price";
}
/// The gear of the top bar and the settings page it opens.
inline constexpr const char* kSettingsButton = "SettingsButton";
inline constexpr const char* kSettingsPanel = "SettingsPanel";
inline constexpr const char* kSettingsSound = "SettingsSoundButton";
inline constexpr const char* kSettingsMusic = "SettingsMusicButton";
inline constexpr const char* kSettingsReduceEffects = "SettingsReduceEffectsButton";
inline constexpr const char* kSettingsBatterySaver = "SettingsBatterySaverButton";
inline constexpr const char* kSettingsCopySave = "SettingsCopySaveButton";
inline constexpr const char* kSettingsPasteSave = "SettingsPasteSaveButton";
inline constexpr const char* kSettingsLoadFile = "SettingsLoadFileButton";
inline constexpr const char* kSettingsSaveFile = "SettingsSaveFileButton";
inline constexpr const char* kSettingsMessage = "SettingsMessage";
inline constexpr const char* kSettingsClose = "SettingsCloseButton";
/// The helpers' switches on the settings page.
inline constexpr const char* kSettingsAutoCollect = "SettingsAutoCollectButton";
inline constexpr const char* kSettingsAutoMerge = "SettingsAutoMergeButton";
inline constexpr const char* kSettingsAutoBuy = "SettingsAutoBuyButton";
/// Leaves the idle game for the level mode (in a front end that can switch).
inline constexpr const char* kSettingsLevelMode = "SettingsLevelModeButton";
/// The notation buttons by Notation's number: game, short, scientific, engineering.
inline std::string SettingsNotation(int notation) {
  static constexpr const char* kNames[] = {"Standard", "Short", "Scientific", "Engineering"};
  return std::string("SettingsNotation") + kNames[notation] + "Button";
}
/// The balls page's purchase step: x1, x10, max.
inline constexpr const char* kBulkSteps[] = {"BulkOneButton", "BulkTenButton", "BulkMaxButton"};
inline constexpr const char* kIncome = "IncomeText";
/// Opens the statistics and achievements.
inline constexpr const char* kTrophy = "TrophyButton";
inline constexpr const char* kProgressPanel = "ProgressPanel";
inline constexpr const char* kProgressClose = "ProgressCloseButton";
inline constexpr const char* kStatisticsTab = "StatisticsTabButton";
inline constexpr const char* kAchievementsTab = "AchievementsTabButton";
inline constexpr const char* kStatisticsPage = "StatisticsPage";
inline constexpr const char* kAchievementsPage = "AchievementsPage";
/// The banner of an unlock, and its title.
inline constexpr const char* kAchievementToast = "AchievementToast";
inline constexpr const char* kAchievementToastText = "AchievementToastText";
inline std::string StatisticValue(const std::string& key) { return key + "Value"; }
inline std::string AchievementCell(const std::string& id) { return "Achievement" + id + "Cell"; }
inline std::string AchievementProgress(const std::string& id) {
  return "Achievement" + id + "Progress";
}
}  // namespace idle_names

}  // namespace brickfield
