/*
 * Fits cameras, panels and grids to a moving target, the screen's shape or fixed bounds. The
 * follower moves every frame, while the screen-driven components recompute each frame only with
 * their test switch on and otherwise at most once, at start-up. The grid derives its counts, then
 * its cell size, then the child positions in one layout step, each stage using the one before. The
 * limiters clamp a position only when called.
 */
#include "framework/camera.h"

#include <cmath>

#include "framework/config_check.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/screen.h"

namespace brickfield {

namespace {

// Below the minimum gives the minimum, else above the maximum gives the maximum, so
// inverted bounds still give an answer (std::clamp would not).
float ClampTo(float v, float min, float max) {
  // The minimum is tested first: with bounds 5 and 1, a value of 3 gives 5 and a value of 7 gives
  // 1. NaN fails both tests and comes back unchanged.
  if (v < min) return min;
  if (v > max) return max;
  return v;
}

const Screen& ScreenOf(const Component& c) { return c.scene().input().screen(); }

int CeilToInt(float v) { return static_cast<int>(std::ceil(v)); }

}  // namespace

// ---- CameraControl

void CameraControl::Link(Transform& t) {
  _target = t;
  const glm::vec3 own = transform().position();
  const glm::vec3 target = t.position();
  transform().SetPosition({target.x, target.y, own.z});
  _diffX = 0;
  _diffY = 0;
  _rigidbody2D = t.gameObject().GetComponent<Rigidbody2D>();
}

// Drops only the target: the camera stays where it is, and the offsets and body remain until the
// next Link.
void CameraControl::UnLink() { _target.reset(); }

void CameraControl::Update() {
  Transform* target = _target.get();
  if (!target) return;
  const glm::vec3 t = target->position();
  // Uses the offsets left by the previous frame; the velocity read below shows in the position one
  // frame later.
  _temp = {t.x + _diffX, t.y + _diffY, transform().position().z};
  transform().SetPosition(_temp);

  const Rigidbody2D* body = _rigidbody2D.get();
  if (!body) return;
  const glm::vec2 v = body->velocity();
  // With the defaults, a steady speed of 3 takes the offset from 0 to its cap of 20 on the seventh
  // frame. Only movement the other way reduces it.
  if (std::abs(v.x) > _ignoreSpeed)
    _diffX = ClampTo(_diffX + v.x * _speedChangeDiffX, -_maxDiffX, _maxDiffX);
  if (std::abs(v.y) > _ignoreSpeed)
    _diffY = ClampTo(_diffY + v.y * _speedChangeDiffY, -_maxDiffY, _maxDiffY);
}

// ---- CameraSizeScaler

void CameraSizeScaler::Start() {
  // Taken before the first resize. Every pass scales this size, not the already scaled one, so
  // repeated updates do not compound.
  if (Camera* cam = _camera.get()) _startSize = cam->orthographicSize;
  UpdateCameraSize();
}

void CameraSizeScaler::Update() {
  if (_test) UpdateCameraSize();
}

void CameraSizeScaler::UpdateCameraSize() {
  const Screen& screen = ScreenOf(*this);
  const float a = static_cast<float>(screen.width()) / static_cast<float>(screen.height());
  _curScale = a;
  _scale = a;
  if (Camera* cam = _camera.get())
    cam->orthographicSize = ClampTo(_startSize / a * _factor, _minSize, _maxSize);
}

CameraSizeScaler& KeepScreenWidth(Camera& camera, float referenceAspect) {
  auto& scaler = camera.gameObject().AddComponent<CameraSizeScaler>();
  scaler._camera = &camera;
  // With size 5 and reference 1.5, an aspect of 0.75 gives 5 / 0.75 * 1.5 = 10, and 10 * 0.75
  // equals 5 * 1.5, the same width. An aspect of 3 gives 2.5, which the minimum lifts back to 5.
  scaler._factor = referenceAspect;
  scaler._minSize = camera.orthographicSize;
  scaler._maxSize = camera.orthographicSize * referenceAspect * kTallestPortrait;
  // The window can change its shape at any time.
  scaler._test = true;
  return scaler;
}

// ---- AdaptivePanel

void AdaptivePanel::Awake() {
  CheckRequired(*this, "AdaptivePanel", {{"_panel", _panel}});
  if (_active && ScreenOf(*this).safeArea() != _lastSafeArea) ApplySafeArea();
}

void AdaptivePanel::Update() {
  if (_active && _testUpdate) ApplySafeArea();
}

void AdaptivePanel::ApplySafeArea() {
  const Screen& screen = ScreenOf(*this);
  const Rect area = screen.safeArea();
  const float w = static_cast<float>(screen.width());
  const float h = static_cast<float>(screen.height());
  if (_panel) {
    // Anchors are fractions of the screen: at width 1000, an area starting at 50 and 900 wide
    // gives 0.05 and 0.95.
    _panel->anchorMin = {area.x / w, area.y / h};
    _panel->anchorMax = {(area.x + area.width) / w, (area.y + area.height) / h};
  }
  _lastSafeArea = area;
}

// ---- ControlSizePanel

void ControlSizePanel::Awake() {
  CheckRequired(*this, "ControlSizePanel", {{"_rectTransform", _rectTransform}});
}

void ControlSizePanel::Update() {
  if (_test) Apply();
}

void ControlSizePanel::Apply() {
  if (!_applyWidth && !_applyHeight) return;
  if (!_rectTransform) return;
  const Screen& screen = ScreenOf(*this);
  // Read before either axis is set, so an axis without its switch gets its present size written
  // back.
  const glm::vec2 current = _rectTransform->rect().size();
  const float w = _applyWidth ? _factor * static_cast<float>(screen.width()) : current.x;
  const float h = _applyHeight ? _factor * static_cast<float>(screen.height()) : current.y;
  _rectTransform->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, w);
  _rectTransform->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, h);
}

