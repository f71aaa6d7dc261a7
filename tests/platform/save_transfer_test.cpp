/*
 * Exercises moving a whole save between data folders as one JSON document: export, import, the
 * refusals, the backups and their pruning, and the digest behind the checksum. Most tests fill and
 * export a source folder, take the file as it is or alter it, and import it into a target whose
 * old content is known. Results are judged by rows read straight from the database, by file bytes
 * and by the lines the log captured. An open storage keeps its folder from being imported into, so
 * tests close theirs first, often by leaving an inner block.
 */
#include "platform/save_transfer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/database.h"
#include "platform/log.h"
#include "platform/saved_ranges.h"
#include "platform/stores.h"
#include "support/files.h"

namespace brickfield {
namespace {

namespace fs = std::filesystem;
using testing::Key;
using testing::ReadBytes;
using testing::WriteBytes;
using Json = nlohmann::json;

// The platform alone registers no ranges: every well-formed value is taken.
const SavedRanges kNoRanges;

// Every row of both tables, payloads as hex, read through a connection of its own.
std::vector<std::string> Rows(const fs::path& file) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  // Read-only and without the create flag, a missing file is an error here instead of a new empty
  // database left in the folder under test.
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    // quote() gives the value as an SQL literal, so NULL, a text and a number stay distinct in the
    // joined line. hex() does the like for payloads, as CBOR may hold zero bytes that would end a
    // C string early. The ORDER BY makes two lists comparable whatever order the rows were
    // inserted in.
    for (const char* sql :
         {"SELECT 'pref ' || key || ' ' || kind || ' ' || quote(value) FROM prefs ORDER BY key",
          "SELECT 'save ' || id || ' ' || format || ' ' || hex(payload) FROM saves ORDER BY id"}) {
      sqlite3_stmt* stmt = nullptr;
      // A failed prepare leaves the statement null, so there is nothing to finalize, and the break
      // still reaches the close below.
      if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) break;
      // The column text belongs to the statement and is gone at the next step, so it has to be
      // copied into the list at once.
      while (sqlite3_step(stmt) == SQLITE_ROW)
        rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
      // sqlite3_close refuses to close a connection that still has unfinalized statements.
      sqlite3_finalize(stmt);
    }
  }
  // Outside the branch on purpose: SQLite usually hands out a connection even when opening fails,
  // and closing a null one does nothing.
  sqlite3_close(db);
  return rows;
}

// Whether `text` has the shape of `shape`, where '9' stands for any digit and '*' for any
// rest. (std::regex draws false warnings from GCC 12 in the sanitizer build.)
bool Shaped(std::string_view text, std::string_view shape) {
  for (std::size_t n = 0; n < shape.size(); ++n) {
    // Returns before the length check at the end, so the star also takes an empty rest:
    // "save.db.backup-*" matches "save.db.backup-" itself.
    if (shape[n] == '*') return true;
    if (n >= text.size()) return false;
    // For a '9' the character must be a digit, for anything else it must be the same character.
    // The cast matters because isdigit is undefined for a negative char, which a byte above 127
    // can be.
    if (shape[n] == '9' ? !std::isdigit(static_cast<unsigned char>(text[n])) : text[n] != shape[n])
      return false;
  }
  // Without a star the lengths must agree, so a full stamp followed by "-wal" does not pass for
  // the stamp alone.
  return text.size() == shape.size();
}

// Compares the file name alone, not the folders before it. A directory is listed in no particular
// order, so callers rely on the count or expect a single match.
std::vector<fs::path> Matching(const fs::path& dir, std::string_view shape) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(dir))
    if (Shaped(entry.path().filename().string(), shape)) out.push_back(entry.path());
  return out;
}

bool EndsWith(const fs::path& path, std::string_view end) {
  return path.filename().string().ends_with(end);
}

std::string Lines(const Log& log) {
  std::string out;
  for (const auto& line : log.lines()) out += line.text + "\n";
  return out;
}

