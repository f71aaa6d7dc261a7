/*
 * Turns ball hits into sounds and short-lived visuals taken from fixed pools. OnHit, subscribed
 * while the component is enabled, asks for a click and then, unless effects are reduced, for an
 * amount and either a burst or a flash. Update ages the amounts and flashes and frees expired ones
 * by setting their age to -1, so the age is both a slot's clock and its free mark. LateUpdate
 * places the streaks afresh from the balls' positions in each frame that finds the accelerated
 * flag set.
 */
#include "game/hit_feedback.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <limits>
#include <string>

#include "framework/data_variables.h"
#include "game/ball_movement.h"
#include "game/balls.h"
#include "game/economy.h"
#include "game/play_field.h"
#include "platform/audio.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

// At least one slot is kept because Allow indexes the ring and takes a remainder by its size.
// Minus infinity makes unused slots look long past, so the first sounds pass at once.
SoundLimiter::SoundLimiter(int perSecond)
    : recent_(static_cast<std::size_t>(std::max(1, perSecond)),
              -std::numeric_limits<double>::infinity()) {}

bool SoundLimiter::Allow(double now) {
  // The slot to be overwritten holds the oldest of the last `perSecond` sounds: a new one
  // may start only once that one is a second old.
  if (now - recent_[next_] < 1.0) return false;
  // Refused calls are not recorded and so do not delay the next sound. With six sounds let through
  // at 0.0, 0.1 and so on to 0.5, a call at 0.9 is refused and one at 1.0 passes.
  recent_[next_] = now;
  next_ = (next_ + 1) % recent_.size();
  return true;
}

void HitFeedback::OnEnable() {
  if (_arrows) _arrows->onHitAction.Add<&HitFeedback::OnHit>(this);
}

void HitFeedback::OnDisable() {
  if (_arrows) _arrows->onHitAction.Remove<&HitFeedback::OnHit>(this);
}

bool HitFeedback::EffectsReduced() const { return _reduceEffects && _reduceEffects->Value(); }

void HitFeedback::OnHit(const BlockHit& hit) {
  PlayClick();
  if (EffectsReduced()) return;
  ShowAmount(hit);
  if (hit.broken)
    ShowBurst(hit);
  else
    ShowFlash(hit);
}

namespace {

// Canvas pixels the shadow lies from its amount; canvas y runs up.
constexpr glm::vec2 kShadowOffset{3.0f, -3.0f};
// The shadow's share of its amount's opacity.
constexpr float kShadowAlpha = 0.85f;

void ShowAmountObjects(HitFeedback::FloatingAmount& a, bool on) {
  if (a.text) a.text->gameObject().SetActive(on);
  if (a.shadow) a.shadow->gameObject().SetActive(on);
}

void MoveAmount(HitFeedback::FloatingAmount& a, glm::vec2 at) {
  if (a.rect) a.rect->anchoredPosition = at;
  if (a.shadow) a.shadow->rectTransform()->anchoredPosition = at + kShadowOffset;
}

void FadeAmount(HitFeedback::FloatingAmount& a, float alpha) {
  if (a.text) a.text->color.a = alpha;
  if (a.shadow) a.shadow->color.a = alpha * kShadowAlpha;
}

}  // namespace

void HitFeedback::ShowAmount(const BlockHit& hit) {
  if (_amounts.empty()) return;
  const float now = scene().time().time();
  // A hit inside the interval gets no amount at all; its earnings are not added to the next one
  // shown.
  if (now - lastAmountAt_ < _amountInterval) return;
  lastAmountAt_ = now;
  // A free one, else the oldest.
  FloatingAmount* slot = &_amounts.front();
  for (FloatingAmount& a : _amounts) {
    if (a.age < 0) {
      slot = &a;
      break;
    }
    if (a.age > slot->age) slot = &a;
  }
  if (!slot->text || !slot->rect) return;
  slot->age = 0;
  // The remainder is 0 to 2000, so the factor runs from -1 to 1: a remainder of 500 gives -0.5,
  // which with a jitter of 36 starts the amount 18 pixels to the left.
  const float aside = _amountJitter * (static_cast<float>(NextRandom() % 2001) / 1000.0f - 1.0f);
  std::string& caption = slot->text->text;
  caption.assign(1, '+');
  // As the collect button writes the uncollected money the hit adds to.
  caption += NumberConverter::ConvertShort(scene(), hit.earned);
  if (slot->shadow) slot->shadow->text = caption;
  // In from the sides by half the text, so a hit beside a wall keeps its whole amount in view.
  const float half = std::min(_amountCharWidth * static_cast<float>(caption.size()) / 2,
                              (_amountHi.x - _amountLo.x) / 2);
  // Capping half at half the box's width keeps lo.x from passing hi.x, as the clamp below
  // requires. In a box 100 wide, 7 characters of 20 pixels would give 70; the cap gives 50 and the
  // amount lands in the middle.
  const glm::vec2 lo{_amountLo.x + half, _amountLo.y};
  const glm::vec2 hi{_amountHi.x - half, _amountHi.y};
  slot->origin = glm::clamp(ToCanvas(hit.point) + glm::vec2(aside, 0.0f), lo, hi);
  MoveAmount(*slot, slot->origin);
  FadeAmount(*slot, 1);
  ShowAmountObjects(*slot, true);
}

