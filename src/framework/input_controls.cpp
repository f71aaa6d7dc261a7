/*
 * Turns touches, mouse, pointer events and keys into object movement and events. The drag control
 * and the slider poll each frame and keep the pointer's state between frames, while the hold
 * button starts a routine on press and stops it on release or exit. Presses that begin on an
 * interface control are flagged by the drag control, so they move nothing until they end. Each
 * drag works on the difference between frames, so its stored last position must be fresh whenever
 * a drag begins.
 */
#include "framework/input_controls.h"

#include "framework/config_check.h"
#include "platform/scene.h"

namespace brickfield {

// ---- TouchControl

void TouchControl::Update() {
  if (!_active) return;
  if (_canMove) MoveControlMobile();
  // Applied after the drag and on every active frame, so the object is pulled back inside even if
  // something else moved it.
  if (_limitCamera && _limitPosition)
    transform().SetLocalPosition(_limitPosition->LimitPos(transform().localPosition()));
}

void TouchControl::Activate() {
  // Without the reset, a drag cut short earlier would go on from its old position and make the
  // object jump.
  ResetDrag();
  _active = true;
}

void TouchControl::ResetDrag() {
  _clickOnGUI = false;
  _isScrolling = false;
  _touchDelta = glm::vec3(0.0f);
  _lastPos = glm::vec3(0.0f);
}

bool TouchControl::IsPointerOverControl(Scene& scene) {
  const Input& input = scene.input();
  if (input.touchCount() < 1) return false;
  const Touch& first = input.GetTouch(0);
  return first.phase == TouchPhase::Began &&
         EventSystem::IsPointerOverControl(scene, first.fingerId);
}

void TouchControl::MoveControlMobile() {
  const Input& input = scene().input();
  if (input.touchCount() > 1) {
    _targetPos = glm::vec3(0.0f);
    return;
  }
  if (input.touchCount() == 0) return;

  const Touch& touch = input.GetTouch(0);
  if (touch.phase == TouchPhase::Began) {
    if (IsPointerOverControl(scene())) {
      _clickOnGUI = true;
      return;
    }
    _isScrolling = true;
    _touchDelta = glm::vec3(0.0f);
    // Starting from the press point makes the first step zero, so the object doesn't leap to the
    // finger.
    _lastPos = {touch.position.x, touch.position.y, 0.0f};
  }
  // A cancelled touch is over as surely as an ended one; leaving it scrolling would make
  // the next press on a control jump the object.
  if (touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled) {
    // This press never became a drag, so there is only the flag to clear.
    if (_clickOnGUI) {
      _clickOnGUI = false;
      return;
    }
    // The code below then skips the move, so the frame of release adds no last step.
    _isScrolling = false;
    _touchDelta = glm::vec3(0.0f);
    _lastPos = glm::vec3(0.0f);
  }

  _newPos = {touch.position.x, touch.position.y, 0.0f};
  if (_isScrolling) {
    // Only this frame's movement counts: from x 100 to 110 at scale -0.02 the object moves -0.2.
    _touchDelta = (_newPos - _lastPos) * _scaleScrollMobile;
    _touchDelta.z = 0.0f;
    _lastPos = _newPos;
    _targetPos = _touchDelta;
    transform().Translate(_targetPos);
  }
}

// Update runs only the finger form, so the caller has to run this one every frame: it relies on
// the button's down and up frames and on the last frame's position.
void TouchControl::MoveControl() {
  const Input& input = scene().input();
  const glm::vec2 mouse = input.mousePosition();
  if (input.GetMouseButtonDown(0)) {
    // The mouse's own pointer: the touch form's test knows only fingers.
    if (EventSystem::IsPointerOverControl(scene(), EventSystem::kMousePointerId)) {
      _clickOnGUI = true;
      return;
    }
    _isScrolling = true;
    _touchDelta = glm::vec3(0.0f);
    _lastPos = {mouse.x, mouse.y, 0.0f};
  }
  if (input.GetMouseButtonUp(0)) {
    if (_clickOnGUI) {
      _clickOnGUI = false;
      return;
    }
    _isScrolling = false;
    _touchDelta = glm::vec3(0.0f);
    _lastPos = glm::vec3(0.0f);
  }

  _newPos = {mouse.x, mouse.y, 0.0f};
  if (_isScrolling) {
    _touchDelta = (_newPos - _lastPos) * _scaleScroll;
    _touchDelta.z = 0.0f;
    _lastPos = _newPos;
    _targetPos = _touchDelta;
    transform().SetLocalPosition(transform().localPosition() + _targetPos);
  }
}

// ---- MyButton

void MyButton::Awake() { _button = GetComponent<Button>(); }

// Has no end of its own: it runs until Release or a new press stops it through repeat_.
Routine MyButton::WhilePressed() {
  for (;;) {
    onPress.Invoke();
    co_await NextFrame{};
  }
}

void MyButton::OnPointerDown(const PointerEventData&) {
  if (!_button || !_button->IsInteractable()) return;
  // A second press before the first release would otherwise leave two routines raising onPress
  // each frame.
  StopRoutine(repeat_);
  repeat_ = StartRoutine(WhilePressed());
  onPressDown.Invoke();
}

void MyButton::OnPointerUp(const PointerEventData&) { Release(); }

void MyButton::OnPointerExit(const PointerEventData&) { Release(); }

void MyButton::Release() {
  StopRoutine(repeat_);
  repeat_ = {};
  onPressUp.Invoke();
}

// ---- SliderUI

// The keyboard mode moves no handle.
void SliderUI::Awake() { CheckRequired(*this, "SliderUI", {{"_target", _test || _target}}); }

void SliderUI::Start() {
  // The handle's position at this moment becomes value 0, so the scene must place it at the bottom
  // of its travel.
  if (_target) _startY = _target->transform().localPosition().y;
  _screenHeight = static_cast<float>(scene().input().screen().height());
}

void SliderUI::Update() {
  if (!_active) return;
  if (_test) {
    const Input& input = scene().input();
    // Lets a key held at the limit stay silent: at 1 a further step is clamped back to 1 and
    // raises nothing.
    const float before = _curValue;
    if (input.GetKey(_keyUp)) {
      _curValue += _speedChange;
      if (_curValue > 1) _curValue = 1;
    } else if (input.GetKey(_keyDown)) {
      _curValue -= _speedChange;
      if (_curValue < 0) _curValue = 0;
    }
    if (_curValue != before) onChange.Invoke(_curValue);
    return;
  }

  if (!_pressed || !_target) return;
  // The event system owns the press data, so the pointer is read only while that system still
  // exists; otherwise the movement is 0.
  const float deltaY = eventSystem_ && _eventData ? _eventData->delta.y : 0.0f;
  Transform& handle = _target->transform();
  glm::vec3 local = handle.localPosition();
  // With scale 400 and a screen 1000 pixels high, moving 50 pixels shifts the handle by 20; over a
  // travel of 200 that adds 0.1 to the value.
  float y = local.y + deltaY * _scale / _screenHeight;
  if (y > _startY + _maxDistance) y = _startY + _maxDistance;
  if (y < _startY) y = _startY;
  local.y = y;
  handle.SetLocalPosition(local);
  // A slider without travel stays at 0 rather than reporting 0 / 0.
  const float value = _maxDistance != 0 ? (y - _startY) / _maxDistance : 0.0f;
  _curValue = value;
  onChange.Invoke(value);
}

void SliderUI::OnPointerDown(const PointerEventData& data) {
  if (!_active) return;
  // Kept beyond this call because Update reads the current movement from it every frame.
  _eventData = &data;
  eventSystem_ = data.eventSystem;
  _pressed = true;
}

void SliderUI::OnPointerUp(const PointerEventData&) { Release(); }

void SliderUI::OnPointerExit(const PointerEventData&) { Release(); }

void SliderUI::Release() {
  if (!_active) return;
  _eventData = nullptr;
  eventSystem_.reset();
  _pressed = false;
}

// ---- InputKey

void InputKey::Update() {
  if (!_active) return;
  const Input& input = scene().input();
  // The down and up events come before the held state, so an onKeyDown listener can prepare for
  // the first onKey.
  if (input.GetKeyDown(_key)) onKeyDown.Invoke();
  if (input.GetKeyUp(_key)) onKeyUp.Invoke();
  if (input.GetKey(_key)) {
    onState.Invoke(true);
    onKey.Invoke();
  } else {
    onState.Invoke(false);
  }
}

}  // namespace brickfield
