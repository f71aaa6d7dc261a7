// The shipped balance file and layouts, and the one-line errors of damaged ones.

#include "content/balance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "content/balance_reader.h"
#include "content/idle_scene.h"
#include "support/files.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Resolved from this source file's own path, so tests/content leads up two folders to the assets
// beside tests. The tests thus read the files of the source tree, not a copy made by the build.
const fs::path kAssets = fs::path(__FILE__).parent_path() / ".." / ".." / "assets";

// Parses the file anew on each call and returns the document by value, so a test may damage its
// copy without touching what another test or case starts from.
json Shipped() { return BalanceReader::ParseFile(kAssets / "balance.json"); }

// A folder with the shipped layouts and a balance file of the test's choosing.
class TempAssets {
 public:
  // The temporary folder is a member, so it is set up before the body copies the layouts into it.
  // No balance.json is put there: a test that never calls Write has a folder with layouts only.
  explicit TempAssets(const std::string& name) : dir_(name) {
    fs::copy(kAssets / "layouts", dir() / "layouts");
  }
  // A second write to the same path replaces the first. The stream is a temporary that closes at
  // the end of the statement, so the text is in the file before a loader opens it. Binary mode
  // keeps '\n' as written.
  void Write(const fs::path& rel, const std::string& text) const {
    std::ofstream(dir() / rel, std::ios::binary) << text;
  }
  const fs::path& dir() const { return dir_.path(); }

 private:
  testing::TempDir dir_;
};

TEST(ShippedBalance, LoadsWithEveryTierAndTheFirstTierBuyable) {
  const Balance b = LoadBalance(kAssets / "balance.json");
  // An ASSERT, because the lines below index tiers[0] and must not run on an empty list.
  ASSERT_GE(b.tiers.size(), static_cast<std::size_t>(kMinTiers));
  // An empty priceAdd list means that the tier cannot be bought, and without a first ball to buy
  // the game could not start.
  EXPECT_FALSE(b.tiers[0].priceAdd.empty());
  // A merge must pay: one ball of the next tier hits harder than the ten it replaces.
  for (std::size_t i = 1; i < b.tiers.size(); ++i)
    EXPECT_GT(b.tiers[i].damage[0], 10 * b.tiers[i - 1].damage[0]) << "tier " << i + 1;
  // The speed-up multiplies the base speed, so it is the product that has to stay under the bound,
  // not the speed alone.
  EXPECT_LT(b.balls.speed * b.balls.speedUpFactor, 100.0f);
}

// A balance written before taps and helpers: both stay off, as the game was.
TEST(ShippedBalance, WithoutTapOrAutomationTapsDoNothingAndNoHelperUnlocks) {
  const Balance shipped = ReadBalance(Shipped(), "assets/balance.json");
  // These three figures are those of the shipped file. Retuning them in balance.json means
  // changing them here too.
  EXPECT_EQ(shipped.tap.perSecond, 5);
  EXPECT_EQ(shipped.automation.autoCollectPrestiges, 1);
  EXPECT_EQ(shipped.automation.autoBuyPrestiges, 3);
  json j = Shipped();
  // A whole section may be absent. One that is present must be complete: DamagedBalance expects an
  // error when only autoCollectSeconds is taken out of automation.
  j.erase("tap");
  j.erase("automation");
  const Balance old = ReadBalance(j, "assets/balance.json");
  EXPECT_EQ(old.tap.perSecond, 0);
  // -1 stands for a helper that never unlocks. The next lower number, -2, is refused as out of
  // range in DamagedBalance.
  for (int at : {old.automation.autoCollectPrestiges, old.automation.autoMergePrestiges,
                 old.automation.autoBuyPrestiges})
    EXPECT_EQ(at, -1);
}

TEST(ShippedContent, HasTheLayoutsAndTheyFitTheField) {
  const auto content = LoadIdleContent(kAssets);
  EXPECT_GE(content->normalLayouts.size(), 12u);
  EXPECT_GE(content->bonusLayouts.size(), 5u);
  // The list holds pointers because a braced list of the vectors themselves would copy every
  // layout.
  for (const auto* list : {&content->normalLayouts, &content->bonusLayouts})
    for (const NamedLayout& l : *list) {
      // The 9 columns and 8 rows are the limit that the loader states as "at most 9 x 8" in
      // DamagedLayouts; the numbers must change together.
      EXPECT_LE(l.layout.columns, 9) << l.name;
      EXPECT_LE(l.layout.rows, 8) << l.name;
      EXPECT_FALSE(l.layout.startPoints.empty()) << l.name;
    }
}

