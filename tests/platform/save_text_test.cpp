// A running game's save as text: the export a clipboard carries, and the stores it replaces.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/save_transfer.h"
#include "platform/saved_ranges.h"
#include "platform/stores.h"
#include "support/files.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;

// The source mixes preferences with saves in both payload formats; the target has one key in
// common with it and two of its own, so a merge would not pass for a replacement.
TEST(SaveText, AnExportReplacesEveryValueOfAnotherGamesStores) {
  Log log;
  log.SetCapture(true);
  auto from = Storage::OpenInMemory(log);
  from->prefs().SetInt("Stage", 12);
  from->prefs().SetFloat("Money", 1234.5f);
  from->saves().Save("allDamage", 99.5f);
  // The switch affects only later calls to Save, so allDamage before it and BonusSetsList after it
  // put one payload of each format into the export.
  from->saves().SetBinaryFormat(true);
  from->saves().Save("BonusSetsList", std::vector<bool>{true, false});
  std::string text, problem;
  ASSERT_TRUE(ExportSaveText(*from, &text, &problem)) << problem;

  auto into = Storage::OpenInMemory(log);
  into->prefs().SetInt("Stage", 40);
  into->prefs().SetInt("OnlyHere", 1);
  into->saves().Save("onlyHere", 3);
  // With no range registered, the text is judged on its own form and checksum alone.
  const auto checked = CheckSaveText(text, SavedRanges(), &problem);
  ASSERT_TRUE(checked) << problem;
  fs::path backup;
  ASSERT_TRUE(ReplaceStores(*into, *checked, &backup, &problem)) << problem;
  EXPECT_TRUE(backup.empty()) << "a store in memory has no file to keep";
  EXPECT_EQ(into->prefs().GetInt("Stage"), 12);
  EXPECT_FLOAT_EQ(into->prefs().GetFloat("Money"), 1234.5f);
  EXPECT_FALSE(into->prefs().HasKey("OnlyHere"));
  EXPECT_FALSE(into->saves().Exists("onlyHere"));
  EXPECT_FLOAT_EQ(into->saves().LoadFloat("allDamage"), 99.5f);
  EXPECT_EQ(into->saves().LoadBoolArray("BonusSetsList"), (std::vector<bool>{true, false}));
  // Exported again, the replaced stores hold what the first held.
  std::string again;
  ASSERT_TRUE(ExportSaveText(*into, &again, &problem));
  auto body = [](const std::string& t) {
    // Only the two maps are compared, since the time of export, and with it the checksum, may
    // differ between the two texts. Parsing sorts the keys, so row order has no effect.
    auto j = nlohmann::json::parse(t);
    return j["prefs"].dump() + j["saves"].dump();
  };
  EXPECT_EQ(body(again), body(text));
  EXPECT_EQ(log.ErrorCount(), 0);
}

TEST(SaveText, TextThatIsNotAWholeExportIsRefusedWithItsReason) {
  Log log;
  log.SetCapture(true);
  auto storage = Storage::OpenInMemory(log);
  storage->prefs().SetInt("Stage", 3);
  std::string text, problem;
  ASSERT_TRUE(ExportSaveText(*storage, &text, &problem));
  SavedRanges ranges;
  // Stage is 3 and the range ends at 2, so the untouched export passes every earlier check and
  // fails on this one.
  ranges.AddPref("Stage", SavedRange::Int(0, 2));
  struct Case {
    std::string text;
    const char* reason;
  };
  std::string edited = text;
  // Eight characters are swapped for eight. The new value 2 lies inside the range, so only the
  // checksum can give the edit away.
  edited.replace(edited.find("\"int\": 3"), 8, "\"int\": 2");
  const Case cases[] = {
      {"", "not a JSON document"},
      {text.substr(0, text.size() / 2), "not a JSON document"},
      {edited, "the checksum does not match"},
      {text, "preference \"Stage\""},  // valid, but out of the range given
  };
  for (const Case& c : cases) {
    // Cleared so that the reason left by the case before cannot satisfy the search.
    problem.clear();
    EXPECT_FALSE(CheckSaveText(c.text, ranges, &problem));
    EXPECT_NE(problem.find(c.reason), std::string::npos) << problem;
  }
}

TEST(SaveText, TheReplacedDatabaseIsKeptWholeBesideIt) {
  testing::TempDir dir("save_text_backup");
  Log log;
  log.SetCapture(true);
  auto from = Storage::OpenInMemory(log);
  from->prefs().SetInt("Stage", 1);
  std::string text, problem;
  ASSERT_TRUE(ExportSaveText(*from, &text, &problem));
  const auto checked = CheckSaveText(text, SavedRanges(), &problem);
  ASSERT_TRUE(checked);
  // Declared outside the block, because the path is needed after the live storage has closed and
  // let go of the folder.
  fs::path backup;
  {
    auto live = Storage::OpenFolder(dir.path(), log);
    ASSERT_TRUE(live);
    live->prefs().SetInt("Stage", 77);
    // Pending, not yet committed: the backup still holds it.
    ASSERT_TRUE(ReplaceStores(*live, *checked, &backup, &problem)) << problem;
    EXPECT_EQ(live->prefs().GetInt("Stage"), 1);
  }
  ASSERT_EQ(backup.parent_path(), dir.path());
  // Searching backwards from position 0 tests the start of the name only; a time stamp follows it.
  EXPECT_EQ(backup.filename().string().rfind("save.db.backup-", 0), 0u);
  fs::path wal = backup;
  wal += "-wal";
  // A WAL beside the backup would mean that part of the old save is missing from the single file
  // copied below.
  EXPECT_FALSE(fs::exists(wal));
  testing::TempDir restored("save_text_restored");
  fs::copy_file(backup, restored.path() / "save.db");
  auto old = Storage::OpenFolder(restored.path(), log);
  ASSERT_TRUE(old);
  EXPECT_EQ(old->prefs().GetInt("Stage"), 77);
  // Reading the folder afresh shows that the new values reached the disk, not just the open
  // stores.
  auto reopened = Storage::OpenFolder(dir.path(), log);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->prefs().GetInt("Stage"), 1);
  EXPECT_EQ(log.ErrorCount(), 0);
}

}  // namespace
}  // namespace brickfield
