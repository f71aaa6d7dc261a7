/*
 * Keeps the steps done as bits of one int, saved again at each newly done step, and derives the
 * text and panel from it. Start loads the saved mask, the first LateUpdate may add steps from
 * older progress, and after that Done and SetHeld change the state and call Show to redraw.
 */
#include "game/hints.h"

#include "platform/log.h"
#include "platform/scene.h"
#include "platform/stores.h"
#include "platform/ui.h"

namespace brickfield {

void HintChain::Start() {
  started_ = true;
  SaveStore& saves = scene().saves();
  if (saves.Exists(kDoneId)) {
    saved_ = true;
    const int saved = saves.LoadInt(kDoneId);
    // With 3 texts the full mask is (1 << 3) - 1 = 7, so a saved 9 is refused and done_ stays 0.
    const int all = (1 << static_cast<int>(_texts.size())) - 1;
    if (saved >= 0 && saved <= all)
      done_ = saved;
    else
      scene().log().Error(std::string("Saved ") + kDoneId + " is not a set of hint steps; ignored");
  }
  Show();
}

void HintChain::LateUpdate() {
  if (seeded_) return;
  seeded_ = true;
  // An existing save rules out seeding even when its value was refused, because saved_ is set
  // before the range check.
  if (saved_ || !_alreadyDone) return;
  const int all = (1 << static_cast<int>(_texts.size())) - 1;
  const int done = _alreadyDone() & all;
  if (done == 0) return;
  done_ |= done;
  scene().saves().Save(kDoneId, done_);
  Show();
}

int HintChain::Current() const {
  const int n = static_cast<int>(_texts.size());
  for (int i = 0; i < n; ++i)
    if (!IsDone(i)) return i;
  return n;
}

void HintChain::Done(int step) {
  if (step < 0 || step >= static_cast<int>(_texts.size()) || IsDone(step)) return;
  done_ |= 1 << step;
  scene().saves().Save(kDoneId, done_);
  Show();
}

void HintChain::SetHeld(bool held) {
  if (held == held_) return;
  held_ = held;
  // Before the first frame the steps done are not loaded yet: Start shows what is due.
  if (started_) Show();
}

void HintChain::Show() {
  const int current = Current();
  const bool any = current < static_cast<int>(_texts.size());
  if (_text && any) _text->text = _texts[static_cast<std::size_t>(current)];
  const bool shown = any && !held_;
  if (_panel && _panel->activeSelf() != shown) _panel->SetActive(shown);
}

}  // namespace brickfield
