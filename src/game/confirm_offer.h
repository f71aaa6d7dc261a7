#pragma once

#include <string>

#include "platform/events.h"
#include "platform/object.h"

namespace brickfield {

class Text;

/// A step that cannot be undone, asked once more: Offer() shows the question for
/// `_seconds` of game time, and only a Confirm() within that time takes the step. Cancel(),
/// or the time running out, withdraws the offer and changes nothing.
class ConfirmOffer : public Component {
 public:
  /// Raised once by each confirmed offer: the step itself.
  Callback<> onConfirm;
  /// Shown while the offer stands.
  GameObject* _view = nullptr;
  /// Counts the seconds left, with `_countdownPrefix` before them; optional.
  Text* _countdown = nullptr;
  std::string _countdownPrefix = "closes in ";
  float _seconds = 10;

  void Offer();
  /// Takes the step if the offer stands; nothing otherwise.
  void Confirm();
  void Cancel();
  bool Offered() const { return offered_; }
  /// Game seconds the offer still stands; 0 when there is none.
  float SecondsLeft() const { return offered_ ? left_ : 0.0f; }

 protected:
  void Awake() override;
  void Update() override;

 private:
  void Withdraw();
  void ShowCountdown();

  bool offered_ = false;
  float left_ = 0;
  int shownSeconds_ = -1;
};

}  // namespace brickfield