// ---- FlexibleGridLayout

void FlexibleGridLayout::CalculateLayoutInputHorizontal() {
  LayoutGroup::CalculateLayoutInputHorizontal();
  const int n = transform().childCount();
  const float count = static_cast<float>(n);

  // Five children give 3 for both counts. Uniform keeps 3 by 3, Width then lowers the rows to
  // ceil(5 / 3) = 2, and Height lowers the columns likewise.
  if (fitType == FitType::Uniform || fitType == FitType::Width || fitType == FitType::Height) {
    rows = columns = CeilToInt(std::sqrt(count));
  }
  // A count of 0 would divide by zero: rows and columns then stay as they are.
  if ((fitType == FitType::Width || fitType == FitType::FixedColumns) && columns > 0)
    rows = CeilToInt(count / static_cast<float>(columns));
  if ((fitType == FitType::Height || fitType == FitType::FixedRows) && rows > 0)
    columns = CeilToInt(count / static_cast<float>(rows));

  const RectTransform* self = rectTransform();
  if (!self) return;
  const glm::vec2 size = self->rect().size();
  const float left = static_cast<float>(padding.left);
  const float right = static_cast<float>(padding.right);
  const float top = static_cast<float>(padding.top);
  const float bottom = static_cast<float>(padding.bottom);
  const float cols = static_cast<float>(columns);
  const float rws = static_cast<float>(rows);
  // An empty grid has no cells to size.
  if (fitX && columns > 0)
    cellSize.x = size.x / cols - 2 * (spacing.x / cols) - left / cols - right / cols;
  if (fitY && rows > 0)
    cellSize.y = size.y / rws - 2 * (spacing.y / rws) - top / rws - bottom / rws;

  if (columns <= 0) return;
  const std::vector<RectTransform*> kids = rectChildren();
  for (std::size_t i = 0; i < kids.size(); ++i) {
    const int index = static_cast<int>(i);
    // Children fill row by row: with 3 columns, index 4 lands in row 1, column 1.
    const float row = static_cast<float>(index / columns);
    const float column = static_cast<float>(index % columns);
    SetChildAlongAxis(*kids[i], 0, cellSize.x * column + spacing.x * column + left, cellSize.x);
    SetChildAlongAxis(*kids[i], 1, cellSize.y * row + spacing.y * row + top, cellSize.y);
  }
}

// ---- LimitPosition, CameraLimitPosition

glm::vec3 LimitPosition::LimitPos(glm::vec3 originalPos) {
  glm::vec3 p = originalPos;
  if (limitX) p.x = ClampTo(p.x, minX, maxX);
  if (limitY) p.y = ClampTo(p.y, minY, maxY);
  if (limitZ) p.z = ClampTo(p.z, minZ, maxZ);
  newPos = p;
  return p;
}

glm::vec3 CameraLimitPosition::Limit(glm::vec3 _Pos) {
  // Both axes are clamped unconditionally, so bounds left at 0 pin x and z to 0.
  Pos = {ClampTo(_Pos.x, minX, maxX), _Pos.y, ClampTo(_Pos.z, minZ, maxZ)};
  return Pos;
}

}  // namespace brickfield
