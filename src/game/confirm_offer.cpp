/*
 * Runs a timed question: Offer opens it with a full clock, Update counts game time down, and
 * confirming, cancelling or expiry all close it through Withdraw.
 */
#include "game/confirm_offer.h"

#include <cmath>

#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

void ConfirmOffer::Awake() {
  if (_view) _view->SetActive(false);
}

void ConfirmOffer::Offer() {
  offered_ = true;
  left_ = _seconds;
  // Forces the label to be rewritten even when the previous offer closed on this same number.
  shownSeconds_ = -1;
  ShowCountdown();
  if (_view) _view->SetActive(true);
}

void ConfirmOffer::Confirm() {
  if (!offered_) return;
  // Withdrawn first: a listener that reloads the scene or offers again finds no offer open.
  Withdraw();
  onConfirm.Invoke();
}

void ConfirmOffer::Cancel() { Withdraw(); }

void ConfirmOffer::Withdraw() {
  offered_ = false;
  left_ = 0;
  if (_view) _view->SetActive(false);
}

void ConfirmOffer::Update() {
  if (!offered_) return;
  left_ -= scene().time().deltaTime();
  if (left_ <= 0) {
    Withdraw();
    return;
  }
  ShowCountdown();
}

void ConfirmOffer::ShowCountdown() {
  if (!_countdown) return;
  // Rounded up, so 9.2 left reads 10 and the last second reads 1 until Update withdraws the offer.
  const int seconds = static_cast<int>(std::ceil(left_));
  if (seconds == shownSeconds_) return;
  shownSeconds_ = seconds;
  _countdown->text = _countdownPrefix + std::to_string(seconds) + " s";
}

}  // namespace brickfield
