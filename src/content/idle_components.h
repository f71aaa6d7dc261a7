#pragma once

#include <vector>

#include "platform/object.h"

namespace brickfield {

class Arrows;
class GameObject;
class Health;
class Set;
class TierArrowBase;
struct IdleAssets;

/// Clears the progress of a run when the player cashes in sparks: money, uncollected
/// money, ball tiers, the stage and the shop's purchases start over. Kept: crystals,
/// enhancements, the prestige factor and all sparks ever gained, milestones, bonuses.
/// Wired to the prestige button before the prestige itself, which reloads the scene at
/// the end of the frame; the new run then starts from the cleared stores.
class RunReset : public Component {
 public:
  const IdleAssets* _assets = nullptr;
  std::vector<TierArrowBase*> _tiers;

  void ResetRun();
};

/// Colours the blocks of a new set row by row from its colour set, so that each stage
/// looks different; a listener of the spawner's onSpawnSet.
class SetPainter : public Component {
 public:
  void Paint(Set* set);
};

/// The plate of an armoured block: a steel rim and rivets drawn over it, gone with the block
/// when its health empties. The painter darkens the block under it.
class ArmourPlate : public Component {
 public:
  Health* _health = nullptr;
  std::vector<GameObject*> _parts;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Hide();
};

/// Shows its targets exactly while `_source` is active: a locked tier row keeps its
/// level-up button hidden until the row's figures appear.
class ShowWithSource : public Component {
 public:
  GameObject* _source = nullptr;
  std::vector<GameObject*> _targets;

 protected:
  void LateUpdate() override;
};

}  // namespace brickfield