// Tests name these by position: f0 is 0.1, f6 is infinity and f8 is NaN, so a new value belongs at
// the end. 0.1 has no exact binary form, -0.0 equals 0.0 when compared, 16777216 is 2^24, past
// which a float skips integers, and the last three have no number form in JSON.
const float kFloats[] = {0.1f,
                         -2.5f,
                         -0.0f,
                         16777216.0f,
                         std::numeric_limits<float>::max(),
                         std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
// Named by position as well: i0 is 0, i2 is 7 and i3 is the smallest int.
const int kInts[] = {0, -1, 7, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};

// Every kind of value the game writes, in both payload formats.
void FillEveryType(Storage& storage) {
  // Prefs have no payload format, so the second pass writes the same prefs again. The saves get a
  // prefix for each format and therefore exist twice, as "json.f0" and "cbor.f0".
  for (bool binary : {false, true}) {
    storage.saves().SetBinaryFormat(binary);
    const std::string p = binary ? "cbor." : "json.";
    for (std::size_t n = 0; n < std::size(kFloats); ++n) {
      storage.prefs().SetFloat(Key("f", n), kFloats[n]);
      storage.saves().Save(Key(p + "f", n), kFloats[n]);
    }
    for (std::size_t n = 0; n < std::size(kInts); ++n) {
      storage.prefs().SetInt(Key("i", n), kInts[n]);
      storage.saves().Save(Key(p + "i", n), kInts[n]);
    }
    storage.saves().Save(p + "yes", true);
    storage.saves().Save(p + "no", false);
    storage.saves().Save(p + "DateTime", std::vector<int>{2026, 12, 23, 6, 15});
    // An empty list has no element that could show whether it held ints or bools.
    storage.saves().Save(p + "empty", std::vector<int>{});
    storage.saves().Save(p + "BonusSetsList", std::vector<bool>{true, false, true});
  }
  // The loop ended on its binary pass, so this entry is stored as CBOR. Its quotes and line break
  // must survive as a key in the database and in the JSON document.
  storage.saves().Save("key with \"quotes\",\nand a line break", 3);
  // Back to JSON, so that what a caller saves next does not depend on this helper having run.
  storage.saves().SetBinaryFormat(false);
}

// Gives each test a temporary root for its source, target and export, and one log shared by the
// steps. Since the helpers write to that log too, tests call Clear() before the step whose lines
// they count.
class SaveTransferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    log_.SetCapture(true);
  }

  // A data folder holding every type, and its export made as the command makes it.
  fs::path MakeExport() {
    {
      // Leaving the block closes the storage, which writes the pending values to the file before
      // the export opens the folder for itself.
      auto storage = Storage::OpenFolder(root_ / "source", log_);
      EXPECT_NE(storage, nullptr);
      FillEveryType(*storage);
    }
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has a path
    // to return. A failed export shows here with its log lines.
    EXPECT_EQ(RunExportSave(root_ / "source", root_ / "export.json", log_, kNoRanges), 0)
        << Lines(log_);
    return root_ / "export.json";
  }

  // A data folder with a save of its own, which an import must replace.
  fs::path MakeTarget() {
    fs::path dir = root_ / "target";
    // The storage is local, so it is closed when the function returns and an import finds the
    // folder free.
    auto storage = Storage::OpenFolder(dir, log_);
    EXPECT_NE(storage, nullptr);
    storage->prefs().SetInt("theirs", 1);
    storage->saves().Save("theirs", 2);
    return dir;
  }

  testing::TempDir temp_{"transfer"};
  fs::path root_;
  Log log_;
};

TEST_F(SaveTransferTest, RoundTripRestoresEveryRowExactly) {
  const fs::path file = MakeExport();
  EXPECT_EQ(log_.ErrorCount(), 0) << Lines(log_);
  const fs::path target = MakeTarget();
  // Drops the lines of the two helpers, so that the single line expected below can only be the
  // import's.
  log_.Clear();

  ASSERT_EQ(ImportSave(target, file, log_, kNoRanges), ImportResult::kImported) << Lines(log_);
  EXPECT_EQ(log_.ErrorCount(), 0) << Lines(log_);
  ASSERT_EQ(log_.lines().size(), 1u);
  EXPECT_NE(log_.lines()[0].text.find("backup"), std::string::npos) << Lines(log_);

  // The same rows, byte for byte: kinds, formats and payloads as the game wrote them.
  EXPECT_EQ(Rows(target / "save.db"), Rows(root_ / "source" / "save.db"));
  // The import builds the new database in this staging folder. Left behind, it would hold a second
  // copy of the save.
  EXPECT_FALSE(fs::exists(target / "save.db.importing"));

  // Equal rows show that the bytes arrived. Loading them through the stores shows that they still
  // decode to the values that were saved, and that nothing of the old save was merged in.
  auto storage = Storage::OpenFolder(target, log_);
  ASSERT_NE(storage, nullptr);
  EXPECT_FALSE(storage->prefs().HasKey("theirs"));
  EXPECT_FALSE(storage->saves().Exists("theirs"));
  for (std::size_t n = 0; n < std::size(kFloats); ++n) {
    SCOPED_TRACE(kFloats[n]);
    for (float got :
         {storage->prefs().GetFloat(Key("f", n)), storage->saves().LoadFloat(Key("json.f", n)),
          storage->saves().LoadFloat(Key("cbor.f", n))}) {
      // NaN is unequal to itself, so an equality check would fail for the one value that came back
      // right.
      if (std::isnan(kFloats[n])) {
        EXPECT_TRUE(std::isnan(got));
      } else {
        EXPECT_EQ(got, kFloats[n]);
        // 0.0 and -0.0 compare equal, so a lost sign on the third float would go unseen without
        // this line.
        EXPECT_EQ(std::signbit(got), std::signbit(kFloats[n]));
      }
    }
  }
  for (std::size_t n = 0; n < std::size(kInts); ++n) {
    EXPECT_EQ(storage->prefs().GetInt(Key("i", n)), kInts[n]);
    EXPECT_EQ(storage->saves().LoadInt(Key("cbor.i", n)), kInts[n]);
  }
  EXPECT_EQ(storage->saves().LoadBoolArray("cbor.BonusSetsList"),
            (std::vector<bool>{true, false, true}));
  EXPECT_EQ(storage->saves().LoadIntArray("json.DateTime"),
            (std::vector<int>{2026, 12, 23, 6, 15}));
  EXPECT_EQ(storage->saves().LoadInt("key with \"quotes\",\nand a line break"), 3);
}

