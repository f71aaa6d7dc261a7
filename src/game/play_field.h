#pragma once

#include <vector>

#include "platform/assets.h"
#include "platform/color.h"
#include "platform/events.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace brickfield {

class Health;
class SpriteRenderer;
class PolygonCollider2D;
class DestoyAfterDelay;
class ColorsSet;

/// One block of a set. When its health empties it leaves its set, stops colliding and is
/// no longer drawn; its object stays until the set goes (or its DestoyAfterDelay ends it).
class Area : public Component {
 public:
  /// Called with this block when its health empties; its set subscribes.
  Callback<Area*> onNeedRemovedAction;
  brickfield::Health* _health = nullptr;
  SpriteRenderer* _spriteRenderer = nullptr;
  PolygonCollider2D* _collider = nullptr;
  /// May be null.
  DestoyAfterDelay* _destroy = nullptr;

  brickfield::Health* Health() const { return _health; }
  /// Takes the block out of play: tells the set, then turns collider and sprite off.
  void NeedRemoved();
  /// A block keeps the colours of its template.
  void SetColors(ColorsSet*) {}
  /// For building templates: takes the components of the block's own object.
  void Link();

 protected:
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
};

/// Fades its object's sprite with its health: opaque when full, `_minAlpha` when empty.
class Transparent : public Component {
 public:
  float _minAlpha = 0.4f;
  /// Taken on the first frame.
  SpriteRenderer* _spriteRenderer = nullptr;
  /// The sprite's colour on the first frame; its alpha follows the health.
  Color _color;

 protected:
  void Start() override;

 private:
  void ChangeAlpha(float percent);
};

/// A timed end for an object: StartDestroy leaves a copy of `_startPref`, and `timeLife`
/// seconds later a copy of `_endPref`; then the object is destroyed (or only deactivated).
/// The shipped content does not place it.
class DestoyAfterDelay : public Component {
 public:
  Event<> onStartDestroy;
  Event<> onFinishDestroy;
  /// Seconds from start to end.
  float timeLife = 0;
  /// Start the countdown every time the object is enabled.
  bool _autoEnable = false;
  /// At the end deactivate the object instead of destroying it.
  bool _justDeactivate = false;
  /// May be empty.
  Prefab _startPref;
  /// May be empty.
  Prefab _endPref;
  /// The countdown has started; cleared each time the object is enabled.
  bool _destroyed = false;

  /// Starts the countdown; ignored while one is running.
  void StartDestroy();

 protected:
  void OnEnable() override;

 private:
  void FinishDestroy();
};

/// Switches its objects on when it is enabled.
/// The shipped content does not place it.
class ActivateOnEnable : public Component {
 public:
  std::vector<Ref<GameObject>> _objects;

 protected:
  void OnEnable() override;
};

/// A list of colours for a set and the stage bar.
class ColorsSet : public Asset {
 public:
  std::vector<Color> _colors;

  const std::vector<Color>& Colors() const { return _colors; }
};

}  // namespace brickfield
