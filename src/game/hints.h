#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/object.h"

namespace brickfield {

class Text;

/// A chain of first-time hints: each step's text is shown until the player does what it
/// asks, then the next; a step done is remembered in the save store, so a hint is shown
/// once across restarts. Steps done out of order are skipped when their turn comes.
class HintChain : public Component {
 public:
  static constexpr const char* kDoneId = "HintsDone";

  /// One text per step, in order; at most 16 steps.
  std::vector<std::string> _texts;
  /// Shows the current hint; its parent (the hint's panel) is hidden once all are done.
  Text* _text = nullptr;
  GameObject* _panel = nullptr;
  /// For a save made before the chain existed: the steps its progress shows done,
  /// asked once on the first frame (when the game's own flags are loaded).
  std::function<int()> _alreadyDone;

  /// Marks step `step` (from 0) done and shows the next hint not yet done.
  void Done(int step);
  bool IsDone(int step) const { return step >= 0 && step < 16 && (done_ & (1 << step)) != 0; }
  /// The step whose hint is on show; the number of steps once all are done.
  int Current() const;
  int DoneMask() const { return done_; }
  /// While held, the panel stays hidden: another message has the place the hint is shown in.
  void SetHeld(bool held);

 protected:
  void Start() override;
  void LateUpdate() override;

 private:
  void Show();

  int done_ = 0;
  bool saved_ = false;
  bool seeded_ = false;
  bool held_ = false;
  bool started_ = false;
};

}  // namespace brickfield
