#pragma once

#include <cstdint>

#include "platform/object.h"

namespace brickfield {

class Arrows;
class Button;
class IntData;
class Set;
class Sets;

/// Preference keys of the statistics. A prestige clears only the "this run" ones.
namespace stat_keys {
inline constexpr const char* kMoneyEarned = "StatMoneyEarned";
inline constexpr const char* kMoneyEarnedRun = "StatMoneyEarnedRun";
inline constexpr const char* kHits = "StatHits";
inline constexpr const char* kBlocksBroken = "StatBlocksBroken";
inline constexpr const char* kBallsBought = "StatBallsBought";
inline constexpr const char* kMerges = "StatMerges";
inline constexpr const char* kPlaySeconds = "StatPlaySeconds";
inline constexpr const char* kRunSeconds = "StatRunSeconds";
inline constexpr const char* kBestStage = "StatBestStage";
inline constexpr const char* kPrestiges = "StatPrestiges";
}  // namespace stat_keys

/// The player's statistics, counted from the game's own events. Hits change them many times
/// a frame, so they are counted in memory and written to the store once every
/// `_saveSeconds` of play and when the scene goes (a prestige reload, the exit).
class Statistics : public Component {
 public:
  Arrows* _arrows = nullptr;
  Sets* _sets = nullptr;
  /// The stage counter; its highest value is kept.
  IntData* _stage = nullptr;
  float _saveSeconds = 1;

  double moneyEarned = 0;
  double moneyEarnedRun = 0;
  std::int64_t hits = 0;
  std::int64_t blocksBroken = 0;
  std::int64_t ballsBought = 0;
  std::int64_t merges = 0;
  double playSeconds = 0;
  double runSeconds = 0;
  int bestStage = 0;
  std::int64_t prestiges = 0;

  /// The prestige: counts it, starts the "this run" figures over and saves at once, since
  /// the scene reloads at the end of the frame. Listens to the prestige button's click.
  void Prestiged();
  /// Writes every figure to the store.
  void Save();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void Load();
  void Earned(float earned);
  void Bought(int tier);
  void Merged(int tier);
  void SetSpawned(Set* set);
  void BlockLeft();
  void StageChanged(int stage);

  bool listening_ = false;
  bool dirty_ = false;
  float sinceSave_ = 0;
};

}  // namespace brickfield
