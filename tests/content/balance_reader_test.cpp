/*
 * Feeds short JSON texts through BalanceReader and compares the error text that comes back.
 * ReadSchema plays the part of a real loader: it parses, reads each expected field with its
 * limits, then calls Finish on the nested reader and on the root. The first problem leaves as a
 * BalanceError, so one call yields one message.
 */
#include "content/balance_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace brickfield {
namespace {

struct Case {
  const char* text;
  const char* message;  // the whole error, as a player-facing line
};

// Reads a tiny schema: {"speed": 0..100, "count": int 1..10, "steps": [0..1], "tier": {"on": bool}}
void ReadSchema(const std::string& text) {
  const auto json = BalanceReader::ParseText(text, "balance.json");
  // The empty path marks the root, so a top-level field is reported as 'speed' while a field of
  // the nested reader becomes 'tier.on'.
  BalanceReader r(json, "balance.json", "");
  r.Float("speed", 0, 100);
  r.Int("count", 1, 10);
  // The last argument is the fewest entries allowed; with 1, an empty list is an error.
  r.Floats("steps", 0, 1, 1);
  auto tier = r.Object("tier");
  tier.Bool("on");
  // Finish rejects keys that no read asked for, so it comes after the reads. The nested object
  // needs its own call to report 'tier.off'.
  tier.Finish();
  r.Finish();
}

TEST(BalanceReaderTest, EveryProblemNamesTheFileTheFieldAndWhatIsWrong) {
  // Each row breaks one thing and keeps the other fields valid, so the expected message does not
  // depend on the order of the reads.
  const Case cases[] = {
      {R"({"count": 2, "steps": [0.5], "tier": {"on": true}})",
       "balance.json: field 'speed': missing"},
      {R"({"speed": "fast", "count": 2, "steps": [0.5], "tier": {"on": true}})",
       "balance.json: field 'speed': expected a number, got string"},
      {R"({"speed": 101, "count": 2, "steps": [0.5], "tier": {"on": true}})",
       "balance.json: field 'speed': value 101 is out of range [0.0, 100.0]"},
      {R"({"speed": 5, "count": 2.5, "steps": [0.5], "tier": {"on": true}})",
       "balance.json: field 'count': expected an integer, got 2.5"},
      {R"({"speed": 5, "count": 2, "steps": [0.5, 2], "tier": {"on": true}})",
       "balance.json: field 'steps[1]': value 2 is out of range [0.0, 1.0]"},
      {R"({"speed": 5, "count": 2, "steps": [], "tier": {"on": true}})",
       "balance.json: field 'steps': needs at least 1 entries"},
      {R"({"speed": 5, "count": 2, "steps": [0.5], "tier": {"on": 1}})",
       "balance.json: field 'tier.on': expected true or false, got number"},
      {R"({"speed": 5, "count": 2, "steps": [0.5], "tier": {"on": true, "off": false}})",
       "balance.json: field 'tier.off': unknown field"},
      {R"({"speed": 5, "count": 2, "steps": [0.5], "tier": {"on": true}, "sped": 1})",
       "balance.json: field 'sped': unknown field"},
  };
  for (const Case& c : cases) {
    try {
      ReadSchema(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const BalanceError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.text;
    }
  }
}

TEST(BalanceReaderTest, AcceptsAGoodObject) {
  // The steps 0 and 1 sit exactly on the limits, which shows that both ends of the range are
  // allowed.
  EXPECT_NO_THROW(
      ReadSchema(R"({"speed": 5, "count": 2, "steps": [0, 1], "tier": {"on": false}})"));
}

TEST(BalanceReaderTest, MalformedAndMissingFiles) {
  try {
    BalanceReader::ParseText("{\"speed\": ", "balance.json");
    ADD_FAILURE();
  } catch (const BalanceError& e) {
    // Finding the text at position 0 makes this a prefix check, leaving the detail after it free
    // to vary.
    EXPECT_EQ(std::string(e.what()).rfind("balance.json: is not valid JSON", 0), 0u) << e.what();
  }
  try {
    BalanceReader::ParseFile("/nonexistent/balance.json");
    ADD_FAILURE();
  } catch (const BalanceError& e) {
    EXPECT_EQ(std::string(e.what()),
              "/nonexistent/balance.json: cannot be read (missing or unreadable)");
  }
}

}  // namespace
}  // namespace brickfield
