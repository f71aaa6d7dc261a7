#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "content/level_assets.h"
#include "platform/saved_ranges.h"

namespace brickfield {

class Engine;
class Scene;

inline constexpr const char* kLevelSceneName = "Levels";

/// Level-mode content that cannot be used: one line naming the file, the field and the
/// problem.
class LevelContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Everything the level mode is made of: the designer numbers, the synthesised sounds and,
/// once installed on an engine, the data assets. It must outlive the engine's scenes, whose
/// templates refer to it.
struct LevelContent {
  std::filesystem::path assetsDir;
  LevelBalance balance;
  LevelSounds sounds;
  LevelAssets assets;
  LevelTemplateContext context;
  /// Checked against the stores when the level mode opens them.
  SavedRanges savedRanges;
  bool installed = false;
};

/// Reads levels.json from `assetsDir`; throws LevelContentError with one line.
std::unique_ptr<LevelContent> LoadLevelContent(const std::filesystem::path& assetsDir);
/// Only the saved ranges of LoadLevelContent, without its sounds.
SavedRanges LoadLevelSavedRanges(const std::filesystem::path& assetsDir);

/// Makes the data assets in the engine's registry and registers the level scene. Once per
/// engine.
void InstallLevelMode(Engine& engine, LevelContent& content);

/// Builds the level scene: the state machine (menu, hangar, prepare, play, result), the
/// worlds and their pages, the hangar, the flight controls and the result screen.
void BuildLevelScene(Scene& scene, const LevelContent& content);

/// The names of the objects a player (or the pilot) presses.
namespace level_names {
inline constexpr const char* kMenuState = "Menu";
inline constexpr const char* kHangarState = "Hangar";
inline constexpr const char* kPrepareState = "Prepare";
inline constexpr const char* kPlayState = "Play";
inline constexpr const char* kResultState = "Result";

inline constexpr const char* kHangar = "HangarButton";
/// Leaves the level mode for the idle game (in a front end that can switch).
inline constexpr const char* kToIdleGame = "IdleGameButton";
inline constexpr const char* kHangarBack = "HangarBackButton";
inline constexpr const char* kShipPrev = "ShipPrevButton";
inline constexpr const char* kShipNext = "ShipNextButton";
inline constexpr const char* kShipUnlock = "ShipUnlockButton";
/// Every upgrade slot's button has this name.
inline constexpr const char* kUpgrade = "UpgradeButton";
inline constexpr const char* kLaunch = "LaunchButton";
inline constexpr const char* kPrepareMenu = "PrepareMenuButton";
inline constexpr const char* kAbort = "AbortButton";
inline constexpr const char* kThrottle = "ThrottleSlider";
inline constexpr const char* kThrottleHandle = "ThrottleHandle";
inline constexpr const char* kThrustLeft = "ThrustLeftButton";
inline constexpr const char* kThrustRight = "ThrustRightButton";
inline constexpr const char* kResultButtons = "ResultButtons";
inline constexpr const char* kResultNext = "ResultNextButton";
inline constexpr const char* kResultRetry = "ResultRetryButton";
inline constexpr const char* kResultMenu = "ResultMenuButton";
inline std::string Slot(int world, int level) {
  return "World" + std::to_string(world) + "Level" + std::to_string(level) + "Slot";
}
inline std::string WorldUnlock(int world) {
  return "World" + std::to_string(world) + "UnlockButton";
}
}  // namespace level_names

}  // namespace brickfield
