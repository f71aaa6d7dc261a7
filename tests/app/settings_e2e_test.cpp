// The settings page pressed through the interface: settings kept across a restart, the
// notation of every amount on show, and the save backup through the clipboard and a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "app/bot.h"
#include "app/idle_session.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/balls.h"
#include "game/hit_feedback.h"
#include "game/income_rate.h"
#include "game/notation.h"
#include "game/offline_reward.h"
#include "game/settings.h"
#include "game/statistics.h"
#include "platform/clipboard.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/player_files.h"
#include "platform/save_transfer.h"
#include "platform/stores.h"
#include "platform/ui.h"
#include "support/files.h"
#include "support/idle_session.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;
namespace names = idle_names;

std::unique_ptr<IdleSession> OpenGame(const fs::path& dir, bool bot = false) {
  RunOptions o;
  o.seed = 5;
  o.dataDir = dir.string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.bot = bot;
  return testing::OpenQuietGame(o);
}

// Asked for anew on each use, because importing a save starts the scene over and a reference kept
// from before would belong to the old one.
Scene& SceneOf(IdleSession& game) { return *game.engine().scene(); }

void Press(IdleSession& game, const std::string& name) {
  std::string why;
  // A failed ASSERT leaves only this helper; the calling test goes on to its next line.
  ASSERT_TRUE(PressNamed(SceneOf(game), name, &why)) << name << ": " << why;
}

std::string TextOf(IdleSession& game, const std::string& name) {
  GameObject* o = SceneOf(game).Find(name);
  if (!o) return "<no " + name + ">";
  if (auto* t = o->GetComponent<Text>()) return t->text;
  // A button has no text of its own, so the caption is taken from the first direct child that has
  // one. Deeper descendants are not searched. The bracketed results make a failed comparison name
  // the missing object.
  for (Transform* child : o->transform().children())
    if (auto* t = child->gameObject().GetComponent<Text>()) return t->text;
  return "<no text in " + name + ">";
}

// The page's message as one line, and whether each of its lines fits the page.
std::string Told(IdleSession& game) {
  std::string text = TextOf(game, names::kSettingsMessage);
  for (std::size_t at = 0; at < text.size();) {
    // On the last line find gives npos, which min turns into the end of the text.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    EXPECT_LE(end - at, SettingsPage::kMessageWidth) << text;
    if (end == text.size()) break;
    // A path is broken after a slash, words at a space.
    if (text[end - 1] == '/') {
      // The break was put in after the slash without replacing anything, so it is removed: "a/"
      // and "b" become "a/b". The next line now starts where the break stood, hence at = end.
      text.erase(end, 1);
      at = end;
    } else {
      // Here the break took the place of a space, so it is turned back into one and the length
      // stays the same.
      text[end] = ' ';
      at = end + 1;
    }
  }
  return text;
}

bool PageOpen(IdleSession& game) {
  GameObject* o = SceneOf(game).Find(names::kSettingsPanel);
  // Asks for the whole chain of parents, so a panel under a hidden parent counts as closed.
  return o && o->activeInHierarchy();
}

// Both stores as an export holds them, without what changes with the wall clock.
nlohmann::json Stores(const std::string& exportText) {
  nlohmann::json doc = nlohmann::json::parse(exportText);
  doc["saves"].erase("DateTime");
  // Only the two stores are kept. The rest of the export, its checksum among it, would differ with
  // the time removed above.
  return {{"prefs", doc["prefs"]}, {"saves", doc["saves"]}};
}

nlohmann::json Stores(IdleSession& game) {
  // Exports through the same call the program uses, so a live game and a copied text can be
  // compared in one form.
  std::string text, problem;
  EXPECT_TRUE(ExportSaveText(game.engine().storage(), &text, &problem)) << problem;
  return Stores(text);
}

std::vector<fs::path> FilesStartingWith(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
  return out;
}

