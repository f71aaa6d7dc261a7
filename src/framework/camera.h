#pragma once

#include <glm/glm.hpp>

#include "platform/assets.h"
#include "platform/object.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/screen.h"
#include "platform/ui.h"

namespace brickfield {

/// A weak handle to a transform: its object may be destroyed first.
class TransformRef {
 public:
  TransformRef() = default;
  TransformRef(Transform* t) : object_(t ? &t->gameObject() : nullptr) {}  // NOLINT: like a pointer
  TransformRef(Transform& t) : TransformRef(&t) {}                         // NOLINT
  Transform* get() const { return object_ ? &object_->transform() : nullptr; }
  Transform* operator->() const { return get(); }
  Transform& operator*() const { return *get(); }
  explicit operator bool() const { return object_.alive(); }
  bool operator==(const Transform* t) const { return get() == t; }
  void reset() { object_.reset(); }

 private:
  Ref<GameObject> object_;
};

/// Follows a target with a look-ahead offset that grows while the target moves faster than
/// `_ignoreSpeed` on an axis and never shrinks back by itself.
class CameraControl : public Component {
 public:
  float _ignoreSpeed = 1;
  float _maxDiffX = 20;
  float _maxDiffY = 10;
  /// Offset change per unit of speed per frame (not scaled by frame time).
  float _speedChangeDiffY = 1;
  float _speedChangeDiffX = 1;
  float _diffX = 0;
  float _diffY = 0;
  TransformRef _target;
  glm::vec3 _temp{0.0f};
  /// The target's body; without one the offsets stay as they are.
  Ref<Rigidbody2D> _rigidbody2D;

  /// Jumps to the target's x and y, clears both offsets and takes the target's body.
  void Link(Transform& t);
  void UnLink();

  void Update() override;
};

/// Sets the orthographic size from the screen's aspect ratio: the start size divided by
/// width over height, times `_factor`, within `_minSize`..`_maxSize`.
/// The shipped content does not place it.
class CameraSizeScaler : public Component {
 public:
  Ref<Camera> _camera;
  float _factor = 0;
  float _minSize = 0;
  float _maxSize = 0;
  /// Recompute every frame.
  bool _test = false;
  float _startSize = 0;
  float _curScale = 0;
  float _scale = 0;

  void UpdateCameraSize();

  void Start() override;
  void Update() override;
};

/// Puts a scaler on the camera's object that keeps the width the camera shows at
/// `referenceAspect` (width over height) on a screen narrower than that, showing more above
/// and below instead, up to the tallest portrait screen; a wider screen keeps the height.
CameraSizeScaler& KeepScreenWidth(Camera& camera, float referenceAspect);

/// Anchors a panel to the screen's safe area.
/// The shipped content does not place it.
class AdaptivePanel : public Component {
 public:
  RectTransform* _panel = nullptr;
  bool _active = false;
  /// Reapply every frame.
  bool _testUpdate = false;
  Rect _lastSafeArea;

  void Awake() override;
  void Update() override;

 private:
  void ApplySafeArea();
};

/// Sizes a panel as a share of the screen's width, height or both.
/// The shipped content does not place it.
class ControlSizePanel : public Component {
 public:
  RectTransform* _rectTransform = nullptr;
  float _factor = 1;
  bool _applyWidth = false;
  bool _applyHeight = false;
  /// Reapply every frame.
  bool _test = false;

  void Start() override { Apply(); }
  void Update() override;

 private:
  void Apply();

 protected:
  void Awake() override;
};

enum class FitType : std::int32_t {
  Uniform = 0,
  Width = 1,
  Height = 2,
  FixedRows = 3,
  FixedColumns = 4
};

/// A grid whose rows, columns and cell size follow the number of children and the space.
/// The whole computation and placement happen in the horizontal input step.
/// The shipped content does not place it.
class FlexibleGridLayout : public LayoutGroup {
 public:
  FitType fitType = FitType::Uniform;
  int rows = 0;
  int columns = 0;
  glm::vec2 cellSize{0.0f};
  glm::vec2 spacing{0.0f};
  /// Compute the cell width from the available width.
  bool fitX = false;
  /// Compute the cell height from the available height.
  bool fitY = false;

  void CalculateLayoutInputHorizontal() override;
  void CalculateLayoutInputVertical() override {}
  void SetLayoutHorizontal() override {}
  void SetLayoutVertical() override {}
};

/// Clamps the flagged axes of a position to a box.
class LimitPosition : public Asset {
 public:
  bool limitX = false;
  float minX = 0;
  float maxX = 0;
  bool limitY = false;
  float minY = 0;
  float maxY = 0;
  bool limitZ = false;
  float minZ = 0;
  float maxZ = 0;
  /// The last result.
  glm::vec3 newPos{0.0f};

  /// Axes without their flag pass unchanged; the result is also kept in newPos.
  glm::vec3 LimitPos(glm::vec3 originalPos);
};

/// Clamps x and z of a position to a box; y passes unchanged.
/// The shipped content does not place it.
class CameraLimitPosition : public Asset {
 public:
  float minX = 0;
  float maxX = 0;
  float minZ = 0;
  float maxZ = 0;
  /// The last result.
  glm::vec3 Pos{0.0f};

  glm::vec3 Limit(glm::vec3 _Pos);
};

/// A marker for configuration; it has no behaviour.
/// The shipped content does not place it.
class ScaleByScreenSize : public Component {};

}  // namespace brickfield