// One way to spoil the shipped balance, with what the error has to say about it. The test applies
// change to a fresh document, so a case needs to describe only its own difference.
struct Damage {
  const char* what;
  std::function<void(json&)> change;
  /// Field path the message must name, and a part of the problem.
  const char* field;
  // Looked for as a part of the message, so a case may give just the kind of fault ("out of
  // range") or pin the bounds as well ("out of range [0.05, 0.4]").
  const char* problem;
};

TEST(DamagedBalance, EachFaultStopsWithOneLineNamingFileFieldAndProblem) {
  const std::vector<Damage> cases = {
      {"unknown top-level field", [](json& j) { j["bonus"] = 1; }, "bonus", "unknown field"},
      {"misspelt nested field",
       [](json& j) {
         // The value is copied before its key is erased, which leaves two faults: an unknown
         // "sped" and a missing "speed". The message must name the missing field, so the reader
         // has to report that one first.
         j["balls"]["sped"] = j["balls"]["speed"];
         j["balls"].erase("speed");
       },
       "balls.speed", "missing"},
      {"unknown field in a tier", [](json& j) { j["tiers"][2]["cost"] = 3; }, "tiers[2].cost",
       "unknown field"},
      {"text for a number", [](json& j) { j["balls"]["speed"] = "fast"; }, "balls.speed",
       "expected a number"},
      {"fraction for an integer", [](json& j) { j["enhancements"]["damage"]["maxLevel"] = 2.5; },
       "enhancements.damage.maxLevel", "expected an integer"},
      {"ball faster than the physics step follows", [](json& j) { j["balls"]["speed"] = 500; },
       "balls.speed", "out of range"},
      {"negative chance", [](json& j) { j["bonuses"]["commonChance"] = -1; },
       "bonuses.commonChance", "out of range"},
      {"too few tiers", [](json& j) { j["tiers"].erase(j["tiers"].size() - 1); }, "tiers",
       "at least 8"},
      {"first tier cannot be bought", [](json& j) { j["tiers"][0]["priceAdd"] = json::array(); },
       "tiers[0].priceAdd", "at least one"},
      {"bad entry of a coefficient list", [](json& j) { j["tiers"][1]["damage"][1] = nullptr; },
       "tiers[1].damage[1]", "expected a number"},
      {"price cut of 100 %",
       [](json& j) {
         // Ten levels of 10 each add up to a cut of 100, which would leave no price. Neither
         // number is wrong by itself, so the error names the whole enhancement and not one of its
         // fields.
         j["enhancements"]["cheapAdd"]["maxLevel"] = 10;
         j["enhancements"]["cheapAdd"]["deltaCount"] = 10;
       },
       "enhancements.cheapAdd", "below 100"},
      {"shop kind that zeroes a price factor",
       [](json& j) { j["upgrades"]["priceAdd"]["baseCount"] = 100; }, "upgrades.priceAdd",
       "below 100"},
      {"exponential price without its base",
       [](json& j) { j["upgrades"]["credits"]["priceFactors"] = json::array({10}); },
       "upgrades.credits.priceFactors", "at least 2"},
      {"object expected", [](json& j) { j["prestige"] = 3; }, "prestige", "expected an object"},
      {"negative ball price", [](json& j) { j["tiers"][0]["priceAdd"][0] = -5; },
       "tiers[0].priceAdd[0]", "out of range"},
      {"negative level-up price", [](json& j) { j["tiers"][3]["priceUpgrade"][1] = -0.5; },
       "tiers[3].priceUpgrade[1]", "out of range"},
      {"negative damage", [](json& j) { j["tiers"][0]["damage"][0] = -1; }, "tiers[0].damage[0]",
       "out of range"},
      {"negative shop price", [](json& j) { j["upgrades"]["credits"]["priceFactors"][0] = -200; },
       "upgrades.credits.priceFactors[0]", "out of range"},
      {"start crystals beyond what a save may hold",
       [](json& j) { j["economy"]["startCrystals"] = 2147483647; }, "economy.startCrystals",
       "out of range"},
      {"a first return paying more than a day",
       [](json& j) { j["economy"]["startOfflineMinutes"] = 24 * 60 + 1; },
       "economy.startOfflineMinutes", "out of range"},
      {"a double just below a float minimum", [](json& j) { j["balls"]["radius"] = 0.0499999; },
       "balls.radius", "out of range [0.05, 0.4]"},
      {"tap dealing a tier there is not", [](json& j) { j["tap"]["damageTier"] = 9; },
       "tap.damageTier", "out of range [1, 8]"},
      {"helper unlocking below no prestige",
       [](json& j) { j["automation"]["autoBuyPrestiges"] = -2; }, "automation.autoBuyPrestiges",
       "out of range"},
      {"helper's figure left out", [](json& j) { j["automation"].erase("autoCollectSeconds"); },
       "automation.autoCollectSeconds", "missing"},
      {"a reward for an achievement the game does not have",
       [](json& j) { j["achievementRewards"]["Tier9"] = 5; }, "achievementRewards.Tier9",
       "unknown field"},
      {"a negative reward", [](json& j) { j["achievementRewards"]["FirstBall"] = -1; },
       "achievementRewards.FirstBall", "out of range"},
      {"a reward that is not a whole number of crystals",
       [](json& j) { j["achievementRewards"]["Stage1"] = 1.5; }, "achievementRewards.Stage1",
       "expected an integer"},
  };
  for (const Damage& c : cases) {
    json j = Shipped();
    c.change(j);
    try {
      // The data comes from j; the path is passed so that the message can name the file.
      ReadBalance(j, "assets/balance.json");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const BalanceError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("assets/balance.json"), std::string::npos) << c.what << ": " << m;
      // The quotes make the path match whole: 'balls.speed' is not satisfied by a message about
      // 'balls.speedUpFactor', nor 'tiers' by one about 'tiers[2].cost'.
      EXPECT_NE(m.find(std::string("'") + c.field + "'"), std::string::npos) << c.what << ": " << m;
      EXPECT_NE(m.find(c.problem), std::string::npos) << c.what << ": " << m;
      EXPECT_EQ(m.find('\n'), std::string::npos) << c.what << ": " << m;
    }
  }
}