TEST(SettingsE2E, SettingsPersistAcrossARestart) {
  testing::TempDir dir("settings_persist");
  {
    auto game = OpenGame(dir.path());
    game->Start();
    game->Run(1);
    EXPECT_FALSE(PageOpen(*game));
    Press(*game, names::kSettingsButton);
    ASSERT_TRUE(PageOpen(*game));
    EXPECT_EQ(TextOf(*game, names::kSettingsSound), "ON");
    EXPECT_EQ(TextOf(*game, names::kSettingsMusic), "ON");
    EXPECT_EQ(TextOf(*game, names::kSettingsReduceEffects), "OFF");
    EXPECT_EQ(TextOf(*game, names::kSettingsBatterySaver), "ON");
    EXPECT_TRUE(BatterySaverOn(game->engine().prefs()));
    EXPECT_EQ(TextOf(*game, "SettingsNotationName"), "standard");
    Press(*game, names::kSettingsSound);
    Press(*game, names::kSettingsMusic);
    Press(*game, names::kSettingsReduceEffects);
    Press(*game, names::kSettingsBatterySaver);
    EXPECT_EQ(TextOf(*game, names::kSettingsBatterySaver), "OFF");
    Press(*game, names::SettingsNotation(static_cast<int>(Notation::kShort)));
    EXPECT_EQ(TextOf(*game, names::kSettingsSound), "OFF");
    EXPECT_EQ(TextOf(*game, names::kSettingsReduceEffects), "ON");
    EXPECT_EQ(TextOf(*game, "SettingsNotationName"), "short");
    // With the sound off a button's click plays nothing.
    const auto played = game->engine().audio().played.size();
    Press(*game, names::kSettingsClose);
    EXPECT_FALSE(PageOpen(*game));
    EXPECT_EQ(game->engine().audio().played.size(), played);
    game->Stop();
  }
  auto game = OpenGame(dir.path());
  game->engine().prefs().SetFloat("Money", 1234567.0f);
  game->Start();
  game->Run(0.5);
  const IdleAssets& a = game->content().assets;
  EXPECT_FALSE(a.sound->Value());
  EXPECT_FALSE(a.music->Value());
  EXPECT_TRUE(a.reduceEffects->Value());
  EXPECT_FALSE(a.batterySaver->Value());
  // What the front ends' frame loop reads, in either mode.
  EXPECT_FALSE(BatterySaverOn(game->engine().prefs()));
  EXPECT_EQ(a.notation->Count(), static_cast<int>(Notation::kShort));
  EXPECT_FALSE(game->engine().audioSwitches().effects);
  EXPECT_FALSE(game->engine().audioSwitches().music);
  EXPECT_EQ(TextOf(*game, "MoneyText"), "1.23M");
  Press(*game, names::kSettingsButton);
  EXPECT_EQ(TextOf(*game, names::kSettingsSound), "OFF");
  EXPECT_EQ(TextOf(*game, names::kSettingsMusic), "OFF");
  EXPECT_EQ(TextOf(*game, names::kSettingsReduceEffects), "ON");
  EXPECT_EQ(TextOf(*game, names::kSettingsBatterySaver), "OFF");
  EXPECT_EQ(TextOf(*game, "SettingsNotationName"), "short");
  // Switched on again, the click is heard.
  Press(*game, names::kSettingsSound);
  const auto played = game->engine().audio().played.size();
  Press(*game, names::kSettingsClose);
  EXPECT_GT(game->engine().audio().played.size(), played);
}

