#pragma once

// Indicators: an off-screen pointer, a speed read-out, a frame-rate counter.

#include <string>

#include "framework/camera.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/ui.h"

namespace brickfield {

/// An icon at `_radius` around this object pointing at a target that the camera does not
/// see; hidden while the target is in view.
class NavigationIcon : public Component {
 public:
  bool _active = false;
  /// The icon; the first rectangle of this object or its children when empty.
  RectTransform* _icoRT = nullptr;
  /// The object tagged `_targetTag` when empty.
  TransformRef _target;
  std::string _targetTag;
  /// The main camera when empty.
  Ref<Camera> _camera;
  float _radius = 0;
  /// Add `cameraPowerEffect` × the camera's orthographic size to the radius.
  bool sizeFromCameraSize = false;
  float cameraPowerEffect = 0;
  /// The icon is shown.
  bool _visible = false;

  void OnEnable() override;
  void Update() override;
};

/// Shows a body's speed times `_factor` as a whole number.
/// The shipped content does not place it.
class SpeedIndicatorUI : public Component {
 public:
  Ref<Rigidbody2D> _rigidbody2D;
  int _factor = 100;
  Text* countText = nullptr;

  void Update() override;
};

/// Shows the frame rate as "FPS: N", refreshed every `_hudRefreshRate` seconds of the
/// unscaled clock: the mean of the frames since the last refresh when `accurateFps`, else
/// the rate of the current frame.
/// The shipped content does not place it.
class FpsCounter : public Component {
 public:
  bool accurateFps = false;
  Text* _fpsText = nullptr;
  float _hudRefreshRate = 1;
  /// When the label is refreshed next.
  float _timer = 0;
  float count = 0;
  float sum = 0;
  int fps = 0;

  void Update() override;

 private:
  void AccurateFps();
  void SimpeFps();
};

}  // namespace brickfield
