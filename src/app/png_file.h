#pragma once

#include <filesystem>
#include <string>

struct SDL_Surface;

namespace brickfield {

/// Writes `surface` to `file` as a PNG that appears whole or not at all: written beside it,
/// then renamed over it. On failure nothing is left behind and `why` says what went wrong.
bool WritePngWhole(SDL_Surface* surface, const std::filesystem::path& file, std::string* why);

}  // namespace brickfield