TEST(SettingsE2E, TheNotationRewritesEveryAmountOnShowAndTheDefaultIsTheGamesText) {
  testing::TempDir dir("settings_notation");
  auto game = OpenGame(dir.path());
  game->engine().prefs().SetFloat("Money", 12345678.0f);
  game->engine().prefs().SetFloat("UncollectedMoney", 2500.0f);
  game->Start();
  game->Run(0.5);
  const std::string money = TextOf(*game, "MoneyText");
  const std::string collect = TextOf(*game, names::kCollect);
  const std::string addBall = TextOf(*game, names::TierAdd(1));
  // The default text has three decimals and the long suffix: 12345678 is 12.345678 million,
  // rounded to 12.346.
  EXPECT_EQ(money, "12.346Million");
  // The caption's words take nine characters, line break included. The amount starts after them,
  // which is where the later checks read.
  EXPECT_EQ(collect.substr(0, 9), "collect \n");
  Press(*game, names::kSettingsButton);
  Press(*game, names::SettingsNotation(static_cast<int>(Notation::kEngineering)));
  // At once, under the open page.
  EXPECT_EQ(TextOf(*game, "MoneyText"), "12.3e6");
  EXPECT_EQ(TextOf(*game, names::kCollect).substr(0, 9), "collect \n");
  EXPECT_EQ(TextOf(*game, names::kCollect).substr(9, 3), "2.5");
  EXPECT_NE(TextOf(*game, names::kCollect).find("e3"), std::string::npos);
  // The bot reads the price in the new notation as it read the old one.
  const auto before = Bot::ParsePrice(addBall);
  const auto after = Bot::ParsePrice(TextOf(*game, names::TierAdd(1)));
  ASSERT_TRUE(before && after);
  // Three significant digits can be off by at most half a percent: 1.005 shown as 1.00 is the
  // worst case.
  EXPECT_NEAR(*after, *before, *before * 0.005f);
  Press(*game, names::SettingsNotation(static_cast<int>(Notation::kGame)));
  // No frame has run since the first readings, so the amounts are the same and going back must
  // give back each text to the letter.
  EXPECT_EQ(TextOf(*game, "MoneyText"), money);
  EXPECT_EQ(TextOf(*game, names::kCollect), collect);
  EXPECT_EQ(TextOf(*game, names::TierAdd(1)), addBall);
}

// Whether a written amount is in `notation`. Below a thousand every notation writes the
// game's own text; the game's text names its rows with words or letters.
bool WrittenIn(const std::string& n, Notation notation, bool words) {
  static const std::regex below1000(R"(\d{1,3}(\.\d+)?)");
  static const std::regex gameWords(
      R"(\d+(\.\d+)?(E\+\d+)?(Million|Billion|Trillion|Quadrillion|Quintillion)?)");
  static const std::regex gameLetters(R"(\d+(\.\d+)?(E\+\d+)?(M|B|T|Qd|Qn)?)");
  static const std::regex shortForm(R"(\d{1,3}(\.\d{1,2})?(K|M|B|T|[a-z]{2}))");
  static const std::regex scientific(R"(\d(\.\d{1,2})?e\d+)");
  static const std::regex engineering(R"(\d{1,3}(\.\d{1,2})?e(\d+))");
  std::smatch m;
  switch (notation) {
    case Notation::kGame:
      return std::regex_match(n, words ? gameWords : gameLetters);
    case Notation::kShort:
      return std::regex_match(n, below1000) || std::regex_match(n, shortForm);
    case Notation::kScientific:
      return std::regex_match(n, below1000) || std::regex_match(n, scientific);
    case Notation::kEngineering:
      return std::regex_match(n, below1000) ||
             (std::regex_match(n, m, engineering) && std::stoi(m[2].str()) % 3 == 0);
  }
  return false;
}

// What is left of `text` once the words around the amount (and an unlocked tick) are taken off.
std::string Between(std::string text, const std::string& before, const std::string& after) {
  if (text.starts_with("\u2713 ")) text.erase(0, std::string("\u2713 ").size());
  if (!text.starts_with(before) || !text.ends_with(after) ||
      text.size() < before.size() + after.size())
    return "<" + text + ">";
  return text.substr(before.size(), text.size() - before.size() - after.size());
}

