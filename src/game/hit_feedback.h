#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "platform/color.h"
#include "platform/object.h"

namespace brickfield {

class Area;
class Arrows;
class AudioSource;
class BoolData;
class ParticleSystem;
class RectTransform;
class SpriteRenderer;
class Text;
struct AudioClip;
struct BlockHit;

/// Lets at most `perSecond` sounds through in any one second of game time, however often
/// it is asked.
class SoundLimiter {
 public:
  explicit SoundLimiter(int perSecond = 6);
  /// Whether a sound may start at `now` (seconds); counts it when it may.
  bool Allow(double now);
  int perSecond() const { return static_cast<int>(recent_.size()); }

 private:
  // The times of the last `perSecond` sounds let through, oldest at `next_`.
  std::vector<double> recent_;
  std::size_t next_ = 0;
};

/// What a player sees and hears of a hit: the amount it earned rising from the hit point and
/// fading, a short flash of the block, a burst of particles when the block breaks, a quiet
/// click with a slight change of pitch; and streaks behind the balls while BOOST runs.
///
/// Every object it shows is made once by content and reused, oldest first when all are in
/// use, so a hit allocates nothing. While `_reduceEffects` is set the amounts, flashes and
/// particles are off (and those showing go at once); the click and the streaks stay.
class HitFeedback : public Component {
 public:
  struct FloatingAmount {
    Text* text = nullptr;
    RectTransform* rect = nullptr;
    /// The same text in a dark colour drawn under it, a little down and to the right, so
    /// the amount reads over the light blocks as well as over the field; optional.
    Text* shadow = nullptr;
    /// Canvas pixels where it started.
    glm::vec2 origin{0.0f};
    /// Seconds since it started; negative when unused.
    float age = -1;
  };
  struct Flash {
    SpriteRenderer* sprite = nullptr;
    /// Compared only, never followed: the block may be gone.
    const Area* area = nullptr;
    /// The block as it looks over the field, which the flash fades back to.
    Color base;
    float age = -1;
  };

  Arrows* _arrows = nullptr;
  BoolData* _reduceEffects = nullptr;
  std::vector<FloatingAmount> _amounts;
  std::vector<Flash> _flashes;
  /// One system for every burst; its particles live in world space.
  ParticleSystem* _bursts = nullptr;
  /// Two per ball the field can hold: smaller copies of the ball behind it, in its colour
  /// faded toward the field's. The second copy of every ball is used only while
  /// `_streakCopies` is 2.
  std::vector<SpriteRenderer*> _streaks;
  int _streakCopies = 1;
  /// Ball diameters behind the ball of each copy, and the first copy's size in diameters.
  float _streakGap = 0.8f;
  float _streakScale = 0.75f;
  AudioSource* _hitSource = nullptr;
  /// Clips of slightly different pitch; each click takes one.
  std::vector<std::shared_ptr<const AudioClip>> _hitClips;
  SoundLimiter _soundLimiter{6};

  /// Canvas pixels of the world's origin, and canvas pixels per world unit.
  glm::vec2 _canvasOrigin{0.0f};
  float _canvasPerUnit = 1;
  /// The box amounts stay inside, in canvas pixels: an amount starts far enough in from its
  /// sides for its whole text, however near a wall its hit was. The top is where an amount
  /// may start; it rises from there.
  glm::vec2 _amountLo{-1e9f};
  glm::vec2 _amountHi{1e9f};
  /// Canvas pixels a character of an amount takes at most (with its shadow): the amount's
  /// width is taken as this times its length.
  float _amountCharWidth = 20;
  /// Canvas pixels an amount may start aside from the hit, either way, so a stream of hits
  /// on one block does not stack its amounts on one spot.
  float _amountJitter = 36;
  float _amountSeconds = 0.6f;
  /// Canvas pixels an amount rises over its life.
  float _amountRise = 48;
  /// A new amount at most this often (seconds), so a full field stays readable.
  float _amountInterval = 0.25f;
  float _flashSeconds = 0.14f;
  /// How far toward white a flash starts.
  float _flashStrength = 0.6f;
  /// What lies under the blocks: a flash is drawn opaque, as the block over it would look,
  /// since blending costs a software renderer far more.
  Color _fieldColor = Color::black;
  int _burstParticles = 5;

  /// Shows one hit; the ball controller calls it after paying the hit.
  void OnHit(const BlockHit& hit);
  bool EffectsReduced() const;
  int LiveAmounts() const;
  int LiveFlashes() const;
  int LiveStreaks() const;
  /// The canvas point of a world point.
  glm::vec2 ToCanvas(glm::vec3 world) const {
    return _canvasOrigin + glm::vec2(world) * _canvasPerUnit;
  }

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void LateUpdate() override;

 private:
  void ShowAmount(const BlockHit& hit);
  void ShowFlash(const BlockHit& hit);
  void ShowBurst(const BlockHit& hit);
  void PlayClick();
  void HideAll();
  void HideStreaks();
  std::uint32_t NextRandom();

  float lastAmountAt_ = -1e9f;
  bool streaking_ = false;
  // Its own generator: effects never move the game's random draws.
  std::uint32_t rng_ = 0x9e3779b9u;
};

}  // namespace brickfield