TEST_F(SaveTransferTest, ExportIsReadableJson) {
  const fs::path file = MakeExport();
  const std::string text = ReadBytes(file);
  // Looks at the raw text, because parsing would hide whether the file is indented for a reader.
  EXPECT_NE(text.find("\n  \"format\": \"brickfield-save\""), std::string::npos) << text;
  const Json doc = Json::parse(text);
  EXPECT_EQ(doc["version"], 1);
  EXPECT_TRUE(Shaped(doc["exported"].get<std::string>(), "9999-99-99T99:99:99Z"))
      << doc["exported"];
  const std::string checksum = doc["checksum"];
  // 7 is the length of "sha256:" and 64 the hex digits of a 32-byte digest. The search starts past
  // the prefix, whose own letters are not all hex digits.
  EXPECT_TRUE(checksum.starts_with("sha256:") && checksum.size() == 7 + 64 &&
              checksum.find_first_not_of("0123456789abcdef", 7) == std::string::npos)
      << checksum;
  // The checksum covers the compact, key-sorted dump of every other field.
  Json covered = doc;
  // Erased from a copy, as the whole document is still needed. The indentation of the file plays
  // no part: nlohmann's default objects keep their keys sorted, so dump() gives the same compact
  // text however the file was laid out.
  covered.erase("checksum");
  EXPECT_EQ(doc["checksum"], "sha256:" + Sha256Hex(covered.dump()));

  // The expected number is the double 0.1. Widening the float 0.1f directly would give
  // 0.10000000149011612, so this holds only if the shortest decimal that reads back as the same
  // float is written.
  EXPECT_EQ(doc["prefs"]["f0"], Json({{"float", 0.1}}));
  EXPECT_NE(text.find("\"float\": 0.1\n"), std::string::npos) << "a float in its shortest form";
  // JSON has no token for NaN or the infinities, so they travel as texts in the place of the
  // number.
  EXPECT_EQ(doc["prefs"]["f8"], Json({{"float", "NaN"}}));
  EXPECT_EQ(doc["prefs"]["i3"], Json({{"int", std::numeric_limits<int>::min()}}));
  // The payload's encoding is kept beside the value. Without it an import could not write the row
  // back in the format it came from.
  EXPECT_EQ(doc["saves"]["cbor.f0"], Json({{"format", "cbor"}, {"value", 0.1}}));
  EXPECT_EQ(doc["saves"]["cbor.f6"], Json({{"format", "cbor"}, {"value", "Infinity"}}));
  EXPECT_EQ(doc["saves"]["json.BonusSetsList"],
            Json({{"format", "json"}, {"value", {true, false, true}}}));

  // Values written in this run, still pending, export as the same values read from the file.
  auto storage = Storage::OpenInMemory(log_);
  ASSERT_NE(storage, nullptr);
  FillEveryType(*storage);
  ASSERT_TRUE(ExportSave(*storage, root_ / "live.json", log_)) << Lines(log_);
  // The values were never committed by the test, so the export has to have done it on its way.
  EXPECT_FALSE(storage->HasPending());
  const Json live = Json::parse(ReadBytes(root_ / "live.json"));
  // The sections are compared and not the documents: the export times may differ, and the
  // checksums with them.
  EXPECT_EQ(live["prefs"], doc["prefs"]);
  EXPECT_EQ(live["saves"], doc["saves"]);
}