void HitFeedback::ShowFlash(const BlockHit& hit) {
  if (!hit.area || !hit.area->_spriteRenderer || _flashes.empty()) return;
  const SpriteRenderer& block = *hit.area->_spriteRenderer;
  // The block's own flash again, else a free one, else the oldest.
  Flash* slot = nullptr;
  Flash* oldest = &_flashes.front();
  for (Flash& f : _flashes) {
    if (f.age >= 0 && f.area == hit.area) {
      slot = &f;
      break;
    }
    // The scan goes on past a free slot, since the block's own flash may come later in the pool
    // and restarting it avoids two flashes on one block.
    if (!slot && f.age < 0) slot = &f;
    if (f.age > oldest->age) oldest = &f;
  }
  if (!slot) slot = oldest;
  if (!slot->sprite) return;
  SpriteRenderer& s = *slot->sprite;
  const Transform& t = block.transform();
  s.transform().SetPosition(t.position());
  s.transform().SetRotation(t.rotation());
  s.transform().SetLocalScale(t.lossyScale());
  s.size = block.size;
  const Color b = block.color;
  const float a = std::clamp(b.a, 0.0f, 1.0f);
  // Blends the block over the field once, so the flash can be opaque: red 1.0 at alpha 0.5 over a
  // black field becomes 0.5.
  slot->base = {b.r * a + _fieldColor.r * (1 - a), b.g * a + _fieldColor.g * (1 - a),
                b.b * a + _fieldColor.b * (1 - a), 1};
  s.color = Color::Lerp(slot->base, Color::white, _flashStrength);
  s.SetEnabled(true);
  slot->area = hit.area;
  slot->age = 0;
}

void HitFeedback::ShowBurst(const BlockHit& hit) {
  if (!_bursts) return;
  // Without an area or its sprite, the burst falls back to the hit point and white.
  const SpriteRenderer* block = hit.area ? hit.area->_spriteRenderer : nullptr;
  _bursts->transform().SetPosition(block ? block->transform().position() : hit.point);
  Color c = block ? block->color : Color::white;
  c.a = 1;
  _bursts->main.startColor = c;
  _bursts->Emit(_burstParticles);
}

void HitFeedback::PlayClick() {
  if (!_hitSource || _hitClips.empty()) return;
  // The limiter is asked last because a yes uses up one of its slots, which would be wasted with
  // no source or clip to play.
  if (!_soundLimiter.Allow(scene().time().time())) return;
  _hitSource->clip = _hitClips[NextRandom() % _hitClips.size()];
  _hitSource->Play();
}

// A xorshift step: a nonzero state never reaches zero, but zero would stay zero, so rng_ must
// start nonzero.
std::uint32_t HitFeedback::NextRandom() {
  rng_ ^= rng_ << 13;
  rng_ ^= rng_ >> 17;
  rng_ ^= rng_ << 5;
  return rng_;
}

void HitFeedback::HideAll() {
  // Update comes here every frame while effects are reduced, so objects of slots already free are
  // left alone.
  for (FloatingAmount& a : _amounts) {
    if (a.age >= 0) ShowAmountObjects(a, false);
    a.age = -1;
  }
  for (Flash& f : _flashes) {
    if (f.age >= 0 && f.sprite) f.sprite->SetEnabled(false);
    f.age = -1;
    f.area = nullptr;
  }
  if (_bursts) _bursts->Clear();
}

