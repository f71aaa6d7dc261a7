#pragma once

#include "platform/events.h"
#include "platform/object.h"

namespace brickfield {

class Arrows;
class TierArrowBase;

/// What a run of purchases would buy and charge: `total` is the sum of the single prices in
/// the order they are paid, added in float as they are charged.
struct BulkQuote {
  int count = 0;
  float total = 0;
};

/// How many single purchases one press repeats. Max stops at `kMaxRepeats`: once prices
/// fall below the money's float step a purchase no longer lowers the money.
namespace bulk_steps {
inline constexpr int kOne = 1;
inline constexpr int kTen = 10;
inline constexpr int kMax = 0;
inline constexpr int kMaxRepeats = 1000;
inline constexpr int kAll[] = {kOne, kTen, kMax};
}  // namespace bulk_steps

/// Balls `tier` would get from up to `limit` single purchases with `money`: each one needs
/// the money strictly above its price and room below the tier's maximum and the panel's
/// full count (at which a merge is due); the money falls as the purchase lowers it.
BulkQuote QuoteBalls(const TierArrowBase& tier, float money, int limit);
/// Levels `tier` would get from up to `limit` single level-ups with `money`.
BulkQuote QuoteLevels(const TierArrowBase& tier, float money, int limit);

/// The balls page's purchase step (x1, x10, max) and the repeated purchases. With x1 every
/// press is the controller's own single purchase. The step is not saved: a start is x1.
class BulkBuy : public Component {
 public:
  /// Called with the new step.
  Callback<int> onChangeStep;
  Arrows* _arrows = nullptr;

  int Step() const { return step_; }
  bool Single() const { return step_ == bulk_steps::kOne; }
  /// Purchases one press may repeat.
  int Limit() const { return step_ == bulk_steps::kMax ? bulk_steps::kMaxRepeats : step_; }
  /// One of bulk_steps::kAll; anything else is ignored.
  void SetStep(int step);
  /// Repeats the single ball purchase of `tier` up to Limit() times, stopping at the first
  /// that buys nothing or once a merge is due. Returns the balls bought.
  int BuyBalls(int tier);
  /// Repeats the single level-up of `tier`; returns the levels bought.
  int BuyLevels(int tier);

 private:
  TierArrowBase* Tier(int tier) const;

  int step_ = bulk_steps::kOne;
};

}  // namespace brickfield