// Every amount the game's own additions show, at magnitudes from a hundred to beyond the
// floats, is written in the notation chosen: the income as the money label above it (words
// in the game's text), the rest as the collect button and the prices (letters).
TEST(SettingsE2E, OurOwnAmountsAreWrittenInTheChosenNotationAtEveryMagnitude) {
  testing::TempDir dir("settings_captions");
  RunOptions o;
  o.seed = 5;
  o.dataDir = dir.path().string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.idle.effects = true;
  auto game = testing::OpenQuietGame(o);
  ASSERT_TRUE(game);
  game->Start();
  game->Run(0.5);
  Scene& scene = SceneOf(*game);
  auto* stats = scene.FindObjectOfType<Statistics>();
  auto* income = scene.FindObjectOfType<IncomeRate>();
  auto* fx = scene.FindObjectOfType<HitFeedback>();
  auto* offline = scene.FindObjectOfType<OfflineReward>();
  ASSERT_TRUE(stats && income && fx && offline && offline->_uiGO);
  fx->_amountInterval = 0;
  const double magnitudes[] = {1e2, 1e5, 1e7, 1e13, 1e40};
  for (int n = 0; n < kNotationCount; ++n) {
    const auto notation = static_cast<Notation>(n);
    Press(*game, names::kSettingsButton);
    Press(*game, names::SettingsNotation(n));
    Press(*game, names::kSettingsClose);
    game->Run(0.25);
    for (const double v : magnitudes) {
      SCOPED_TRACE(std::string("notation ") + std::to_string(n) + ", " + std::to_string(v));
      const bool isFloat = v < std::numeric_limits<float>::max();
      const auto f = static_cast<float>(v);
      std::vector<std::pair<std::string, bool>> shown;  // (amount, in words)
      // The statistics keep doubles: beyond the floats too.
      stats->moneyEarned = v;
      Press(*game, names::kTrophy);
      Press(*game, names::kStatisticsTab);
      game->Run(0.6);
      shown.emplace_back(TextOf(*game, names::StatisticValue(stat_keys::kMoneyEarned)), false);
      Press(*game, names::kProgressClose);
      if (isFloat) {
        income->Earned(f * 5);
        game->Run(1);
        shown.emplace_back(Between(TextOf(*game, names::kIncome), "", "/s"), true);
        fx->OnHit({nullptr, {0, 0, 0}, f, false});
        std::string floating;
        for (const HitFeedback::FloatingAmount& a : fx->_amounts)
          if (a.age == 0) floating = a.text->text;
        shown.emplace_back(Between(floating, "+", ""), false);
        offline->_reward = f;
        offline->_uiGO->SetActive(true);
        game->Run(0.05);
        const std::string line = TextOf(*game, "OfflineAmountText");
        // Said only where the card's own figure does not say it already.
        if (!line.empty()) shown.emplace_back(Between(line, "+", ""), false);
        offline->_uiGO->SetActive(false);
      }
      for (const auto& [amount, words] : shown)
        EXPECT_TRUE(WrittenIn(amount, notation, words)) << "\"" << amount << "\"";
    }
    // The milestones' round amounts and a bulk price, at their own magnitudes.
    Press(*game, names::kTrophy);
    Press(*game, names::kAchievementsTab);
    game->Run(0.1);
    for (const char* id : {"Earn1K", "Earn1M", "Earn1B", "Earn1T"})
      EXPECT_TRUE(WrittenIn(
          Between(TextOf(*game, "Achievement" + std::string(id) + "Title"), "Earn ", " in all"),
          notation, false))
          << TextOf(*game, "Achievement" + std::string(id) + "Title");
    EXPECT_TRUE(WrittenIn(Between(TextOf(*game, "AchievementBlocks100KTitle"), "Break ", " blocks"),
                          notation, false))
        << TextOf(*game, "AchievementBlocks100KTitle");
    Press(*game, names::kProgressClose);
    Press(*game, names::kBulkSteps[1]);
    const std::string bulk = TextOf(*game, names::TierAdd(1));
    EXPECT_TRUE(WrittenIn(bulk.substr(bulk.find('\n') + 1), notation, false)) << bulk;
    Press(*game, names::kBulkSteps[0]);
  }
  // The milestones read as a player says them in the game's text: not "1000M" (the run
  // above has unlocked them).
  Press(*game, names::kSettingsButton);
  Press(*game, names::SettingsNotation(static_cast<int>(Notation::kGame)));
  Press(*game, names::kSettingsClose);
  Press(*game, names::kTrophy);
  Press(*game, names::kAchievementsTab);
  game->Run(0.1);
  EXPECT_EQ(TextOf(*game, "AchievementEarn1BTitle"), "\u2713 Earn 1B in all");
  EXPECT_EQ(TextOf(*game, "AchievementEarn1KTitle"), "\u2713 Earn 1000 in all");
}

