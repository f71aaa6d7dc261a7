#include "app/png_file.h"

#include <SDL2/SDL_image.h>

#include <system_error>

namespace brickfield {

bool WritePngWhole(SDL_Surface* surface, const std::filesystem::path& file, std::string* why) {
  IMG_Init(IMG_INIT_PNG);
  std::filesystem::path partial = file;
  partial += ".partial";
  std::error_code ec;
  if (IMG_SavePNG(surface, partial.string().c_str()) != 0) {
    if (why) *why = IMG_GetError();
    std::filesystem::remove(partial, ec);
    return false;
  }
  std::filesystem::rename(partial, file, ec);
  if (ec) {
    if (why) *why = ec.message();
    std::filesystem::remove(partial, ec);
    return false;
  }
  return true;
}

}  // namespace brickfield
