#include "game/hit_feedback.h"

#include <gtest/gtest.h>

#include <deque>

namespace brickfield {
namespace {

// Asked at a steady rate for ten seconds: never more than the limit in any one second, and
// every sound let through when the rate is below it.
TEST(SoundLimiterTest, NoMoreThanTheLimitInAnySecondWhateverTheRate) {
  struct Case {
    int limit;
    double perSecond;
  };
  for (const Case c : {Case{6, 2}, Case{6, 5}, Case{6, 7}, Case{6, 60}, Case{6, 2000}, Case{1, 50},
                       Case{4, 240}}) {
    SoundLimiter limiter(c.limit);
    std::deque<double> window;
    int allowed = 0, asked = 0;
    for (double t = 0; t < 10; t += 1.0 / c.perSecond) {
      ++asked;
      if (!limiter.Allow(t)) continue;
      ++allowed;
      window.push_back(t);
      while (window.front() <= t - 1.0) window.pop_front();
      ASSERT_LE(static_cast<int>(window.size()), c.limit)
          << "limit " << c.limit << ", " << c.perSecond << " a second, at " << t;
    }
    if (c.perSecond <= c.limit)
      EXPECT_EQ(allowed, asked) << c.perSecond << " a second";
    else  // busy: close to the limit, not starved
      EXPECT_GE(allowed, 9 * c.limit) << c.perSecond << " a second";
  }
}

TEST(SoundLimiterTest, ALimitBelowOneStillLetsOneASecond) {
  SoundLimiter limiter(0);
  EXPECT_EQ(limiter.perSecond(), 1);
  EXPECT_TRUE(limiter.Allow(0));
  EXPECT_FALSE(limiter.Allow(0.5));
  EXPECT_TRUE(limiter.Allow(1.0));
}

}  // namespace
}  // namespace brickfield