TEST(SettingsE2E, ACopiedSavePastedLaterReplacesTheRunningGameAsAnImportWould) {
  testing::TempDir dir("settings_paste");
  auto game = OpenGame(dir.path(), /*bot=*/true);
  game->Start();
  game->Run(120);
  Press(*game, names::kSettingsButton);
  Press(*game, names::kSettingsCopySave);
  EXPECT_EQ(Told(*game), "Save copied to the clipboard.");
  const std::optional<std::string> copied = game->engine().clipboard().GetText();
  ASSERT_TRUE(copied);
  const nlohmann::json atCopy = Stores(*copied);
  Press(*game, names::kSettingsClose);
  // Plays on after the copy so that the game moves away from it. The ASSERT below makes sure of
  // that, since a paste of equal stores would prove nothing.
  game->Run(120);
  // No frame runs between this reading and the paste, so the backup made by the paste must hold
  // this very stage.
  const int stageBeforePaste = game->content().assets.stage->Count();
  ASSERT_NE(Stores(*game), atCopy);

  Press(*game, names::kSettingsButton);
  Press(*game, names::kSettingsPasteSave);
  // The scene starts over at the end of the next frame, and nothing plays on it yet.
  game->Frame();
  // The scene started over from the pasted save and tells how it went.
  ASSERT_TRUE(PageOpen(*game));
  const std::string told = Told(*game);
  // rfind from position 0 tests for a prefix; the rest of the message is the name of the backup,
  // which varies.
  EXPECT_EQ(told.rfind("Save imported. The previous one is kept as save.db.backup-", 0), 0u)
      << told;
  EXPECT_EQ(game->errors(), 0);

  // The same as closing the game, importing the text with --import-save and starting again.
  testing::TempDir other("settings_paste_cli");
  // The inner braces around the stream close the file, so that the import reads it complete.
  const fs::path file = other.path() / "copied.json";
  { std::ofstream(file) << *copied; }
  Log quiet;
  quiet.SetCapture(true);
  ASSERT_EQ(RunImportSave(other.path() / "data", file, quiet, game->content().savedRanges), 0);
  auto fresh = OpenGame(other.path() / "data");
  fresh->Start();
  // Both sessions write their live state to their stores first. Without this the comparison could
  // miss what is still only in memory.
  game->SaveForPause();
  fresh->SaveForPause();
  EXPECT_EQ(Stores(*game), Stores(*fresh));

  // The save the paste replaced is kept whole beside it.
  const auto backups = FilesStartingWith(dir.path(), "save.db.backup-");
  // Exactly one: the import through the command line worked on another folder and the paste ran
  // once.
  ASSERT_EQ(backups.size(), 1u);
  testing::TempDir restored("settings_paste_backup");
  // The backup is opened as an ordinary save in a folder of its own, because the first folder is
  // still in use by the running game.
  fs::copy_file(backups[0], restored.path() / "save.db");
  auto storage = Storage::OpenFolder(restored.path(), quiet);
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->prefs().GetInt("Stage"), stageBeforePaste);
}