TEST_F(SaveTransferTest, RefusedFilesChangeNothing) {
  const fs::path good = MakeExport();
  const std::string text = ReadBytes(good);
  const fs::path target = MakeTarget();
  const std::string before = ReadBytes(target / "save.db");

  // A well-formed document with a correct checksum, to show what is checked past it.
  auto sealed = [](Json doc) {
    // Works on its own copy and seals it again after an edit. With the old checksum an edited
    // value would be refused as damaged, and the checks behind the checksum would never be
    // reached.
    doc.erase("checksum");
    doc["checksum"] = "sha256:" + Sha256Hex(doc.dump());
    return doc.dump(2);
  };
  Json doc = Json::parse(text);
  std::string digitFlipped = text;
  digitFlipped[text.find("2026")] ^= 0x01;  // still valid JSON: 2026 becomes 3026
  Json otherVersion = doc;
  otherVersion["version"] = 2;
  Json badType = doc;
  badType["saves"]["json.yes"]["value"] = {{"nested", true}};
  Json badPref = doc;
  badPref["prefs"]["i0"] = {{"int", 1.5}};
  Json hugeInt = doc;
  // 4294967296 is 2^32, which cut down to 32 bits becomes 0, a plausible value. It must be refused
  // for its range and not wrapped.
  hugeInt["prefs"]["i0"] = {{"int", 4294967296}};
  Json noChecksum = doc;
  noChecksum.erase("checksum");
  Json hugeInArray = doc;
  // 1e300 is a valid JSON number and fits a double, but is far above the largest float, about
  // 3.4e38.
  hugeInArray["saves"]["json.DateTime"]["value"] = {1, 1e300};
  Json nested = doc;
  Json deep = 1;
  // Each turn wraps the value in one more list, so the 1 ends up inside 50 pairs of brackets.
  for (int n = 0; n < 50; ++n) deep = Json::array({deep});
  nested["saves"]["json.DateTime"]["value"] = deep;

  // Valid JSON with the right format name and 2,000,001 zeros. It has no checksum either, yet the
  // line must speak of the number of values, so that limit comes first.
  std::string manyValues = "{\"format\": \"brickfield-save\", \"saves\": [0";
  for (int n = 0; n < 2'000'000; ++n) manyValues += ",0";
  manyValues += "]}";

  struct Case {
    const char* name;
    std::string bytes;
    const char* reason;  // a word the one error line must hold
  };
  // The words expected also fix the order of the checks. The unsealed change of version still
  // carries its old checksum, yet the line must name version 2, so the version is looked at before
  // the checksum.
  const Case cases[] = {
      {"value changed", digitFlipped, "damaged"},
      {"truncated", text.substr(0, text.size() / 2), "not a JSON document"},
      {"not JSON", "\x89PNG\r\n\x1a\n", "not a JSON document"},
      {"empty", "", "not a JSON document"},
      {"foreign JSON", R"({"name": "someone else's settings", "volume": 3})", "not a brickfield"},
      {"a JSON array", "[1, 2, 3]", "not a brickfield"},
      {"other version, sealed", sealed(otherVersion), "version 2"},
      {"other version", otherVersion.dump(), "version 2"},
      {"no checksum", noChecksum.dump(), "checksum"},
      {"object as a value, sealed", sealed(badType), "json.yes"},
      {"fraction as an int, sealed", sealed(badPref), "i0"},
      {"int out of range, sealed", sealed(hugeInt), "range"},
      {"no float in an array, sealed", sealed(hugeInArray), "range of a float"},
      {"nested arrays, sealed", sealed(nested), "nested"},
      // Refused while read, before a tree of millions of levels is built.
      {"nested a million deep",
       "{\"format\": \"brickfield-save\", \"saves\": " + std::string(1'000'000, '[') +
           std::string(1'000'000, ']') + "}",
       "nested deeper"},
      {"two million values", manyValues, "more values"},
  };
  const fs::path file = root_ / "candidate.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(file, c.bytes);
    log_.Clear();
    EXPECT_EQ(ImportSave(target, file, log_, kNoRanges), ImportResult::kFileRefused);
    ASSERT_EQ(log_.ErrorCount(), 1) << Lines(log_);
    EXPECT_EQ(log_.lines().size(), 1u) << Lines(log_);
    EXPECT_TRUE(log_.ContainsError(file.string())) << Lines(log_);
    EXPECT_TRUE(log_.ContainsError(c.reason)) << Lines(log_);
    EXPECT_TRUE(log_.ContainsError("nothing was changed")) << Lines(log_);
  }
  // The target is not rebuilt between the cases, so this one comparison covers all of them. A
  // refusal leaves no backup and no staging folder either, as nothing was replaced.
  EXPECT_EQ(ReadBytes(target / "save.db"), before);
  EXPECT_TRUE(Matching(target, "save.db.backup-*").empty());
  EXPECT_FALSE(fs::exists(target / "save.db.importing"));
}

