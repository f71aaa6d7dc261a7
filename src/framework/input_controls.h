#pragma once

#include <glm/glm.hpp>

#include "framework/camera.h"
#include "framework/value_assets.h"
#include "platform/input.h"
#include "platform/object.h"
#include "platform/routine.h"
#include "platform/ui.h"

namespace brickfield {

/// Drags its object with one finger (or, through MoveControl, the mouse), ignoring presses
/// that begin on an interface control, and keeps it inside a limit area.
/// The shipped content does not place it.
class TouchControl : public Component {
 public:
  bool _active = false;
  /// One-finger dragging is on.
  bool _canMove = false;
  /// World units per pixel for the mouse drag.
  float _scaleScroll = 0;
  /// World units per pixel for the finger drag; negative moves the other way.
  float _scaleScrollMobile = 0;
  bool _limitCamera = false;
  LimitPosition* _limitPosition = nullptr;
  bool _isScrolling = false;
  /// The last step of movement.
  glm::vec3 _targetPos{0.0f};
  /// Pointer position at the last frame, in pixels.
  glm::vec3 _lastPos{0.0f};
  glm::vec3 _newPos{0.0f};
  /// Scaled pointer movement of this frame.
  glm::vec3 _touchDelta{0.0f};
  /// The current press began on an interface control.
  bool _clickOnGUI = false;

  /// Resets the drag state, then turns the control on.
  void Activate();
  void Deactivate() { _active = false; }
  /// The one-finger drag: moves the world position.
  void MoveControlMobile();
  /// The drag with the primary mouse button: moves the local position.
  void MoveControl();
  /// True when the first of at least one touch has just begun over an interface control.
  static bool IsPointerOverControl(Scene& scene);

  void Update() override;

 private:
  void ResetDrag();
};

/// Turns a button into a hold-to-repeat control: onPress fires on the press and then every
/// frame until the pointer is released or leaves.
class MyButton : public Component, public PointerDownHandler, public PointerUpHandler {
 public:
  Event<> onPressDown;
  Event<> onPressUp;
  Event<> onPress;
  /// The button on the same object, taken when created.
  Button* _button = nullptr;

  void Awake() override;
  void OnPointerDown(const PointerEventData& data) override;
  void OnPointerUp(const PointerEventData& data) override;
  void OnPointerExit(const PointerEventData& data) override;
  void OnPointerEnter(const PointerEventData&) override {}

 private:
  Routine WhilePressed();
  void Release();

  RoutineHandle repeat_;
};

/// A vertical drag slider reporting 0 to 1, or driven by two keys in keyboard mode.
class SliderUI : public Component, public PointerDownHandler, public PointerUpHandler {
 public:
  /// The value, raised every frame of a drag and on every change by the keys.
  FloatEvent onChange;
  bool _active = false;
  float _curValue = 0;
  /// The handle that moves.
  RectTransform* _target = nullptr;
  /// Handle travel per screen height of pointer movement.
  float _scale = 0;
  /// Handle travel from value 0 to value 1, in local units.
  float _maxDistance = 0;
  /// Keyboard mode instead of dragging.
  bool _test = false;
  /// Value change per frame in keyboard mode.
  float _speedChange = 0;
  int _keyUp = KeyNone;
  int _keyDown = KeyNone;
  /// The press in progress; owned by the event system.
  const PointerEventData* _eventData = nullptr;
  /// The handle's local y at value 0.
  float _startY = 0;
  float _screenHeight = 0;
  bool _pressed = false;

  void Start() override;
  void Update() override;
  void OnPointerDown(const PointerEventData& data) override;
  void OnPointerUp(const PointerEventData& data) override;
  void OnPointerExit(const PointerEventData& data) override;
  void OnPointerEnter(const PointerEventData&) override {}

 private:
  void Release();

  // The press data lives in the event system; this says whether it still does.
  Ref<EventSystem> eventSystem_;

 protected:
  void Awake() override;
};

/// Turns one key into down, up, held and state events.
class InputKey : public Component {
 public:
  /// Raised every frame with whether the key is held.
  BoolEvent onState;
  /// Raised every frame while the key is held, after onState.
  Event<> onKey;
  Event<> onKeyDown;
  Event<> onKeyUp;
  bool _active = true;
  int _key = KeyNone;

  void Update() override;
};

}  // namespace brickfield
