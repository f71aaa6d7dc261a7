#include "app/png_file.h"

#include <SDL2/SDL_image.h>

#include <string>
#include <system_error>

#ifndef __EMSCRIPTEN__
#include <dlfcn.h>
#endif

namespace brickfield {

namespace {

using SavePng = int (*)(SDL_Surface*, const char*);

struct PngWriter {
  SavePng save = nullptr;
  std::string error;
};

// SDL_image, and the image libraries it brings, are opened with the first PNG written rather
// than at every start: most runs write none, and loading them costs each start about a
// millisecond. The browser's build has them linked in.
const PngWriter& Writer() {
  static const PngWriter writer = [] {
    PngWriter w;
#ifdef __EMSCRIPTEN__
    IMG_Init(IMG_INIT_PNG);
    w.save = &IMG_SavePNG;
#else
    void* library = dlopen("libSDL2_image-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) {
      const char* why = dlerror();
      w.error = std::string("cannot load SDL_image: ") + (why ? why : "not found");
      return w;
    }
    auto init = reinterpret_cast<int (*)(int)>(dlsym(library, "IMG_Init"));
    w.save = reinterpret_cast<SavePng>(dlsym(library, "IMG_SavePNG"));
    if (init) init(IMG_INIT_PNG);
    if (!w.save) w.error = "SDL_image cannot write PNG files";
#endif
    return w;
  }();
  return writer;
}

}  // namespace

bool WritePngWhole(SDL_Surface* surface, const std::filesystem::path& file, std::string* why) {
  const PngWriter& writer = Writer();
  if (!writer.save) {
    if (why) *why = writer.error;
    return false;
  }
  std::filesystem::path partial = file;
  partial += ".partial";
  std::error_code ec;
  if (writer.save(surface, partial.string().c_str()) != 0) {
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
