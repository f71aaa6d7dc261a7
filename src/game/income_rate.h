#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "platform/object.h"

namespace brickfield {

class Arrows;
class Text;

/// Income per second: what hits earned over the last `kWindowSeconds` of game time, in
/// slices of `kSliceSeconds`. The figure and its label change only when a slice closes, a
/// few times a second; a label that would read the same is left alone.
class IncomeRate : public Component {
 public:
  /// The most characters the label's line holds at the screen's type size.
  static constexpr std::size_t kLongestLine = 16;
  static constexpr int kSlices = 20;
  static constexpr float kSliceSeconds = 0.25f;
  static constexpr float kWindowSeconds = kSlices * kSliceSeconds;

  Arrows* _arrows = nullptr;
  /// Shows the figure in the game's number text followed by "/s"; may be null.
  Text* _text = nullptr;

  /// Money per second over the closed slices of the window.
  float PerSecond() const { return perSecond_; }
  /// Counts one hit's earnings into the open slice.
  void Earned(float earned);

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  void CloseSlice();
  void Show();

  std::array<double, kSlices> slices_{};
  int newest_ = 0;
  double open_ = 0;
  float sliceTime_ = 0;
  float perSecond_ = 0;
  bool listening_ = false;
};

}  // namespace brickfield