TEST_F(SaveTransferTest, EveryFlippedBitIsRefused) {
  // Small, so that trying every byte stays quick, with a value of every shape.
  {
    auto storage = Storage::OpenFolder(root_ / "small", log_);
    ASSERT_NE(storage, nullptr);
    storage->prefs().SetInt("level", -12);
    storage->prefs().SetFloat("tiny", std::numeric_limits<float>::denorm_min());
    storage->prefs().SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    storage->saves().Save("DateTime", std::vector<int>{2026, 1, 2});
    // Applies to what is saved from here on: the date above stays JSON, the two entries below
    // become CBOR.
    storage->saves().SetBinaryFormat(true);
    storage->saves().Save("sign", -0.0f);
    storage->saves().Save("open", std::vector<bool>{true, false});
  }
  ASSERT_EQ(RunExportSave(root_ / "small", root_ / "small.json", log_, kNoRanges), 0)
      << Lines(log_);
  const std::string text = ReadBytes(root_ / "small.json");
  const fs::path target = MakeTarget();
  const std::string before = ReadBytes(target / "save.db");
  const fs::path file = root_ / "candidate.json";
  const Json doc = Json::parse(text);
  // Bit 0 changes a digit or breaks the syntax; bit 5 also swaps a letter's case.
  for (int bit : {0, 5}) {
    // Counted and reported once for each bit, with the first position, so a broken check does not
    // print a failure for every byte of the file.
    int accepted = 0;
    std::string firstAccepted;
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
      std::string damaged = text;
      // Bit 0 turns '2' into '3'. Bit 5 is 0x20, which turns 'a' into 'A' but also '{' into '['.
      damaged[pos] ^= static_cast<char>(1 << bit);
      // Compared as text: == holds for 0.0 and -0.0.
      if (Json::parse(damaged, nullptr, false).dump() == doc.dump()) {
        // 'e' and 'E' in a number's exponent: the same document, nothing damaged.
        EXPECT_TRUE(text[pos] == 'e' || text[pos] == 'E')
            << "byte " << pos << " of " << text.substr(pos > 20 ? pos - 20 : 0, 40);
        continue;
      }
      WriteBytes(file, damaged);
      log_.Clear();
      // The count goes up only when the import did not refuse, since && stops before it otherwise.
      // The old count is compared, so the text is kept for the first such byte alone.
      if (ImportSave(target, file, log_, kNoRanges) != ImportResult::kFileRefused &&
          accepted++ == 0)
        firstAccepted = std::to_string(pos) + ": " + damaged.substr(pos > 20 ? pos - 20 : 0, 40);
    }
    EXPECT_EQ(accepted, 0) << "bit " << bit << ", first at byte " << firstAccepted;
  }
  EXPECT_EQ(ReadBytes(target / "save.db"), before);
}

TEST_F(SaveTransferTest, BackupKeepsThePreviousSaveIncludingAnUncheckpointedWal) {
  const fs::path file = MakeExport();
  const fs::path target = root_ / "target";
  {
    auto storage = Storage::OpenFolder(target, log_);
    ASSERT_NE(storage, nullptr);
    storage->prefs().SetInt("theirs", 1);
    storage->Commit();
    // A crash: this commit lives in the WAL only.
    storage->SetCommitInterval(std::chrono::milliseconds(0));
    // With an interval of zero the Tick below commits this at once, and abandoning the storage
    // then leaves the file as a crash would: 1 in the database, 2 in its log.
    storage->prefs().SetInt("theirs", 2);
    storage->Tick();
    storage->AbandonWithoutCommit();
  }
  // Guards the setup. Without a WAL here the test would pass and show nothing about folding one
  // in.
  ASSERT_TRUE(fs::exists(target / "save.db-wal"));
  log_.Clear();
  ASSERT_EQ(ImportSave(target, file, log_, kNoRanges), ImportResult::kImported) << Lines(log_);

  // The full shape ends at the stamp, so just the backup itself matches. The star in the loop
  // below would also find files SQLite keeps beside a database.
  auto backups = Matching(target, "save.db.backup-99999999T999999Z");
  ASSERT_EQ(backups.size(), 1u);
  EXPECT_TRUE(log_.Contains(backups[0].string())) << Lines(log_);
  for (const auto& file : Matching(target, "save.db.backup-*"))
    EXPECT_FALSE(EndsWith(file, "-wal") || EndsWith(file, "-shm"))
        << "the WAL was folded in, so the backup is one file: " << file;
  // The backup opens as a store of its own with the crashed run's last commit.
  fs::path restored = root_ / "restored";
  // OpenFolder takes a folder and looks for save.db in it, so the backup is copied under that
  // name. Reading 2 and not 1 proves that the WAL went into it.
  fs::create_directories(restored);
  fs::copy_file(backups[0], restored / "save.db");
  auto old = Storage::OpenFolder(restored, log_);
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->prefs().GetInt("theirs"), 2);
  old.reset();

  auto storage = Storage::OpenFolder(target, log_);
  ASSERT_NE(storage, nullptr);
  EXPECT_FALSE(storage->prefs().HasKey("theirs")) << "no stale WAL was replayed";
  EXPECT_EQ(storage->saves().LoadInt("json.i2"), 7);
  EXPECT_EQ(log_.ErrorCount(), 0) << Lines(log_);
  // Frees the folder, since the next import would be refused while this storage is open.
  storage.reset();

  // A second import keeps the first backup and adds another.
  ASSERT_EQ(ImportSave(target, file, log_, kNoRanges), ImportResult::kImported) << Lines(log_);
  // Both imports can fall within the same second, and the stamp counts whole seconds. There must
  // still be two files, so the star allows for a name that is more than the stamp.
  EXPECT_EQ(Matching(target, "save.db.backup-*").size(), 2u);
}

