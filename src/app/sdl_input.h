#pragma once

// SDL's pointer, touch and key events as the engine's input, for every front end on SDL.

#include <SDL2/SDL.h>

#include <algorithm>
#include <glm/vec2.hpp>
#include <map>

#include "platform/draw_list.h"

namespace brickfield {

class Input;

/// Turns window positions into screen pixels and SDL fingers into small finger ids.
class SdlPointerMap {
 public:
  SdlPointerMap(SDL_Window* window, SDL_Renderer* renderer, glm::vec2 screen)
      : window_(window), renderer_(renderer), screen_(screen) {}

  /// A position in window coordinates (SDL's mouse units).
  glm::vec2 FromWindow(float x, float y) const {
    int ww = 1, wh = 1, ow = 1, oh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    // High-density displays have more output pixels than window units.
    const float sx = static_cast<float>(ow) / static_cast<float>(std::max(1, ww));
    const float sy = static_cast<float>(oh) / static_cast<float>(std::max(1, wh));
    return Viewport::Fit(screen_, ow, oh).ToScreen({x * sx, y * sy});
  }
  /// A touch position, in fractions of the window.
  glm::vec2 FromTouch(float fx, float fy) const {
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    return FromWindow(fx * static_cast<float>(ww), fy * static_cast<float>(wh));
  }
  /// The screen the positions map to, when the front end lays the game out anew.
  void SetScreen(glm::vec2 screen) { screen_ = screen; }
  /// Finger 0 is the mouse; real fingers take the lowest free id from 1.
  int Finger(SDL_FingerID id, bool create) {
    if (auto it = fingers_.find(id); it != fingers_.end()) return it->second;
    if (!create) return -1;
    int next = 1;
    for (bool taken = true; taken; ++next) {
      taken = false;
      for (const auto& [sdl, mine] : fingers_)
        if (mine == next) taken = true;
      if (!taken) break;
    }
    fingers_[id] = next;
    return next;
  }
  void Release(SDL_FingerID id) { fingers_.erase(id); }

 private:
  SDL_Window* window_;
  SDL_Renderer* renderer_;
  glm::vec2 screen_;
  std::map<SDL_FingerID, int> fingers_;
};

/// Moves one SDL pointer, touch, key or text event into `input`; true when it was one
/// (window and quit events are the caller's).
bool MoveSdlInput(const SDL_Event& e, Input& input, SdlPointerMap& pointers);

}  // namespace brickfield