// A bound is a float: the minimum as written in the documentation (0.1, not 0.1f widened to
// a double) is inside its own range.
TEST(Balance, DocumentedMinimumsAndLargestIntegerStartsAreAccepted) {
  json j = Shipped();
  // 0.1f widened to a double is about 0.1000000015, so comparing the parsed 0.1 with it directly
  // would refuse the documented minimum. The same holds for 0.05 and 0.001 below. A real
  // shortfall, such as the radius 0.0499999 in DamagedBalance, must still fail.
  j["bonuses"]["checkSeconds"] = 0.1;
  j["economy"]["uncollectedSaveSeconds"] = 0.1;
  j["balls"]["radius"] = 0.05;
  j["balls"]["bonusBallRadius"] = 0.05;
  j["prestige"]["sparkPriceScale"] = 0.001;
  // A float cannot hold this number and would round it to 1000000000. The exact comparison below
  // therefore also shows that integers are not read through a float.
  j["economy"]["startCrystals"] = 999999999;
  const Balance b = ReadBalance(j, "assets/balance.json");
  EXPECT_EQ(b.bonuses.checkSeconds, 0.1f);
  EXPECT_EQ(b.balls.radius, 0.05f);
  EXPECT_EQ(b.prestige.sparkPriceScale, 0.001f);
  EXPECT_EQ(b.economy.startCrystals, 999999999);
}

