#pragma once

#include <glm/glm.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/screen.h"

namespace brickfield {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

/// One finger on the screen, in screen pixels (origin bottom left).
struct Touch {
  int fingerId = 0;
  glm::vec2 position{0.0f};
  glm::vec2 deltaPosition{0.0f};
  TouchPhase phase = TouchPhase::Began;
};

/// Key codes: printable keys use their lower-case character; these name the others.
enum Key : int {
  KeyNone = 0,
  KeyBackspace = 8,
  KeyTab = 9,
  KeyReturn = 13,
  KeyEscape = 27,
  KeySpace = 32,
  KeyDelete = 127,
  KeyUp = 1000,
  KeyDown,
  KeyLeft,
  KeyRight,
  KeyLeftShift,
  KeyLeftControl,
  /// A phone's back key (and a browser's back button where the page forwards it).
  KeyBack,
};

/// The input of one frame. The front end (or a test, or the bot) fills it before the
/// frame; the engine clears the per-frame edges after it.
class Input {
 public:
  // Reading, as components do.
  int touchCount() const { return static_cast<int>(touches_.size()); }
  const Touch& GetTouch(int i) const { return touches_.at(static_cast<std::size_t>(i)); }
  const std::vector<Touch>& touches() const { return touches_; }
  glm::vec2 mousePosition() const { return mouse_; }
  bool GetMouseButton(int button) const { return held(mouseHeld_, button); }
  bool GetMouseButtonDown(int button) const { return held(mouseDown_, button); }
  bool GetMouseButtonUp(int button) const { return held(mouseUp_, button); }
  bool GetKey(int key) const { return keysHeld_.count(key) > 0; }
  bool GetKeyDown(int key) const { return keysDown_.count(key) > 0; }
  bool GetKeyUp(int key) const { return keysUp_.count(key) > 0; }
  /// The characters typed this frame, in order; '\b' stands for a backspace and '\n' for
  /// return, as the text fields read them.
  const std::string& inputString() const { return typed_; }
  /// The display the positions refer to.
  Screen& screen() { return screen_; }
  const Screen& screen() const { return screen_; }

  // Feeding, as the front end does.
  void SetMousePosition(glm::vec2 p) { mouse_ = p; }
  void PressMouse(int button);
  void ReleaseMouse(int button);
  void PressKey(int key);
  void ReleaseKey(int key);
  /// Begins, moves or ends a finger; phases advance by themselves between frames. A finger
  /// that begins and ends within one frame is Began in that frame and Ended in the next.
  void TouchBegin(int fingerId, glm::vec2 position);
  void TouchMove(int fingerId, glm::vec2 position);
  void TouchEnd(int fingerId, glm::vec2 position);
  /// Adds typed characters (the front end's text input) to this frame's inputString().
  void TypeText(std::string_view text) { typed_.append(text); }

  /// Called by the engine after each frame: clears edges and typed text, drops ended
  /// touches, turns began/moved touches stationary (or ended, for a finger lifted while
  /// it began).
  void EndFrame();

 private:
  static bool held(const bool (&a)[3], int b) { return b >= 0 && b < 3 && a[b]; }
  Touch* FindTouch(int fingerId);

  std::vector<Touch> touches_;
  std::vector<int> endNextFrame_;
  glm::vec2 mouse_{0.0f};
  bool mouseHeld_[3] = {false, false, false};
  bool mouseDown_[3] = {false, false, false};
  bool mouseUp_[3] = {false, false, false};
  std::set<int> keysHeld_, keysDown_, keysUp_;
  std::string typed_;
  Screen screen_;
};

}  // namespace brickfield