TEST_F(SaveTransferTest, ImportIntoAFolderWithoutASave) {
  const fs::path file = MakeExport();
  // Neither of the two levels exists, so the import has to create both.
  const fs::path fresh = root_ / "new" / "machine";
  log_.Clear();
  ASSERT_EQ(ImportSave(fresh, file, log_, kNoRanges), ImportResult::kImported) << Lines(log_);
  EXPECT_TRUE(log_.Contains("no previous save")) << Lines(log_);
  EXPECT_EQ(Rows(fresh / "save.db"), Rows(root_ / "source" / "save.db"));
}

TEST_F(SaveTransferTest, ImportIsRefusedWhileTheGameRuns) {
  const fs::path file = MakeExport();
  const fs::path target = MakeTarget();
  auto running = Storage::OpenFolder(target, log_);
  ASSERT_NE(running, nullptr);
  log_.Clear();
  // The file is good and the folder is taken, which is a different result from a refused file. The
  // open storage must also keep its own values, as checked below.
  EXPECT_EQ(ImportSave(target, file, log_, kNoRanges), ImportResult::kFolderUnusable);
  ASSERT_EQ(log_.ErrorCount(), 1) << Lines(log_);
  EXPECT_TRUE(log_.ContainsError("running")) << Lines(log_);
  EXPECT_EQ(running->prefs().GetInt("theirs"), 1);
  running.reset();
  EXPECT_EQ(RunImportSave(target, file, log_, kNoRanges), 0)
      << "the same import once the game is closed";
}

TEST_F(SaveTransferTest, ExportFailuresLeaveTheOlderExport) {
  const fs::path file = MakeExport();
  const std::string older = ReadBytes(file);
  auto storage = Storage::OpenFolder(root_ / "source", log_);
  ASSERT_NE(storage, nullptr);
  struct Case {
    const char* name;
    fs::path target;
    const char* reason;
  };
  // The last path has a "." in the middle, so comparing path texts would not recognize it as the
  // database's own file.
  const Case cases[] = {
      {"missing folder", root_ / "missing" / "export.json", "No such file"},
      {"the database itself", root_ / "source" / "save.db", "own database"},
      {"its WAL", root_ / "source" / "." / "save.db-wal", "own database"},
  };
  const std::string database = ReadBytes(root_ / "source" / "save.db");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.Clear();
    EXPECT_FALSE(ExportSave(*storage, c.target, log_));
    ASSERT_EQ(log_.ErrorCount(), 1) << Lines(log_);
    EXPECT_TRUE(log_.ContainsError(c.reason)) << Lines(log_);
  }
  EXPECT_EQ(ReadBytes(root_ / "source" / "save.db"), database);
  EXPECT_EQ(ReadBytes(file), older);
  // An export is written to a temporary file beside its target before it takes the target's name,
  // so a failure could leave one there.
  EXPECT_TRUE(Matching(root_, "export.json.*").empty()) << "no temporary file is left";
}

TEST_F(SaveTransferTest, CommandsReturnTheirExitCodes) {
  const fs::path file = MakeExport();
  WriteBytes(root_ / "file", "x");
  // Its parent is a regular file, so no folder can be made at this path. That gives exit code 2,
  // while a refused file or a missing save gives 1.
  const fs::path notAFolder = root_ / "file" / "data";
  WriteBytes(root_ / "foreign.json", "{}");
  log_.Clear();
  EXPECT_EQ(RunExportSave(root_ / "source", root_ / "again.json", log_, kNoRanges), 0)
      << Lines(log_);
  EXPECT_EQ(RunExportSave(root_ / "nobody", root_ / "none.json", log_, kNoRanges), 1);
  EXPECT_FALSE(fs::exists(root_ / "nobody")) << "exporting nothing creates nothing";
  EXPECT_EQ(RunImportSave(root_ / "target", root_ / "foreign.json", log_, kNoRanges), 1);
  EXPECT_EQ(RunImportSave(notAFolder, file, log_, kNoRanges), 2);
  EXPECT_EQ(RunImportSave(root_ / "target", root_ / "again.json", log_, kNoRanges), 0)
      << Lines(log_);
}

