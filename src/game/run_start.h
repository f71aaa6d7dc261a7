#pragma once

#include "platform/events.h"
#include "platform/object.h"

namespace brickfield {

class Arrows;
class ArrowsTiersUI;
class IntData;
class Sets;
class Upgrades;

/// Starts a run of the idle game on its first frame: links the set spawner to the ball
/// controller, spawns the first set, prepares the tier panel, restores the saved balls,
/// prepares the upgrade shop and then calls onInitialized. Every run, the first one or
/// the reload after a prestige, resumes from the saved state through this sequence.
class GameControl : public Component {
 public:
  /// Called once, at the end of the start sequence. Components join it when they are
  /// created, by finding the scene's one GameControl.
  Callback<> onInitialized;
  Arrows* _arrows = nullptr;
  Sets* _sets = nullptr;
  Upgrades* _upgrades = nullptr;
  ArrowsTiersUI* _arrowsTiersUI = nullptr;
  /// The stage counter; the start sequence does not read it.
  IntData* _stage = nullptr;

 protected:
  void Start() override;
};

}  // namespace brickfield
