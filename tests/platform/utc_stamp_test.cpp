/*
 * Compares UtcStamp with fixed texts for the epoch, the leap day of 2000 and an evening time.
 */
#include "platform/utc_stamp.h"

#include <gtest/gtest.h>

namespace brickfield {
namespace {

TEST(UtcStamp, WritesTheMomentInUtcInBothStyles) {
  struct Case {
    std::time_t at;
    const char* compact;
    const char* iso;
  } cases[] = {
      {0, "19700101T000000Z", "1970-01-01T00:00:00Z"},
      {951782400, "20000229T000000Z", "2000-02-29T00:00:00Z"},
      {1798144245, "20261224T203045Z", "2026-12-24T20:30:45Z"},
  };
  for (const Case& c : cases) {
    // Omitting the style must give the compact form; the streamed time tells which case failed.
    EXPECT_EQ(UtcStamp(c.at), c.compact) << c.at;
    EXPECT_EQ(UtcStamp(c.at, UtcStyle::Iso), c.iso) << c.at;
  }
}

}  // namespace
}  // namespace brickfield
