/*
 * Turns SDL pointer, touch, key and text events into calls on the engine's input. Positions go
 * through the pointer map, which is first given the current screen size. The left mouse button
 * doubles as finger 0, so touch handling sees a mouse drag as well. Events that SDL made from the
 * other kind of pointer are dropped, so one gesture does not count twice.
 */
#include "app/sdl_input.h"

#include <cstdint>

#include "app/window.h"
#include "platform/input.h"

namespace brickfield {

namespace {

// SDL numbers the middle button 2 and the right 3; here right is 1 and middle 2. Other buttons
// give -1, which the caller ignores.
int MouseButton(std::uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

bool MoveSdlInput(const SDL_Event& e, Input& input, SdlPointerMap& pointers) {
  // The screen follows the window's shape; the positions follow the screen.
  pointers.SetScreen(input.screen().size());
  switch (e.type) {
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
      const glm::vec2 p =
          pointers.FromWindow(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      input.SetMousePosition(p);
      if (e.motion.state & SDL_BUTTON_LMASK) input.TouchMove(0, p);
      return true;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (e.button.which == SDL_TOUCH_MOUSEID) return false;
      const int button = MouseButton(e.button.button);
      if (button < 0) return false;
      const glm::vec2 p =
          pointers.FromWindow(static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      input.SetMousePosition(p);
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      if (down)
        input.PressMouse(button);
      else
        input.ReleaseMouse(button);
      if (button == 0) {
        if (down)
          input.TouchBegin(0, p);
        else
          input.TouchEnd(0, p);
      }
      return true;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      if (e.tfinger.touchId == SDL_MOUSE_TOUCHID) return false;
      const glm::vec2 p = pointers.FromTouch(e.tfinger.x, e.tfinger.y);
      // Only a finger going down may claim an id; a move or lift of an unknown finger gives -1 and
      // is dropped.
      const int finger = pointers.Finger(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      if (finger < 0) return false;
      if (e.type == SDL_FINGERDOWN) {
        input.TouchBegin(finger, p);
      } else if (e.type == SDL_FINGERMOTION) {
        input.TouchMove(finger, p);
      } else {
        input.TouchEnd(finger, p);
        // Freed once the touch has ended: if fingers 1 and 2 are down and 1 lifts, the next one
        // down gets 1 again.
        pointers.Release(e.tfinger.fingerId);
      }
      return true;
    }
    case SDL_KEYDOWN: {
      const int key = KeyFromSdl(e.key.keysym.sym);
      if (key != KeyNone) input.PressKey(key);
      // Text fields read these two from the typed text.
      if (key == KeyBackspace) input.TypeText("\b");
      if (key == KeyReturn) input.TypeText("\n");
      // A key without a code here still counts as handled.
      return true;
    }
    case SDL_KEYUP: {
      const int key = KeyFromSdl(e.key.keysym.sym);
      if (key != KeyNone) input.ReleaseKey(key);
      return true;
    }
    case SDL_TEXTINPUT:
      input.TypeText(e.text.text);
      return true;

    default:
      return false;
  }
}

}  // namespace brickfield