// An export reads the save as a start would load it and changes nothing in the folder.
TEST_F(SaveTransferTest, AnExportHoldsWhatALoadWouldUseAndLeavesTheFolderAsFound) {
  {
    auto storage = Storage::OpenFolder(root_ / "edited", log_);
    ASSERT_NE(storage, nullptr);
    storage->prefs().SetInt("count", 30000);
    storage->prefs().SetFloat("money", 12.5f);
    storage->saves().Save("gone", std::vector<int>{2026, 2, 31, 0, 0});
  }
  // The count lies above its range, 31 February is no date, and 12.5 is within bounds. That makes
  // the two error lines expected below.
  SavedRanges ranges;
  ranges.AddPref("count", SavedRange::Int(0, 10));
  ranges.AddPref("money", SavedRange::Float(0, 100));
  ranges.AddSave("gone", SavedRange::DateAndTime());
  const auto before = Rows(root_ / "edited" / "save.db");
  log_.Clear();
  // Exit code 0 in spite of the error lines: a value that was clamped or dropped is reported, but
  // does not stop the export.
  ASSERT_EQ(RunExportSave(root_ / "edited", root_ / "clamped.json", log_, ranges), 0)
      << Lines(log_);
  EXPECT_EQ(log_.ErrorCount(), 2) << Lines(log_);
  EXPECT_TRUE(log_.ContainsError("\"count\" = 30000 is out of range")) << Lines(log_);
  EXPECT_TRUE(log_.ContainsError("\"gone\" = [2026,2,31,0,0] is out of range")) << Lines(log_);
  EXPECT_EQ(Rows(root_ / "edited" / "save.db"), before) << "the save is left for the game to fix";
  const Json doc = Json::parse(ReadBytes(root_ / "clamped.json"));
  EXPECT_EQ(doc["prefs"]["count"], Json({{"int", 10}}));
  EXPECT_FALSE(doc["saves"].contains("gone")) << "dropped to its default, as a load drops it";
  log_.Clear();
  // An import refuses values out of range where a load would clamp them, so this shows that the
  // export wrote the corrected ones.
  EXPECT_EQ(ImportSave(root_ / "fresh", root_ / "clamped.json", log_, ranges),
            ImportResult::kImported)
      << Lines(log_);
}

TEST_F(SaveTransferTest, AnExportOfADamagedSaveWritesNothingAndMovesNothing) {
  fs::create_directories(root_ / "damaged");
  // Two pages' worth of letters, without the header every SQLite database begins with.
  const std::string garbage(8192, 'x');
  WriteBytes(root_ / "damaged" / "save.db", garbage);
  WriteBytes(root_ / "older.json", "an older export");
  log_.Clear();
  EXPECT_EQ(RunExportSave(root_ / "damaged", root_ / "older.json", log_, kNoRanges), 1);
  ASSERT_EQ(log_.ErrorCount(), 1) << Lines(log_);
  EXPECT_TRUE(log_.ContainsError("is damaged")) << Lines(log_);
  EXPECT_FALSE(log_.Contains("exported")) << Lines(log_);
  EXPECT_EQ(ReadBytes(root_ / "older.json"), "an older export");
  EXPECT_EQ(ReadBytes(root_ / "damaged" / "save.db"), garbage);
  // A start of the game moves a damaged save aside under such a name. An export has to leave it
  // where it is.
  EXPECT_TRUE(Matching(root_ / "damaged", "save.db.corrupt-*").empty());
}

// Stars to spend cannot be more than the ratings earned them: the next rating would carry
// the total past its range.
TEST_F(SaveTransferTest, AnImportWithATotalAboveItsEntriesIsRefused) {
  SavedRanges ranges;
  ranges.AddPref("stars", SavedRange::Int(0, 40));
  ranges.AddSave("ratings", SavedRange::IntList(8, 0, 5));
  // "more ratings" is never saved and counts as nothing, so the bound is 5 + 4 = 9. Both totals
  // tried fit the plain range of 0 to 40, which leaves the sum as the sole reason to refuse 10.
  ranges.AddSumBound("stars", {"ratings", "more ratings"});
  for (const int stars : {9, 10}) {
    {
      auto storage = Storage::OpenFolder(root_ / "stars", log_);
      ASSERT_NE(storage, nullptr);
      storage->prefs().SetInt("stars", stars);
      storage->saves().Save("ratings", std::vector<int>{5, 4});
    }
    // Exported without ranges, so that the 10 reaches the file. With them the export would correct
    // it, as a load does, and leave the import nothing to refuse.
    ASSERT_EQ(RunExportSave(root_ / "stars", root_ / "stars.json", log_, kNoRanges), 0);
    log_.Clear();
    const ImportResult result = ImportSave(root_ / "in", root_ / "stars.json", log_, ranges);
    if (stars == 9) {
      EXPECT_EQ(result, ImportResult::kImported) << Lines(log_);
      continue;
    }
    EXPECT_EQ(result, ImportResult::kFileRefused);
    EXPECT_TRUE(
        log_.ContainsError("\"stars\" = 10 is out of range (expected at most the sum of "
                           "\"ratings\", \"more ratings\", 9)"))
        << Lines(log_);
    std::string problem;
    EXPECT_FALSE(CheckSaveText(ReadBytes(root_ / "stars.json"), ranges, &problem));
    EXPECT_NE(problem.find("\"stars\" = 10"), std::string::npos) << "a paste, checked alike";
  }
}

