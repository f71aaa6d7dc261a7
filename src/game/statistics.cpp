/*
 * Counts the player's figures in memory as events come in and keeps them in the preference store
 * between sessions. Awake has to load them before OnEnable subscribes the handlers, or the load
 * would overwrite what was counted. The handlers and Update raise dirty_, and Save clears it
 * together with the save timer. Save also narrows the wide counters to the store's int and float.
 */
#include "game/statistics.h"

#include <algorithm>
#include <limits>

#include "framework/data_variables.h"
#include "game/balls.h"
#include "game/sets.h"
#include "platform/scene.h"
#include "platform/stores.h"
#include "platform/time.h"

namespace brickfield {

namespace {

// Counts beyond an int's range stay at its top rather than wrap.
int Saturated(std::int64_t n) {
  return static_cast<int>(std::clamp<std::int64_t>(n, 0, std::numeric_limits<int>::max()));
}

float AsFloat(double d) {
  // The clamp comes before the cast because converting a double beyond float's range is undefined
  // behaviour; a negative total becomes 0.
  return static_cast<float>(std::clamp<double>(d, 0, std::numeric_limits<float>::max()));
}

}  // namespace

void Statistics::Awake() { Load(); }

void Statistics::Load() {
  PrefStore& p = scene().prefs();
  using namespace stat_keys;
  // Kept in double while counting: a float total stops growing once a hit is below its step.
  moneyEarned = p.GetFloat(kMoneyEarned);
  moneyEarnedRun = p.GetFloat(kMoneyEarnedRun);
  hits = p.GetInt(kHits);
  blocksBroken = p.GetInt(kBlocksBroken);
  ballsBought = p.GetInt(kBallsBought);
  merges = p.GetInt(kMerges);
  playSeconds = p.GetFloat(kPlaySeconds);
  runSeconds = p.GetFloat(kRunSeconds);
  bestStage = p.GetInt(kBestStage);
  prestiges = p.GetInt(kPrestiges);
}

void Statistics::Save() {
  PrefStore& p = scene().prefs();
  using namespace stat_keys;
  p.SetFloat(kMoneyEarned, AsFloat(moneyEarned));
  p.SetFloat(kMoneyEarnedRun, AsFloat(moneyEarnedRun));
  p.SetInt(kHits, Saturated(hits));
  p.SetInt(kBlocksBroken, Saturated(blocksBroken));
  p.SetInt(kBallsBought, Saturated(ballsBought));
  p.SetInt(kMerges, Saturated(merges));
  p.SetFloat(kPlaySeconds, AsFloat(playSeconds));
  p.SetFloat(kRunSeconds, AsFloat(runSeconds));
  p.SetInt(kBestStage, bestStage);
  p.SetInt(kPrestiges, Saturated(prestiges));
  dirty_ = false;
  sinceSave_ = 0;
}

void Statistics::OnEnable() {
  // A second enable without a disable between must not subscribe again, or one hit would count
  // twice.
  if (listening_) return;
  listening_ = true;
  if (_arrows) {
    _arrows->onEarnAction.Add<&Statistics::Earned>(this);
    _arrows->onBuyArrowAction.Add<&Statistics::Bought>(this);
    _arrows->onMergeTierAction.Add<&Statistics::Merged>(this);
  }
  if (_sets) _sets->onSpawnSet.Add<&Statistics::SetSpawned>(this);
  if (_stage) {
    _stage->onChanged.Add<&Statistics::StageChanged>(this);
    // A stage reached before the subscription raises nothing here, so it is taken in by hand.
    StageChanged(_stage->Count());
  }
}

void Statistics::OnDisable() {
  if (listening_) {
    if (_arrows) {
      _arrows->onEarnAction.Remove<&Statistics::Earned>(this);
      _arrows->onBuyArrowAction.Remove<&Statistics::Bought>(this);
      _arrows->onMergeTierAction.Remove<&Statistics::Merged>(this);
    }
    if (_sets) _sets->onSpawnSet.Remove<&Statistics::SetSpawned>(this);
    // The counter outlives the scene.
    if (_stage) _stage->onChanged.Remove<&Statistics::StageChanged>(this);
    listening_ = false;
  }
  // Saved last, after the handlers are detached; with nothing changed since the last save, the
  // store is left alone.
  if (dirty_) Save();
}

void Statistics::Update() {
  const float dt = scene().time().deltaTime();
  playSeconds += dt;
  runSeconds += dt;
  dirty_ = true;
  sinceSave_ += dt;
  // With _saveSeconds at 1 and frames of 0.25 s, the fourth frame saves. Save sets the timer to
  // zero, so any overshoot is dropped.
  if (sinceSave_ >= _saveSeconds) Save();
}

void Statistics::Prestiged() {
  ++prestiges;
  moneyEarnedRun = 0;
  runSeconds = 0;
  Save();
}

void Statistics::Earned(float earned) {
  ++hits;
  moneyEarned += earned;
  moneyEarnedRun += earned;
  dirty_ = true;
}

void Statistics::Bought(int) {
  ++ballsBought;
  dirty_ = true;
}

void Statistics::Merged(int) {
  ++merges;
  dirty_ = true;
}

void Statistics::SetSpawned(Set* set) {
  if (set) set->OnDestroyArea.Add<&Statistics::BlockLeft>(this);
}

void Statistics::BlockLeft() {
  ++blocksBroken;
  dirty_ = true;
}

void Statistics::StageChanged(int stage) {
  // With a best of 12, a counter that falls back to 3 changes nothing.
  if (stage <= bestStage) return;
  bestStage = stage;
  dirty_ = true;
}

}  // namespace brickfield
