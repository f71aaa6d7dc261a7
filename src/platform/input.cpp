#include "platform/input.h"

#include <algorithm>

namespace brickfield {

void Input::PressMouse(int button) {
  if (button < 0 || button > 2) return;
  if (!mouseHeld_[button]) mouseDown_[button] = true;
  mouseHeld_[button] = true;
}

void Input::ReleaseMouse(int button) {
  if (button < 0 || button > 2) return;
  if (mouseHeld_[button]) mouseUp_[button] = true;
  mouseHeld_[button] = false;
}

void Input::PressKey(int key) {
  if (!keysHeld_.count(key)) keysDown_.insert(key);
  keysHeld_.insert(key);
}

void Input::ReleaseKey(int key) {
  if (keysHeld_.erase(key)) keysUp_.insert(key);
}

Touch* Input::FindTouch(int fingerId) {
  for (auto& t : touches_)
    if (t.fingerId == fingerId) return &t;
  return nullptr;
}

void Input::TouchBegin(int fingerId, glm::vec2 position) {
  if (Touch* t = FindTouch(fingerId)) {
    t->deltaPosition += position - t->position;
    t->position = position;
    t->phase = TouchPhase::Moved;
    return;
  }
  touches_.push_back({fingerId, position, {0.0f, 0.0f}, TouchPhase::Began});
}

void Input::TouchMove(int fingerId, glm::vec2 position) {
  Touch* t = FindTouch(fingerId);
  if (!t) {
    TouchBegin(fingerId, position);
    return;
  }
  // Several moves within one frame add up: the delta is the movement since the last frame.
  t->deltaPosition += position - t->position;
  t->position = position;
  if (t->phase != TouchPhase::Began) t->phase = TouchPhase::Moved;
}

void Input::TouchEnd(int fingerId, glm::vec2 position) {
  Touch* t = FindTouch(fingerId);
  if (!t) return;
  t->deltaPosition += position - t->position;
  t->position = position;
  // A finger lifted in the frame it touched down still shows its Began first, so that
  // readers who wait for Began see every touch; it ends in the next frame.
  if (t->phase == TouchPhase::Began) {
    endNextFrame_.push_back(fingerId);
    return;
  }
  t->phase = TouchPhase::Ended;
}

void Input::EndFrame() {
  std::fill(std::begin(mouseDown_), std::end(mouseDown_), false);
  std::fill(std::begin(mouseUp_), std::end(mouseUp_), false);
  keysDown_.clear();
  keysUp_.clear();
  typed_.clear();
  std::erase_if(touches_, [](const Touch& t) {
    return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
  });
  for (auto& t : touches_) {
    const bool ends =
        std::find(endNextFrame_.begin(), endNextFrame_.end(), t.fingerId) != endNextFrame_.end();
    t.phase = ends ? TouchPhase::Ended : TouchPhase::Stationary;
    t.deltaPosition = {0.0f, 0.0f};
  }
  endNextFrame_.clear();
}

}  // namespace brickfield
