/*
 * Per-frame read-outs: a pointer to an off-screen target, a body's speed and the frame rate. The
 * pointer looks up its missing references when enabled, then each Update tests the target against
 * the camera's frustum, switches the icon on or off and places it on a circle around its owner.
 * The two text read-outs turn a measured value into a whole number, and the frame rate is
 * rewritten only when its timer runs out.
 */
#include "levels/indicators.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/log.h"
#include "platform/number_text.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace brickfield {

void NavigationIcon::OnEnable() {
  if (!_active) return;
  if (!_camera) _camera = Camera::main(scene());
  // The icon usually starts hidden, so inactive children count.
  if (!_icoRT) _icoRT = GetComponentInChildren<RectTransform>(true);
  if (!_target)
    if (GameObject* o = scene().FindWithTag(_targetTag)) _target = o->transform();
}

void NavigationIcon::Update() {
  if (!_active) return;
  Transform* target = _target.get();
  const Camera* camera = _camera.get();
  if (!target || !camera) return;

  const glm::vec3 tp = target->position();
  bool inView = true;
  for (const Plane& p : camera->CalculateFrustumPlanes())
    if (p.GetDistanceToPoint(tp) < 0) inView = false;

  if (inView) {
    // The icon is switched only when _visible changes, so it has to start inactive to match the
    // initial false.
    if (_visible) {
      if (_icoRT) _icoRT->gameObject().SetActive(false);
      _visible = false;
    }
    return;
  }
  if (!_visible) {
    if (_icoRT) _icoRT->gameObject().SetActive(true);
    _visible = true;
  }
  if (!_icoRT) return;

  const glm::vec3 own = transform().position();
  const glm::vec2 toTarget = glm::vec2(tp) - glm::vec2(own);
  const float len = glm::length(toTarget);
  // The angle to a target at the same point is taken as 0, not as 0 / 0.
  const float d = len > 0 ? glm::degrees(std::acos(std::clamp(toTarget.x / len, -1.0f, 1.0f))) : 0;
  // acos covers only 0 to 180 degrees, so the sign comes from the height difference. For a target
  // at (3, -4) from here, acos(0.6) is about 53.13, negated to -53.13; a radius of 10 puts the
  // icon at (6, -8).
  const float signedAngle = tp.y < own.y ? -d : d;
  float r = _radius;
  if (sizeFromCameraSize) r += cameraPowerEffect * camera->orthographicSize;
  const float a = glm::radians(signedAngle);
  Transform& icon = _icoRT->transform();
  const glm::vec3 iconPos{own.x + std::cos(a) * r, own.y + std::sin(a) * r, 0};
  icon.SetPosition(iconPos);

  // The heading is taken from the icon's new position, so it still points at the target when that
  // lies inside the circle.
  const glm::vec2 fromIcon = glm::vec2(tp) - glm::vec2(iconPos);
  const float look = std::atan2(fromIcon.y, fromIcon.x);
  const glm::quat goal = glm::angleAxis(look, glm::vec3(0, 0, 1));
  // A frame of 1 ms or longer reaches the goal at once: 0.016 s gives 16, clamped to 1. With a
  // delta of 0 the rotation stays as it is.
  const float t = std::clamp(scene().time().deltaTime() * 1000.0f, 0.0f, 1.0f);
  icon.SetRotation(glm::slerp(icon.rotation(), goal, t));
}

void SpeedIndicatorUI::Update() {
  const Rigidbody2D* body = _rigidbody2D.get();
  if (!body || !countText) return;
  const float speed = glm::length(body->velocity());
  countText->text = std::to_string(TruncateToInt(speed * static_cast<float>(_factor)));
}

void FpsCounter::Update() {
  if (accurateFps)
    AccurateFps();
  else
    SimpeFps();
}

void FpsCounter::AccurateFps() {
  const Time& time = scene().time();
  count += 1;
  // Each frame's rate is truncated before it is summed: frames of 0.016 s and 0.032 s add 62 and
  // 31, and their mean 46.5 is shown as 46.
  sum += static_cast<float>(TruncateToInt(1.0f / time.unscaledDeltaTime()));
  if (time.unscaledTime() <= _timer) return;
  fps = TruncateToInt(sum / count);
  if (_fpsText) _fpsText->text = "FPS: " + std::to_string(fps);
  count = 0;
  sum = 0;
  _timer = time.unscaledTime() + _hudRefreshRate;
}

void FpsCounter::SimpeFps() {
  const Time& time = scene().time();
  if (time.unscaledTime() <= _timer) return;
  fps = TruncateToInt(1.0f / time.unscaledDeltaTime());
  if (_fpsText) _fpsText->text = "FPS: " + std::to_string(fps);
  _timer = time.unscaledTime() + _hudRefreshRate;
}

}  // namespace brickfield
