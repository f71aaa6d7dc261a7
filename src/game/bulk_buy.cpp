/*
 * Prices and carries out runs of repeated purchases for one tier. The quote functions simulate a
 * run on local copies of money and counters, while the buying methods repeat the controller's
 * single purchase and take an unchanged counter as a refusal. The step set here bounds a run
 * through Limit().
 */
#include "game/bulk_buy.h"

#include "game/balls.h"
#include "game/tier_panel.h"
#include "platform/number_text.h"

namespace brickfield {

namespace {

bool RoomForBall(const TierArrowBase& tier, int count) {
  return !tier._closeAdd && count < tier._maxCount && count < ArrowsTierUI::kFullCount;
}

}  // namespace

// Both quotes walk the prices as the purchases meet them: the same price functions, the same
// strict comparison, and the money rounded as its variable rounds each new value.
BulkQuote QuoteBalls(const TierArrowBase& tier, float money, int limit) {
  BulkQuote q;
  int count = tier.GetCount();
  int bought = tier._allCount;
  while (q.count < limit && RoomForBall(tier, count)) {
    // The price follows the balls bought so far, the room follows GetCount(), so both counters
    // advance. With 100 money and two prices of 50, one ball is quoted: 50 remains, and 50 >= 50
    // stops the loop.
    const float price = tier.PriceAddAt(bought);
    if (price >= money) break;
    money = Round1(money - price);
    q.total = q.total + price;
    ++q.count;
    ++count;
    ++bought;
  }
  return q;
}

BulkQuote QuoteLevels(const TierArrowBase& tier, float money, int limit) {
  BulkQuote q;
  int level = tier.GetLevel();
  while (q.count < limit) {
    const float price = tier.PriceUpgradeAt(level);
    if (price >= money) break;
    money = Round1(money - price);
    q.total = q.total + price;
    ++q.count;
    ++level;
  }
  return q;
}

void BulkBuy::SetStep(int step) {
  bool known = false;
  for (int s : bulk_steps::kAll) known = known || s == step;
  if (!known || step == step_) return;
  step_ = step;
  onChangeStep.Invoke(step_);
}

TierArrowBase* BulkBuy::Tier(int tier) const {
  // Tiers count from 1, so tier 1 is element 0; the callers treat null as nothing bought.
  if (!_arrows || tier < 1 || tier > static_cast<int>(_arrows->_tierArrowBases.size()))
    return nullptr;
  return _arrows->_tierArrowBases[static_cast<std::size_t>(tier - 1)];
}

int BulkBuy::BuyBalls(int tier) {
  TierArrowBase* t = Tier(tier);
  if (!t) return 0;
  if (Single()) {
    const int before = t->_allCount;
    _arrows->AddArrow(tier);
    return t->_allCount - before;
  }
  int bought = 0;
  while (bought < Limit() && t->GetCount() < ArrowsTierUI::kFullCount) {
    const int before = t->_allCount;
    _arrows->AddArrow(tier);
    // A refused purchase leaves `_allCount` as it was; without this exit the loop would repeat it
    // up to the limit.
    if (t->_allCount == before) break;
    ++bought;
  }
  return bought;
}

int BulkBuy::BuyLevels(int tier) {
  TierArrowBase* t = Tier(tier);
  if (!t) return 0;
  int bought = 0;
  while (bought < Limit()) {
    const int before = t->GetLevel();
    _arrows->UpgradeArrows(tier);
    if (t->GetLevel() == before) break;
    ++bought;
  }
  return bought;
}

}  // namespace brickfield
