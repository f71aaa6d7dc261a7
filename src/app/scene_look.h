#pragma once

#include <cstddef>
#include <cstdint>
#include <glm/glm.hpp>
#include <string_view>
#include <vector>

namespace brickfield {

class Scene;

/// Whether a scene would look any different from when it was last drawn, found without
/// drawing it: the window leaves a still screen undrawn and unpresented.
///
/// The look is everything the drawing reads, written out flat and compared byte for byte
/// with the last one (no hash, so no collision can hide a change): the output size and the
/// screen; the main camera (placement, projection, background, rectangle); every enabled
/// sprite on an active object (placement, shape, points, colour, size, tiling, sorting,
/// flips); every live particle; and the interface as the draw list has it (each graphic's
/// rectangle after layout, groups' alpha, control state, draw colour, and the image's fill
/// and shape or the text and its settings). Anything the drawing reads that is not here
/// would leave a stale screen: add it here with it.
class SceneLook {
 public:
  /// Takes the scene's look; true when it differs from the last one taken (always the first
  /// time, and after Forget).
  bool Changed(Scene& scene, glm::ivec2 outputSize);
  /// The next Changed is true whatever the scene looks like.
  void Forget() {
    last_.clear();
    lastWorld_ = 0;
    lastComplete_ = false;
  }

 private:
  void Put(const void* data, std::size_t size);
  template <class T>
  void Put(const T& value) {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): a pointer's bytes are its look
    Put(&value, sizeof value);
  }
  void PutText(std::string_view text);

  // The last look; its first lastWorld_ bytes are the world's, and the interface follows
  // only when it was complete.
  std::vector<unsigned char> last_;
  std::size_t lastWorld_ = 0;
  bool lastComplete_ = false;
  std::vector<unsigned char> now_;
};

}  // namespace brickfield