TEST(SettingsE2E, ADamagedOrForeignPasteIsRefusedAndChangesNothing) {
  testing::TempDir dir("settings_damaged");
  auto game = OpenGame(dir.path(), /*bot=*/true);
  game->Start();
  game->Run(60);
  Press(*game, names::kSettingsButton);
  Press(*game, names::kSettingsCopySave);
  std::string text = *game->engine().clipboard().GetText();
  // One character of a value changed.
  std::size_t at = text.find("\"Stage\"");
  ASSERT_NE(at, std::string::npos);
  // Skips the five characters of "int" with its quotes and finds the first digit of the stage's
  // value. Changing that digit keeps the text valid JSON, so the checksum is what has to catch it.
  at = text.find_first_of("0123456789", text.find("\"int\"", at) + 5);
  // A 7 becomes 8 and anything else becomes 7, so the digit always changes.
  text[at] = text[at] == '7' ? '8' : '7';

  struct Paste {
    std::optional<std::string> text;
    const char* told;
  };
  const Paste pastes[] = {
      {text, "Not imported: the checksum does not match"},
      {std::string("not a save at all"), "Not imported: not a JSON document"},
      {std::string("{\"format\": \"something else\"}"), "Not imported: "},
      {std::string(), "Not imported: the clipboard holds no text. Nothing was changed."},
  };
  for (const Paste& p : pastes) {
    SCOPED_TRACE(*p.text);
    game->engine().clipboard().SetText(*p.text);
    // Kept to compare by address later: an accepted paste would put another scene in its place.
    Scene* scene = game->engine().scene();
    const nlohmann::json before = Stores(*game);
    Press(*game, names::kSettingsPasteSave);
    const std::string told = Told(*game);
    EXPECT_EQ(told.rfind(p.told, 0), 0u) << told;
    EXPECT_NE(told.find("Nothing was changed."), std::string::npos) << told;
    // An accepted paste takes effect at the end of the next frame, so the game must run a little
    // before the scene can be said to have stayed.
    game->Run(0.25);
    EXPECT_EQ(game->engine().scene(), scene) << "the scene was not started over";
    // The game has been running since the first export, so of the preferences only the stage is
    // compared; the saves must agree whole.
    EXPECT_EQ(Stores(*game)["prefs"]["Stage"], before["prefs"]["Stage"]);
    EXPECT_EQ(Stores(*game)["saves"], before["saves"]);
  }
  EXPECT_TRUE(FilesStartingWith(dir.path(), "save.db.backup-").empty());
  EXPECT_EQ(game->errors(), 0);
}

// Both modes share the data folder: a paste is checked against the level mode's keys as
// --import-save checks the same text.
TEST(SettingsE2E, APasteIsHeldAgainstTheRangesAnImportIsHeldAgainst) {
  testing::TempDir dir("settings_paste_ranges");
  auto game = OpenGame(dir.path(), /*bot=*/true);
  game->Start();
  game->Run(30);
  Press(*game, names::kSettingsButton);
  Press(*game, names::kSettingsCopySave);
  const nlohmann::json copied = nlohmann::json::parse(*game->engine().clipboard().GetText());
  struct Edit {
    const char* store;
    const char* key;
    nlohmann::json entry;
  };
  const Edit edits[] = {
      {"prefs", "ShipMoney", {{"int", -5}}},
      {"prefs", "Stars", {{"int", 1000}}},
      {"saves", "World1stars", {{"format", "json"}, {"value", {1, 1, 1, 1, 1, 1, 1}}}},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.key);
    nlohmann::json doc = copied;
    doc[e.store][e.key] = e.entry;
    doc.erase("checksum");
    doc["checksum"] = "sha256:" + Sha256Hex(doc.dump());
    const std::string text = doc.dump(2);
    game->engine().clipboard().SetText(text);
    const nlohmann::json before = Stores(*game);
    Press(*game, names::kSettingsPasteSave);
    const std::string told = Told(*game);
    EXPECT_EQ(told.rfind("Not imported: ", 0), 0u) << told;
    EXPECT_NE(told.find(std::string("\"") + e.key + "\" = "), std::string::npos) << told;
    game->Run(0.25);
    EXPECT_EQ(Stores(*game)["saves"], before["saves"]);

    const fs::path file = dir.path() / "edited.json";
    { std::ofstream(file) << text; }
    Log quiet;
    quiet.SetCapture(true);
    EXPECT_EQ(RunImportSave(dir.path() / "cli", file, quiet, game->content().transferRanges), 1);
  }
  EXPECT_TRUE(FilesStartingWith(dir.path(), "save.db.backup-").empty());
  EXPECT_EQ(game->errors(), 0);
}

