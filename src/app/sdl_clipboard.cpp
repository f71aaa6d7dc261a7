/*
 * Copies text between the engine's strings and SDL's null-terminated ones; an empty clipboard
 * gives nullopt, and SDL's buffer is freed after copying.
 */
#include "app/sdl_clipboard.h"

#include <SDL2/SDL.h>

#include <string>

namespace brickfield {

bool SdlClipboard::SetText(std::string_view text) {
  return SDL_SetClipboardText(std::string(text).c_str()) == 0;
}

std::optional<std::string> SdlClipboard::GetText() {
  if (!SDL_HasClipboardText()) return std::nullopt;
  char* text = SDL_GetClipboardText();
  if (!text) return std::nullopt;
  std::string out(text);
  SDL_free(text);
  return out;
}

}  // namespace brickfield
