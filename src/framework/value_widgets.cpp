/*
 * Widgets that show numbers as text or as bars. Labels bound to a value subscribe to its change
 * event while enabled and draw the current value once on enabling. Bars instead hold or compute a
 * target and move toward it every frame through Glide, so a new target shows over the following
 * frames.
 */
#include "framework/value_widgets.h"

#include <algorithm>
#include <string>

#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "framework/value_assets.h"
#include "platform/number_text.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

float Glide(float from, float to, float dt, float speedChange) {
  // The clamp makes a long frame land on the target instead of passing it: at speed 10, a frame of
  // 0.02 s covers 0.2 of the remaining distance, and one of 0.1 s or more arrives at once.
  return from + (to - from) * std::clamp(dt * speedChange, 0.0f, 1.0f);
}

namespace {
float FrameTime(const Component& c) { return c.scene().time().deltaTime(); }
}  // namespace

// --- Text widgets ---

void TextFloatUI::Awake() {
  CheckRequired(*this, "TextFloatUI", {{"count", count}, {"countText", countText}});
}

void TextFloatUI::OnEnable() {
  if (!count || !countText) return;
  count->onChanged.Add<&TextFloatUI::UpdateView>(this);
  // The event reports later assignments only, so the value already stored, including one set while
  // the label was disabled, is drawn here.
  UpdateView(count->Count());
}

void TextFloatUI::OnDisable() {
  if (count) count->onChanged.Remove<&TextFloatUI::UpdateView>(this);
}

void TextFloatUI::UpdateView(float newCount) {
  // The invariant culture keeps the decimal mark the same whatever the player's locale.
  countText->text = _pref + FormatGeneral(newCount, Culture::Invariant());
}

void TextIntUI::Awake() {
  CheckRequired(*this, "TextIntUI", {{"count", count}, {"countText", countText}});
}

void TextIntUI::OnEnable() {
  if (!count || !countText) return;
  count->onChanged.Add<&TextIntUI::UpdateView>(this);
  UpdateView(count->Count());
}

void TextIntUI::OnDisable() {
  if (count) count->onChanged.Remove<&TextIntUI::UpdateView>(this);
}

void TextIntUI::UpdateView(int newCount) { countText->text = std::to_string(newCount); }

void TextIntDataUI::Awake() {
  CheckRequired(*this, "TextIntDataUI", {{"count", count}, {"countText", countText}});
}

void TextIntDataUI::OnEnable() {
  if (!count || !countText) return;
  count->onChanged.Add<&TextIntDataUI::UpdateView>(this);
  UpdateView(count->Count());
}

void TextIntDataUI::OnDisable() {
  if (count) count->onChanged.Remove<&TextIntDataUI::UpdateView>(this);
}

void TextIntDataUI::UpdateView(int newCount) { countText->text = _pref + std::to_string(newCount); }

void TextUI::Awake() { CheckRequired(*this, "TextUI", {{"_text", _text}}); }

void TextUI::UpdateText(int count) {
  if (_text) _text->text = std::to_string(count);
}

// --- ImageBar ---

void ImageBar::Awake() {
  if (!_image) _image = GetComponent<Image>();
  // Comes after the image lookup because SetEmpty writes the fill at once as well as the target.
  if (_startEmpty) SetEmpty();
}

void ImageBar::Update() {
  if (_image)
    _image->SetFillAmount(
        Glide(_image->fillAmount(), _targetCount, FrameTime(*this), _speedChange));
}

void ImageBar::SetPercent(float percent) { _targetCount = percent; }

void ImageBar::SetState(bool state) { _targetCount = state ? 1.0f : 0.0f; }

void ImageBar::SetFull() {
  _targetCount = 1;
  if (_image) _image->SetFillAmount(1);
}

void ImageBar::SetEmpty() {
  _targetCount = 0;
  if (_image) _image->SetFillAmount(0);
}

// --- SpriteBar ---

void SpriteBar::Awake() {
  CheckRequired(*this, "SpriteBar", {{"curCount", curCount}, {"maxCount", maxCount}});
}

void SpriteBar::Start() {
  if (_changeColor) {
    _image = GetComponent<SpriteRenderer>();
    if (_image) _image->color = _beginColor;
    // Begin minus end, so that end + s × difference in Update gives the end colour at s = 0 and
    // the begin colour at s = 1.
    _differenceR = _beginColor.r - _endColor.r;
    _differenceG = _beginColor.g - _endColor.g;
    _differenceB = _beginColor.b - _endColor.b;
  }
  // Read before Update starts changing the scale, since every later target is a share of this
  // width.
  _beginLocalScaleX = transform().localScale().x;
}

void SpriteBar::Update() {
  // A maximum of 0 gives no target width: the bar holds its width instead of turning NaN.
  if (!curCount || !maxCount || maxCount->Count() == 0) return;
  // The float factor comes first, so the counts are not divided as integers: a start width of 2
  // with 3 of 4 gives 2 × 3 / 4 = 1.5.
  const float target = _beginLocalScaleX * static_cast<float>(curCount->Count()) /
                       static_cast<float>(maxCount->Count());
  glm::vec3 scale = transform().localScale();
  scale.x = Glide(scale.x, target, FrameTime(*this), _speedChange);
  transform().SetLocalScale(scale);
  if (_changeColor && _image) {
    // The mix follows the gliding width scale, not the counts, so the colour changes together with
    // the bar.
    const float s = scale.x;
    // Alpha 100 as the colour always had; drawing clamps it to opaque.
    _image->color = Color{_endColor.r + s * _differenceR, _endColor.g + s * _differenceG,
                          _endColor.b + s * _differenceB, 100.0f};
  }
}

// --- SpriteBarByTiled ---

void SpriteBarByTiled::OnEnable() {
  // Only the target drops to 0; the drawn size stays as it was and shrinks over the next frames.
  if (_startEmpty) _targetSize = 0;
}

void SpriteBarByTiled::Start() {
  if (!_spriteRenderer) _spriteRenderer = GetComponent<SpriteRenderer>();
  // The full size has to be read before Update resizes the sprite, because targets are fractions
  // of it.
  if (_spriteRenderer)
    _beginSize =
        _scaleType == ScaleType::Height ? _spriteRenderer->size.y : _spriteRenderer->size.x;
}

void SpriteBarByTiled::Update() {
  if (!_spriteRenderer) return;
  // A reference to the chosen axis, so the assignment below resizes the sprite itself and leaves
  // the other axis alone.
  float& shown =
      _scaleType == ScaleType::Height ? _spriteRenderer->size.y : _spriteRenderer->size.x;
  shown = Glide(shown, _beginSize * _targetSize, FrameTime(*this), _speedChange);
}

void SpriteBarByTiled::SetPercent(float percent) { _targetSize = percent; }

void SpriteBarByTiled::SetState(bool state) { _targetSize = state ? 1.0f : 0.0f; }

// Moves the target only, so unlike ImageBar::SetFull the bar still glides to its full size.
void SpriteBarByTiled::SetFull() { _targetSize = 1; }

void SpriteBarByTiled::SetEmpty() { _targetSize = 0; }

}  // namespace brickfield