TEST(BalanceOverride, SetsAFieldByItsPathAndNamesAPathOrTypeThatDoesNotFit) {
  json root = Shipped();
  // Override paths use dots and count from 0, so tiers.2 is the third tier, which the reader's
  // errors write as tiers[2].
  ApplyBalanceOverride(root, "tiers.2.priceUpgrade.0=5000", "balance.json");
  ApplyBalanceOverride(root, "prestige.sparkPriceExponent=2", "balance.json");
  // The value is read as JSON, so [7] replaces the whole price list instead of setting one entry.
  ApplyBalanceOverride(root, "tiers.0.priceAdd=[7]", "balance.json");
  const Balance b = ReadBalance(root, "balance.json");
  EXPECT_FLOAT_EQ(b.tiers[2].priceUpgrade[0], 5000);
  EXPECT_FLOAT_EQ(b.prestige.sparkPriceExponent, 2);
  EXPECT_EQ(b.tiers[0].priceAdd, std::vector<float>{7});
  // A path that fails is named only as far as the first part that does not fit: tiers.99.priceAdd
  // is reported as 'tiers.99'.
  struct Case {
    const char* assignment;
    const char* says;
  } cases[] = {
      {"tiers.99.priceAdd=1", "field 'tiers.99': no such field"},
      {"tiers.x.priceAdd=1", "field 'tiers.x': no such field"},
      {"health.nothing=1", "field 'health.nothing': no such field"},
      {"health.factor1.deeper=1", "field 'health.factor1.deeper': no such field"},
      {"health.factor1=\"big\"", "is a string, the field holds a number"},
      {"tiers.0.maxCount=[1]", "is an array, the field holds a number"},
      {"health.factor1=1.2.3", "is not JSON"},
      {"health.factor1", "expected path=value"},
      {"=3", "expected path=value"},
  };
  for (const Case& c : cases) {
    json doc = Shipped();
    // Kept to show that a refused override leaves the document as it was. Both copies live outside
    // the try block so that the handler can compare them.
    const json before = doc;
    try {
      ApplyBalanceOverride(doc, c.assignment, "balance.json");
      ADD_FAILURE() << c.assignment << " was taken";
    } catch (const BalanceError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
      EXPECT_EQ(doc, before) << c.assignment << " changed the document and failed";
    }
  }
}

TEST(DamagedBalance, MissingOrMalformedFileIsOneLineContentError) {
  struct FileCase {
    const char* what;
    const char* text;  // null: no file at all
    const char* problem;
  };
  // The three cases fail at successive stages: opening the file, parsing it, and reading fields,
  // since "{}" is valid JSON that lacks the required ones.
  const FileCase cases[] = {
      {"no file", nullptr, "cannot be read"},
      {"not JSON", "{ \"balls\": ", "not valid JSON"},
      {"empty object", "{}", "missing"},
  };
  for (const FileCase& c : cases) {
    TempAssets assets("balance");
    if (c.text) assets.Write("balance.json", c.text);
    try {
      // A missing field, which ReadBalance reports as a BalanceError, must be catchable as a
      // ContentError when it comes through LoadIdleContent.
      LoadIdleContent(assets.dir());
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const ContentError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("balance.json"), std::string::npos) << c.what << ": " << m;
      EXPECT_NE(m.find(c.problem), std::string::npos) << c.what << ": " << m;
      EXPECT_EQ(m.find('\n'), std::string::npos) << c.what << ": " << m;
    }
  }
}

TEST(DamagedLayouts, BadGridOrOneTooBigForTheFieldIsNamed) {
  TempAssets assets("layouts");
  // The balance is intact here, so the layout written next is the only thing that can stop the
  // load.
  std::ofstream(assets.dir() / "balance.json") << Shipped().dump();
  assets.Write("layouts/normal_99_bad.txt", "##x##\n..S..\n");
  try {
    LoadIdleContent(assets.dir());
    ADD_FAILURE() << "bad character accepted";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("normal_99_bad.txt"), std::string::npos) << e.what();
  }
  // Overwrites the bad grid of the first half. The characters are now good, but the rows are 10
  // wide against a limit of 9.
  assets.Write("layouts/normal_99_bad.txt", "##########\n....S.....\n");
  try {
    LoadIdleContent(assets.dir());
    ADD_FAILURE() << "a grid wider than the field accepted";
  } catch (const ContentError& e) {
    const std::string m = e.what();
    EXPECT_NE(m.find("normal_99_bad.txt"), std::string::npos) << m;
    EXPECT_NE(m.find("at most 9 x 8"), std::string::npos) << m;
  }
}

TEST(BalanceFile, AchievementRewardsAreOptionalAndReadByIdWhereGiven) {
  json j = Shipped();
  // Replaces the shipped section as a whole, so exactly these two ids remain. The size check below
  // shows that ids left out get no entry, not even a zero.
  j["achievementRewards"] = {{"FirstBall", 2}, {"Tier8", 40}};
  const Balance some = ReadBalance(j, "assets/balance.json");
  EXPECT_EQ(some.achievementRewards.size(), 2u);
  EXPECT_EQ(some.achievementRewards.at("Tier8"), 40);
  j.erase("achievementRewards");
  EXPECT_TRUE(ReadBalance(j, "assets/balance.json").achievementRewards.empty());
}

}  // namespace
}  // namespace brickfield