void HitFeedback::Update() {
  if (EffectsReduced()) {
    HideAll();
    return;
  }
  const float dt = scene().time().deltaTime();
  for (FloatingAmount& a : _amounts) {
    if (a.age < 0) continue;
    a.age += dt;
    if (a.age >= _amountSeconds) {
      a.age = -1;
      ShowAmountObjects(a, false);
      continue;
    }
    // The expiry test above keeps k below 1 and ends a life of zero seconds before this division.
    // At 0.45 of 0.6 seconds k is 0.75: the amount has risen 36 of 48 pixels and its alpha is 0.5.
    const float k = a.age / _amountSeconds;
    MoveAmount(a, a.origin + glm::vec2(0.0f, _amountRise * k));
    // Fully visible for the first half, then fading.
    FadeAmount(a, std::clamp(2.0f * (1.0f - k), 0.0f, 1.0f));
  }
  for (Flash& f : _flashes) {
    if (f.age < 0) continue;
    f.age += dt;
    if (f.age >= _flashSeconds) {
      f.age = -1;
      f.area = nullptr;
      if (f.sprite) f.sprite->SetEnabled(false);
      continue;
    }
    if (f.sprite)
      f.sprite->color =
          Color::Lerp(f.base, Color::white, _flashStrength * (1.0f - f.age / _flashSeconds));
  }
}

void HitFeedback::HideStreaks() {
  // The flag makes the switch-off loop run once when the acceleration ends, not in every idle
  // frame.
  if (!streaking_) return;
  streaking_ = false;
  for (SpriteRenderer* s : _streaks)
    if (s) s->SetEnabled(false);
}

void HitFeedback::LateUpdate() {
  if (!_arrows || !_arrows->_accelerated) {
    HideStreaks();
    return;
  }
  streaking_ = true;
  std::size_t used = 0;
  // The streaks share one parent: its inverse once a frame, not once a streak.
  const Transform* parent =
      _streaks.empty() || !_streaks[0] ? nullptr : _streaks[0]->transform().parent();
  const glm::mat4 toParent = parent ? glm::inverse(parent->localToWorldMatrix()) : glm::mat4(1.0f);
  for (const TierArrowBase* tier : _arrows->_tierArrowBases) {
    for (const Arrow* ball : tier->AllArrows()) {
      const int copies = std::clamp(_streakCopies, 1, 2);
      // A ball gets all its copies or none. The break leaves only this tier's loop, but used never
      // shrinks, so later tiers stop here too.
      if (used + static_cast<std::size_t>(copies) > _streaks.size()) break;
      const MoverPhys* mover = ball->Mover();
      const auto* look = ball->GetComponent<SpriteRenderer>();
      if (!mover || !look || !ball->isActiveAndEnabled()) continue;
      const glm::vec2 d(mover->_direction);
      const float len = glm::length(d);
      // A ball with no direction has no behind, and dividing by its length would give NaN.
      if (len <= 0.0f) continue;
      // Unrotated discs drawn opaque: the cheapest shapes a software renderer has.
      const glm::vec3 back(-d / len, 0.0f);
      const float diameter = look->size.x * ball->transform().lossyScale().x;
      const glm::vec3 at = ball->transform().position();
      for (int i = 1; i <= copies; ++i) {
        const float fade = i == 1 ? 0.5f : 0.3f;
        SpriteRenderer& s = *_streaks[used++];
        // With a diameter of 10 and a gap of 0.8 the copies are centred 8 and 16 units behind the
        // ball.
        const glm::vec3 p = at + back * (diameter * _streakGap * static_cast<float>(i));
        Transform& st = s.transform();
        // The shared inverse is valid only for streaks under the first one's parent; one placed
        // elsewhere takes the world position instead.
        if (st.parent() == parent)
          st.SetLocalPosition(parent ? glm::vec3(toParent * glm::vec4(p, 1.0f)) : p);
        else
          st.SetPosition(p);
        s.size = glm::vec2(diameter * (i == 1 ? _streakScale : _streakScale * 0.7f));
        s.color = Color::Lerp(_fieldColor, look->color, fade);
        s.color.a = 1;
        s.SetEnabled(true);
      }
    }
  }
  // Switches off streaks left over from a frame that needed more of them.
  for (std::size_t i = used; i < _streaks.size(); ++i) _streaks[i]->SetEnabled(false);
}

int HitFeedback::LiveAmounts() const {
  return static_cast<int>(std::count_if(_amounts.begin(), _amounts.end(),
                                        [](const FloatingAmount& a) { return a.age >= 0; }));
}

int HitFeedback::LiveFlashes() const {
  return static_cast<int>(
      std::count_if(_flashes.begin(), _flashes.end(), [](const Flash& f) { return f.age >= 0; }));
}

// Streaks have no age, so the sprite's enabled flag tells which are live.
int HitFeedback::LiveStreaks() const {
  return static_cast<int>(std::count_if(_streaks.begin(), _streaks.end(),
                                        [](const SpriteRenderer* s) { return s && s->enabled(); }));
}

}  // namespace brickfield