TEST(SettingsE2E, ASaveToAFileLandsInTheDataFolderAndImports) {
  testing::TempDir dir("settings_file");
  auto game = OpenGame(dir.path(), /*bot=*/true);
  game->Start();
  game->Run(30);
  Press(*game, names::kSettingsButton);
  Press(*game, names::kSettingsSaveFile);
  // Pressed twice with no frame between, so both names would carry the same time. The second must
  // not overwrite the first.
  Press(*game, names::kSettingsSaveFile);
  // Matches the start of the name, so the "save.db.backup-" files of an import are not counted.
  const auto files = FilesStartingWith(dir.path(), "backup-");
  ASSERT_EQ(files.size(), 2u) << "a second export in the same second takes a new name";
  const std::string told = Told(*game);
  EXPECT_EQ(told.rfind("Saved as backup-", 0), 0u) << told;
  EXPECT_NE(told.find(dir.path().string()), std::string::npos) << told;
  for (const fs::path& f : files) {
    EXPECT_EQ(f.extension(), ".json");
    // Each file is imported into an empty folder of its own, so neither import can lean on the
    // other.
    testing::TempDir into("settings_file_import");
    Log quiet;
    quiet.SetCapture(true);
    EXPECT_EQ(RunImportSave(into.path(), f, quiet, game->content().savedRanges), 0) << f;
  }
  EXPECT_EQ(game->errors(), 0);
}

// A front end whose data folder the player cannot reach (a browser's): files are handed
// over and asked for, and its clipboard answers later.
class HandingFrontEnd final : public PlayerFiles, public Clipboard {
 public:
  bool Offer(const fs::path& file) override {
    offered.push_back(file);
    return offerWorks;
  }
  void Pick() override { ++picks; }
  std::string StorageNote() const override { return "Save not protected: keep backups."; }
  bool SetText(std::string_view text) override {
    copied = std::string(text);
    return true;
  }
  std::optional<std::string> GetText() override { return std::nullopt; }
  bool RequestText() override {
    ++reads;
    return true;
  }

  std::vector<fs::path> offered;
  bool offerWorks = true;
  int picks = 0;
  int reads = 0;
  std::string copied;
};

bool Shown(IdleSession& game, const std::string& name) {
  GameObject* o = SceneOf(game).Find(name);
  return o && o->activeInHierarchy();
}

TEST(SettingsE2E, AFrontEndThatHandsFilesOverDownloadsPicksAndPastesLater) {
  testing::TempDir dir("settings_handed");
  auto game = OpenGame(dir.path(), /*bot=*/true);
  game->Start();
  game->Run(60);
  // Without such a front end the page is as before: no load button, no note.
  Press(*game, names::kSettingsButton);
  EXPECT_FALSE(Shown(*game, names::kSettingsLoadFile));
  EXPECT_FALSE(Shown(*game, "SettingsStorageNote"));
  auto* save = SceneOf(*game).Find(names::kSettingsSaveFile)->GetComponent<RectTransform>();
  const float fullWidth = save->sizeDelta.x;
  Press(*game, names::kSettingsClose);

  HandingFrontEnd front;
  game->engine().SetPlayerFiles(&front);
  game->engine().SetClipboard(&front);
  Press(*game, names::kSettingsButton);
  ASSERT_TRUE(Shown(*game, names::kSettingsLoadFile));
  EXPECT_EQ(TextOf(*game, "SettingsStorageNote"), "Save not protected: keep backups.");
  EXPECT_LT(save->sizeDelta.x, fullWidth / 2 + 1);

  // The file is written in the data folder, then handed over.
  Press(*game, names::kSettingsSaveFile);
  ASSERT_EQ(front.offered.size(), 1u);
  EXPECT_TRUE(fs::exists(front.offered[0]));
  EXPECT_EQ(front.offered[0].parent_path(), dir.path());
  EXPECT_EQ(Told(*game).find("in your downloads."), Told(*game).size() - 18) << Told(*game);
  front.offerWorks = false;
  Press(*game, names::kSettingsSaveFile);
  EXPECT_NE(Told(*game).find("could not be handed over"), std::string::npos) << Told(*game);

  // A copy is taken at once, with the money not yet collected saved into it. Under the card
  // the bot cannot collect, and the balls' next hits pay into it.
  for (int i = 0; i < 600 && game->content().assets.uncollectedMoney->Count() <= 0; ++i)
    game->Frame();
  const float uncollected = game->content().assets.uncollectedMoney->Count();
  ASSERT_GT(uncollected, 0);
  Press(*game, names::kSettingsCopySave);
  const nlohmann::json copy = nlohmann::json::parse(front.copied);
  EXPECT_FLOAT_EQ(copy["prefs"]["UncollectedMoney"]["float"].get<float>(), uncollected);

  // A paste asks and waits; what arrives later is checked and imported as a paste is.
  Press(*game, names::kSettingsPasteSave);
  EXPECT_EQ(front.reads, 1);
  EXPECT_EQ(Told(*game), "Reading the clipboard...");
  auto* page = SceneOf(*game).FindObjectOfType<SettingsPage>();
  page->ImportSaveText(std::nullopt, "clipboard");
  EXPECT_EQ(Told(*game), "Not imported: the clipboard holds no text. Nothing was changed.");
  page->ImportSaveText(std::string("{not a save"), "file");
  EXPECT_EQ(Told(*game).rfind("Not imported: ", 0), 0u) << Told(*game);
  Press(*game, names::kSettingsLoadFile);
  EXPECT_EQ(front.picks, 1);
  page->ImportSaveText(front.copied, "file");
  game->Frame();
  ASSERT_TRUE(PageOpen(*game));
  EXPECT_EQ(Told(*game).rfind("Save imported.", 0), 0u) << Told(*game);
  EXPECT_EQ(game->errors(), 0);
  game->engine().SetPlayerFiles(nullptr);
  game->engine().SetClipboard(nullptr);
}