// A kill during the copy leaves only a partial file, never one under a backup's name, and
// the next start removes it.
TEST_F(SaveTransferTest, ABackupIsWholeOrUnderAPartialNameTheNextStartRemoves) {
  const fs::path file = MakeExport();
  const fs::path target = MakeTarget();
  // Three kinds of leftovers from a copy cut short. The start below must remove these and the
  // empty file, but keep the backup with content and the file whose name merely ends alike.
  WriteBytes(target / "save.db.backup-20270105T000000Z.partial", "cut short");
  WriteBytes(target / "save.db.backup-20270105T000000Z-wal.partial", "cut short");
  WriteBytes(target / "save.db.backup-20270105T000001Z.partial-journal", "cut short");
  WriteBytes(target / "save.db.backup-20270105T000002Z", "");  // what a kill left before
  WriteBytes(target / "save.db.backup-20270104T000000Z", "a whole backup");
  WriteBytes(target / "elsewhere.partial", "not ours");
  {
    auto storage = Storage::OpenFolder(target, log_);
    ASSERT_NE(storage, nullptr);
  }
  EXPECT_EQ(Matching(target, "save.db.backup-*"),
            std::vector<fs::path>{target / "save.db.backup-20270104T000000Z"});
  EXPECT_TRUE(fs::exists(target / "elsewhere.partial"));
  log_.Clear();
  ASSERT_EQ(ImportSave(target, file, log_, kNoRanges), ImportResult::kImported) << Lines(log_);
  std::string problem;
  auto checked = CheckSaveText(ReadBytes(file), kNoRanges, &problem);
  ASSERT_TRUE(checked) << problem;
  // A paste replaces the stores of a storage that is open, where an import needs the folder
  // closed. Both must leave a whole backup.
  auto running = Storage::OpenFolder(target, log_);
  ASSERT_NE(running, nullptr);
  fs::path pasted;
  ASSERT_TRUE(ReplaceStores(*running, *checked, &pasted, &problem)) << problem;
  running.reset();
  int backups = 0;
  for (const auto& entry : fs::directory_iterator(target)) {
    const std::string name = entry.path().filename().string();
    if (name != "elsewhere.partial") {
      EXPECT_EQ(name.find(".partial"), std::string::npos) << name;
    }
    // The comparison adds 0 or 1. The limit of 100 bytes leaves out the 14-byte text planted
    // above, while a real SQLite file has a header of 100 bytes before any content.
    backups += name.starts_with("save.db.backup-") && fs::file_size(entry.path()) > 100;
  }
  EXPECT_EQ(backups, 2) << "the import's and the paste's, each whole";
}

TEST(Sha256Test, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  };
  // The lengths try the padding: no input at all, a few bytes, 56 bytes, and 1,000,000 bytes,
  // which are exactly 15,625 blocks of 64 and so need one more block for padding alone.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  // Prints the length and not the input, which may be a million letters.
  for (const auto& c : cases) EXPECT_EQ(Sha256Hex(c.input), c.digest) << c.input.size();
}

// The stamps rise along both lists and the files are written in that order, so the last entry is
// the newest by either measure. Kinds are counted apart: of four downloads and two imports,
// keeping three removes one file, where a joint count would remove three.
TEST(PruneBackups, KeepsTheNewestOfEachKindAndNothingElseIsTouched) {
  testing::TempDir dir("prune_backups");
  const std::vector<std::string> downloads = {
      "backup-20270101T000000Z.json", "backup-20270102T000000Z.json",
      "backup-20270103T000000Z.json", "backup-20270104T000000Z.json"};
  const std::vector<std::string> imports = {"save.db.backup-20261231T235959Z",
                                            "save.db.backup-20270105T101010Z"};
  // The save itself, its journal, the damaged copy moved aside and the player's own files.
  const std::vector<std::string> others = {
      "save.db",         "save.db-journal",  "save.db.corrupt-20270101T000000Z",
      "analytics.jsonl", "backup-notes.txt", "my-backup-20270101.json"};
  for (const auto& list : {downloads, imports, others})
    for (const std::string& name : list) std::ofstream(dir.path() / name) << name;
  // A folder whose name begins and ends like a download must survive, as pruning is for files.
  fs::create_directory(dir.path() / "backup-folder.json");

  PruneBackups(dir.path(), 3);
  EXPECT_FALSE(fs::exists(dir.path() / downloads[0]));
  for (std::size_t i = 1; i < downloads.size(); ++i)
    EXPECT_TRUE(fs::exists(dir.path() / downloads[i])) << downloads[i];
  // Two of a kind are fewer than three: both stay.
  for (const std::string& name : imports) EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
  for (const std::string& name : others) EXPECT_TRUE(fs::exists(dir.path() / name)) << name;
  EXPECT_TRUE(fs::is_directory(dir.path() / "backup-folder.json"));

  // Now each kind is cut down to its newest, which also removes the older import that was spared
  // above.
  PruneBackups(dir.path(), 1);
  EXPECT_TRUE(fs::exists(dir.path() / downloads[3]));
  EXPECT_FALSE(fs::exists(dir.path() / downloads[2]));
  EXPECT_TRUE(fs::exists(dir.path() / imports[1]));
  EXPECT_FALSE(fs::exists(dir.path() / imports[0]));
  // A folder that is not there is no error.
  PruneBackups(dir.path() / "missing", 1);
}

}  // namespace
}  // namespace brickfield
