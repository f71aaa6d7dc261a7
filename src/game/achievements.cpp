/*
 * Unlocks milestones by polling their conditions, stores each unlock and each payment as a flag in
 * the preferences, and shows messages on a banner. Saved unlocks are read first, checking begins
 * once the run is initialized, and a check marks, pays and then announces what newly holds. The
 * announcement carries an index into the shared list, which the banner half turns into a caption
 * and title and queues. Checking and display keep separate timers, both fed by the frame's delta
 * time.
 */
#include "game/achievements.h"

#include "framework/data_variables.h"
#include "game/economy.h"
#include "game/run_start.h"
#include "platform/scene.h"
#include "platform/stores.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

void Achievements::Awake() {
  const PrefStore& prefs = scene().prefs();
  for (Achievement& a : _list) a.unlocked = prefs.GetInt(Key(a.id)) != 0;
  // The conditions read restored balls and loaded flags: they hold only once the run has
  // started.
  if (auto* control = scene().FindObjectOfType<GameControl>()) {
    control->onInitialized.Add<&Achievements::Initialized>(this);
    waitForRun_ = true;
  }
}

void Achievements::Start() {
  // Without a run start (a test scene) the check begins now.
  if (!waitForRun_) Initialized();
}

void Achievements::Initialized() {
  // A repeated call returns here, so one run counts as one session start.
  if (started_) return;
  started_ = true;
  // Read before the count is raised: a count of 0 makes the first check silent, 1 or more makes it
  // announce. Without a counter the first check is silent too.
  const bool firstStart = !_sessionStarts || _sessionStarts->Count() == 0;
  if (_sessionStarts) _sessionStarts->SetCount(_sessionStarts->Count() + 1);
  Check(!firstStart);
}

void Achievements::Update() {
  if (!started_) return;
  sinceCheck_ += scene().time().deltaTime();
  if (sinceCheck_ < _checkSeconds) return;
  // Back to zero, not minus the interval: a long frame leads to one check, not several.
  sinceCheck_ = 0;
  Check(true);
}

void Achievements::Check(bool announce) {
  for (std::size_t i = 0; i < _list.size(); ++i) {
    Achievement& a = _list[i];
    if (a.unlocked) {
      // Earned before it paid anything: paid now, once.
      PayOnce(a);
      continue;
    }
    if (!a.met || !a.met()) continue;
    a.unlocked = true;
    scene().prefs().SetInt(Key(a.id), 1);
    PayOnce(a);
    if (announce) onUnlock.Invoke(static_cast<int>(i));
  }
}

// With no purse it returns before the paid flag is written, so a later check, which calls this
// again for unlocked entries, can still pay.
void Achievements::PayOnce(const Achievement& a) {
  if (a.reward <= 0 || !_money || !_money->_crystalls) return;
  PrefStore& prefs = scene().prefs();
  const std::string key = PaidKey(a.id);
  if (prefs.GetInt(key) != 0) return;
  // Marked before it is paid: whatever happens next, never paid twice.
  prefs.SetInt(key, 1);
  _money->AddCrystalls(a.reward);
}

int Achievements::UnlockedCount() const {
  int n = 0;
  for (const Achievement& a : _list) n += a.unlocked ? 1 : 0;
  return n;
}

// ---- AchievementToast

void AchievementToast::Awake() {
  // Before any start: the unlocks announced at the end of the run's start sequence show too.
  if (_achievements) _achievements->onUnlock.Add<&AchievementToast::Unlocked>(this);
}

std::string AchievementToast::RewardCaption(int crystals) {
  return std::string(kUnlockedCaption) + ": +" + std::to_string(crystals) + " crystals";
}

void AchievementToast::Unlocked(int index) {
  if (!_achievements || index < 0 || index >= static_cast<int>(_achievements->_list.size())) return;
  const Achievement& a = _achievements->_list[static_cast<std::size_t>(index)];
  const bool pays = a.reward > 0 && _achievements->_money;
  Post(pays ? RewardCaption(a.reward) : kUnlockedCaption, a.Title());
}

void AchievementToast::Post(std::string caption, std::string text, float seconds) {
  // An empty showing_ means that the banner is free, so an empty text could not be told from no
  // message.
  if (text.empty()) return;
  queue_.push_back({std::move(caption), std::move(text), seconds > 0 ? seconds : _showSeconds});
  if (showing_.empty()) ShowNext();
}

void AchievementToast::ShowNext() {
  shownFor_ = 0;
  // Taken before showing_ changes, so that onShowing fires when the banner comes up or goes, not
  // between two queued messages.
  const bool was = !showing_.empty();
  if (queue_.empty()) {
    showing_.clear();
    if (_banner) _banner->SetActive(false);
    if (was) onShowing.Invoke(false);
    return;
  }
  Message next = std::move(queue_.front());
  queue_.pop_front();
  showing_ = std::move(next.text);
  showFor_ = next.seconds;
  if (_caption) _caption->text = std::move(next.caption);
  if (_text) _text->text = showing_;
  if (_banner) _banner->SetActive(true);
  if (!was) onShowing.Invoke(true);
}

void AchievementToast::Update() {
  if (showing_.empty()) return;
  shownFor_ += scene().time().deltaTime();
  if (shownFor_ >= showFor_) ShowNext();
}

}  // namespace brickfield