TEST(BotPrices, EveryNotationReadsBackAndTheGamesTextReadsAsBefore) {
  struct Fixed {
    const char* caption;
    std::optional<float> price;
  };
  // The game's own captions, read exactly as the bot always read them.
  const Fixed fixed[] = {
      {"12.5", 12.5f},
      {"add one \n1.235M", 1235000.0f},
      {"level up \n3.4B", 3.4e9f},
      {"1,235Million", 1235000.0f},
      {"UPGRADE \n2Qd", 2e15f},
      {"5Qn", 5e18f},
      {"2.5T", 2.5e12f},
      {"merge \n3/10", 10.0f},
      {"Full", std::nullopt},
      {"-7", -7.0f},
  };
  for (const Fixed& f : fixed) {
    SCOPED_TRACE(f.caption);
    // Compared exactly, without tolerance, unlike the round trips below.
    EXPECT_EQ(Bot::ParsePrice(f.caption), f.price);
  }
  // Swaps the two separators, so that a reader relying on the point alone would fail.
  const Culture comma{.decimalSeparator = ',', .groupSeparator = '.'};
  for (const Culture& culture : {Culture::Invariant(), comma})
    for (int n = 0; n < kNotationCount; ++n)
      for (float amount : {0.0f, 7.5f, 999.9f, 1000.0f, 1234.0f, 45678.0f, 999600.0f, 1234567.0f,
                           12345678.0f, 3.3e9f, 7.7e12f, 1e15f, 4.2e18f, 5e20f, 3.4e38f}) {
        // Past 10^21 the game's own text takes an exponent before its suffix, which the bot
        // never read; no price of the balance comes near it.
        if (n == static_cast<int>(Notation::kGame) && amount > 1e21f) continue;
        // Built like a real button caption, words and line break first, so the reader has to find
        // the amount behind them.
        const std::string caption =
            "level up \n" + FormatAmount(amount, static_cast<Notation>(n), culture, true);
        SCOPED_TRACE(caption);
        const std::optional<float> read = Bot::ParsePrice(caption);
        // Stops the whole test at the first unreadable caption, as the next line needs a value. An
        // amount of 0 leaves no tolerance there and must come back as exactly 0.
        ASSERT_TRUE(read);
        // Three significant digits at the least.
        EXPECT_NEAR(*read, amount, amount * 0.005f);
      }
}

}  // namespace
}  // namespace brickfield
