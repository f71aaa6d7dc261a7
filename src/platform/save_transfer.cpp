#include "platform/save_transfer.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/database.h"
#include "platform/log.h"
#include "platform/saved_ranges.h"
#include "platform/stores.h"

namespace brickfield {

namespace {

using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr std::string_view kChecksumPrefix = "sha256:";
// An export of every store of the game is a few kilobytes; anything this large is some
// other file, and is not read into memory.
constexpr std::uintmax_t kMaxExportBytes = std::uintmax_t{64} << 20;
// document, saves, one entry, its array, an element
constexpr int kMaxDocumentDepth = 5;
// A double at or beyond this rounds to an infinite float.
constexpr double kFloatOverflow = 0x1.ffffffp127;

// ---- SHA-256 (FIPS 180-4) ---------------------------------------------------------------

class Sha256 {
 public:
  void Update(std::string_view bytes) {
    for (char c : bytes) {
      block_[used_++] = static_cast<std::uint8_t>(c);
      if (used_ == block_.size()) {
        Compress();
        used_ = 0;
      }
    }
    length_ += bytes.size();
  }

  std::string HexDigest() {
    const std::uint64_t bits = length_ * 8;
    block_[used_++] = 0x80;
    if (used_ > 56) {
      while (used_ < 64) block_[used_++] = 0;
      Compress();
      used_ = 0;
    }
    while (used_ < 56) block_[used_++] = 0;
    for (int n = 7; n >= 0; --n) block_[used_++] = static_cast<std::uint8_t>(bits >> (n * 8));
    Compress();
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (std::uint32_t word : state_)
      for (int n = 28; n >= 0; n -= 4) out += kHex[(word >> n) & 0xF];
    return out;
  }

 private:
  static std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

  void Compress() {
    static constexpr std::uint32_t kK[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
        0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
        0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
        0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
        0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
        0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
        0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
        0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
        0xc67178f2};
    std::uint32_t w[64];
    for (int t = 0; t < 16; ++t)
      w[t] = std::uint32_t{block_[t * 4]} << 24 | std::uint32_t{block_[t * 4 + 1]} << 16 |
             std::uint32_t{block_[t * 4 + 2]} << 8 | std::uint32_t{block_[t * 4 + 3]};
    for (int t = 16; t < 64; ++t) {
      std::uint32_t s0 = Rotr(w[t - 15], 7) ^ Rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      std::uint32_t s1 = Rotr(w[t - 2], 17) ^ Rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    auto [a, b, c, d, e, f, g, h] = state_;
    for (int t = 0; t < 64; ++t) {
      std::uint32_t t1 =
          h + (Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25)) + ((e & f) ^ (~e & g)) + kK[t] + w[t];
      std::uint32_t t2 = (Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    const std::uint32_t add[8] = {a, b, c, d, e, f, g, h};
    for (int n = 0; n < 8; ++n) state_[n] += add[n];
  }

  std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<std::uint8_t, 64> block_{};
  std::size_t used_ = 0;
  std::uint64_t length_ = 0;
};

// ---- values -----------------------------------------------------------------------------

// Quoted and escaped, so a key with a line break still gives one error line.
std::string Quote(std::string_view text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The float's shortest decimal form, as a double: 0.1f exports as 0.1, not as the widened
// 0.10000000149011612, and reads back as the same float.
double ShortestForm(float f) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  double d = 0;
  std::from_chars(buf, end, d);
  return d;
}

std::optional<float> SpecialFloat(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  const auto& s = v.get_ref<const std::string&>();
  if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();
  if (s == "Infinity") return std::numeric_limits<float>::infinity();
  if (s == "-Infinity") return -std::numeric_limits<float>::infinity();
  return std::nullopt;
}

// JSON has no NaN or infinity: they travel as the strings the JSON rows already use.
Json FloatToJson(float f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
  return ShortestForm(f);
}

float ToFloat(double d) {
  if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
  if (std::fabs(d) >= kFloatOverflow)
    return std::copysign(std::numeric_limits<float>::infinity(), d);
  return static_cast<float>(d);
}

// Every saved float of the game is a float, whatever the row's format widened it to.
Json ExportScalar(const Json& v) {
  if (v.is_number_float()) return FloatToJson(ToFloat(v.get<double>()));
  return v;
}

Json ExportValue(const Json& v) {
  if (!v.is_array()) return ExportScalar(v);
  Json out = Json::array();
  for (const auto& e : v) out.push_back(ExportScalar(e));
  return out;
}

// Only such a value is walked: a file may hold values nested too deeply to recurse into.
bool IsFlat(const Json& v) {
  if (!v.is_structured()) return true;
  if (!v.is_array()) return false;
  for (const auto& e : v)
    if (e.is_structured()) return false;
  return true;
}

// The values the game writes: a number, true or false, a non-finite float, or a flat array
// of numbers and booleans.
bool CheckSaveValue(const Json& v, std::string* problem) {
  auto number = [](const Json& e) {
    return e.is_number_integer() ||
           (e.is_number_float() && std::fabs(e.get<double>()) < kFloatOverflow);
  };
  auto outOfRange = [&number](const Json& e) { return e.is_number_float() && !number(e); };
  if (number(v) || v.is_boolean() || SpecialFloat(v)) return true;
  if (v.is_array()) {
    for (const auto& e : v)
      if (!number(e) && !e.is_boolean()) {
        *problem = outOfRange(e) ? "array holds a number out of the range of a float"
                                 : "array holds " + std::string(e.type_name()) +
                                       ", not only numbers and booleans";
        return false;
      }
    return true;
  }
  if (outOfRange(v)) {
    *problem = "number out of the range of a float";
    return false;
  }
  *problem = std::string("unsupported value (") + v.type_name() + ")";
  return false;
}

// The value the store keeps for an imported one: specials back to floats, floats rounded to
// float, so each row is written as the game would have written it.
Json ImportScalar(const Json& v) {
  if (auto f = SpecialFloat(v)) return static_cast<double>(*f);
  if (v.is_number_float()) return static_cast<double>(ToFloat(v.get<double>()));
  return v;
}

Json ImportValue(const Json& v) {
  if (!v.is_array()) return ImportScalar(v);
  Json out = Json::array();
  for (const auto& e : v) out.push_back(ImportScalar(e));
  return out;
}

bool DepthAtMost(const Json& v, int depth) {
  if (!v.is_structured()) return true;
  if (depth <= 0) return false;
  for (const auto& e : v)
    if (!DepthAtMost(e, depth - 1)) return false;
  return true;
}

std::vector<std::string> KeysInFile(sqlite3* db, const char* sql, std::string* error) {
  std::vector<std::string> keys;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    rc = SQLITE_OK;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    keys.emplace_back(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)));
  }
  if (rc != SQLITE_DONE) *error = sqlite3_errmsg(db);
  sqlite3_finalize(stmt);
  return keys;
}

struct Body {
  Json prefs = Json::object();
  Json saves = Json::object();
  int leftOut = 0;
  std::string firstLeftOut;
};

// The committed stores as the document's "prefs" and "saves". The key lists come from the
// file, the values from the store's memory, so every entry is what the game reads.
std::optional<Body> ReadStores(Database& db, std::string* error) {
  Body body;
  auto prefKeys = KeysInFile(db.handle(), "SELECT key FROM prefs", error);
  if (!error->empty()) return std::nullopt;
  auto saveIds = KeysInFile(db.handle(), "SELECT id FROM saves", error);
  if (!error->empty()) return std::nullopt;
  for (const auto& key : prefKeys) {
    const auto* p = db.FindPref(key);
    if (!p) continue;  // a row of no known kind, which the game does not read either
    body.prefs[key] = p->kind == Database::PrefKind::Int ? Json{{"int", p->i}}
                                                         : Json{{"float", FloatToJson(p->f)}};
  }
  for (const auto& id : saveIds) {
    const auto* s = db.FindSave(id);
    if (!s) continue;  // unreadable rows were reported when the store opened
    std::string problem;
    Json value = IsFlat(s->value) ? ExportValue(s->value) : Json();
    if (!CheckSaveValue(value, &problem)) {
      if (body.leftOut++ == 0) body.firstLeftOut = id;
      continue;
    }
    body.saves[id] = {{"format", s->format == Database::Format::Cbor ? "cbor" : "json"},
                      {"value", std::move(value)}};
  }
  return body;
}

std::string IsoUtcNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

std::string FileStamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Over the compact dump with sorted keys of every field but the checksum: nlohmann's objects
// keep their keys sorted, and a number dumps to the text it was parsed from.
std::string Checksum(const Json& document) {
  Json covered = document;
  covered.erase("checksum");
  return std::string(kChecksumPrefix) +
         Sha256Hex(covered.dump(-1, ' ', false, Json::error_handler_t::strict));
}

fs::path WithSuffix(const fs::path& file, std::string_view suffix) {
  fs::path out = file;
  out += std::string(suffix);
  return out;
}

std::string Errno() { return std::strerror(errno); }

bool SyncPath(const fs::path& path, bool directory, std::string* error) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (directory ? O_DIRECTORY : 0));
  if (fd < 0 || ::fsync(fd) != 0) {
    *error = "cannot sync " + path.string() + ": " + Errno();
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  return true;
}

fs::path ParentOf(const fs::path& file) {
  fs::path parent = file.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

constexpr std::string_view kTempInfix = ".export-";

// Removes the temporary files an export to `file` left when it was killed.
void RemoveStaleTemps(const fs::path& file) {
  const std::string prefix = file.filename().string() + std::string(kTempInfix);
  std::error_code ec;
  for (fs::directory_iterator it(ParentOf(file), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
        it->symlink_status(ec).type() == fs::file_type::regular) {
      std::error_code ignored;
      fs::remove(it->path(), ignored);
    }
  }
}

// Written beside the target and renamed over it, so an older export survives a failed one.
bool WriteAtomically(const fs::path& file, std::string_view text, std::string* error) {
  RemoveStaleTemps(file);
  std::string pattern = file.string() + std::string(kTempInfix) + "XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    *error = Errno();
    return false;
  }
  const fs::path temp = pattern;
  auto fail = [&](std::string why) {
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    fs::remove(temp, ec);
    *error = std::move(why);
    return false;
  };
  ::fchmod(fd, 0644);
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(Errno());
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return fail(Errno());
  int rc = ::close(fd);
  fd = -1;
  if (rc != 0) return fail(Errno());
  if (::rename(temp.c_str(), file.c_str()) != 0) return fail(Errno());
  std::string ignored;
  SyncPath(ParentOf(file), true, &ignored);
  return true;
}

bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  fs::path ca = fs::weakly_canonical(a, ec);
  if (ec) return false;
  fs::path cb = fs::weakly_canonical(b, ec);
  return !ec && ca == cb;
}

// ---- import -----------------------------------------------------------------------------

struct PrefEntry {
  std::string key;
  bool isInt = true;
  int i = 0;
  float f = 0;
};
struct SaveEntry {
  std::string id;
  bool cbor = false;
  Json value;
};
struct Plan {
  std::vector<PrefEntry> prefs;
  std::vector<SaveEntry> saves;
};

bool CheckPref(const std::string& key, const Json& entry, PrefEntry* out, std::string* problem) {
  out->key = key;
  auto bad = [&](const std::string& what) {
    *problem = "preference " + Quote(key) + ": " + what;
    return false;
  };
  if (!entry.is_object() || entry.size() != 1)
    return bad("expected {\"int\": n} or {\"float\": x}");
  const std::string& kind = entry.begin().key();
  const Json& v = entry.begin().value();
  if (kind == "int") {
    if (!v.is_number_integer()) return bad("\"int\" is not an integer");
    bool fits = v.is_number_unsigned()
                    ? v.get<std::uint64_t>() <= std::numeric_limits<int>::max()
                    : v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                          v.get<std::int64_t>() <= std::numeric_limits<int>::max();
    if (!fits) return bad("\"int\" is out of the range of an int");
    out->isInt = true;
    out->i = static_cast<int>(v.get<std::int64_t>());
    return true;
  }
  if (kind == "float") {
    out->isInt = false;
    if (auto f = SpecialFloat(v)) {
      out->f = *f;
      return true;
    }
    if (!v.is_number()) return bad("\"float\" is not a number");
    double d = v.get<double>();
    if (std::fabs(d) >= kFloatOverflow) return bad("\"float\" is out of the range of a float");
    out->f = static_cast<float>(d);
    return true;
  }
  return bad("unknown kind " + Quote(kind) + " (expected \"int\" or \"float\")");
}

bool CheckSave(const std::string& id, const Json& entry, SaveEntry* out, std::string* problem) {
  out->id = id;
  auto bad = [&](const std::string& what) {
    *problem = "saved value " + Quote(id) + ": " + what;
    return false;
  };
  if (!entry.is_object() || entry.size() != 2 || !entry.contains("format") ||
      !entry.contains("value"))
    return bad("expected {\"format\": \"json\" or \"cbor\", \"value\": ...}");
  const Json& format = entry["format"];
  if (format != "json" && format != "cbor") return bad("format is not \"json\" or \"cbor\"");
  std::string why;
  if (!CheckSaveValue(entry["value"], &why)) return bad(why);
  out->cbor = format == "cbor";
  out->value = ImportValue(entry["value"]);
  return true;
}

// Everything about the file that can be checked without touching the data folder.
bool CheckDocument(const Json& doc, const SavedRanges& ranges, Plan* plan, std::string* problem) {
  if (!doc.is_object() || !doc.contains("format") || doc["format"] != kSaveExportFormat) {
    *problem =
        "not a brickfield save export (no \"format\": \"" + std::string(kSaveExportFormat) + "\")";
    return false;
  }
  const Json* version = doc.contains("version") ? &doc["version"] : nullptr;
  if (!version || *version != kSaveExportVersion) {
    // Only a number is shown: any other value may be nested too deeply to print.
    *problem = "export version " + (version && version->is_number() ? version->dump() : "unknown") +
               " is not supported (this game reads version " + std::to_string(kSaveExportVersion) +
               ")";
    return false;
  }
  for (const auto& [key, value] : doc.items())
    if (key != "format" && key != "version" && key != "exported" && key != "prefs" &&
        key != "saves" && key != "checksum") {
      *problem = "unknown field " + Quote(key);
      return false;
    }
  if (!DepthAtMost(doc, kMaxDocumentDepth)) {
    *problem = "values are nested deeper than an export nests them";
    return false;
  }
  if (!doc.contains("checksum") || !doc["checksum"].is_string()) {
    *problem = "no checksum";
    return false;
  }
  if (doc["checksum"] != Checksum(doc)) {
    *problem = "the checksum does not match: the file is damaged or was edited";
    return false;
  }
  if (!doc.contains("exported") || !doc["exported"].is_string()) {
    *problem = "\"exported\" is not a time";
    return false;
  }
  for (const char* store : {"prefs", "saves"})
    if (!doc.contains(store) || !doc[store].is_object()) {
      *problem = "\"" + std::string(store) + "\" is not an object";
      return false;
    }
  // A value the game would have to clamp is refused whole: an import changes nothing or
  // brings exactly what the file holds.
  auto inRange = [problem](std::string_view what, std::string_view key, const SavedRange* range,
                           const Json& value) {
    std::string why;
    Json fixed;
    if (!range || CheckSavedValue(key, *range, value, &why, &fixed) == RangeOutcome::kValid)
      return true;
    *problem = std::string(what) + " " + why;
    return false;
  };
  for (const auto& [key, entry] : doc["prefs"].items()) {
    PrefEntry pref;
    if (!CheckPref(key, entry, &pref, problem)) return false;
    if (!inRange("preference", key, ranges.FindPref(key),
                 pref.isInt ? Json(pref.i) : Json(static_cast<double>(pref.f))))
      return false;
    plan->prefs.push_back(std::move(pref));
  }
  for (const auto& [id, entry] : doc["saves"].items()) {
    SaveEntry save;
    if (!CheckSave(id, entry, &save, problem)) return false;
    if (!inRange("saved value", id, ranges.FindSave(id), save.value)) return false;
    plan->saves.push_back(std::move(save));
  }
  return true;
}

// What an export of the imported store must show: the plan, read as the store will hold it.
Body Expected(const Plan& plan) {
  Body body;
  for (const auto& p : plan.prefs)
    body.prefs[p.key] = p.isInt ? Json{{"int", p.i}} : Json{{"float", FloatToJson(p.f)}};
  for (const auto& s : plan.saves)
    body.saves[s.id] = {{"format", s.cbor ? "cbor" : "json"}, {"value", ExportValue(s.value)}};
  return body;
}

bool ReadWholeFile(const fs::path& file, std::string* text, std::string* problem) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  if (ec) {
    *problem = ec.message();
    return false;
  }
  if (size > kMaxExportBytes) {
    *problem = "larger than any save export (" + std::to_string(size) + " bytes)";
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *problem = "cannot be read";
    return false;
  }
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *problem = "cannot be read";
    return false;
  }
  return true;
}

// The folder lock the stores take, held for the whole import.
class FolderLock {
 public:
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Take(const fs::path& dir, std::string* problem) {
    const fs::path file = dir / "save.db.lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) {
      *problem = "cannot create " + file.string() + ": " + Errno();
      return false;
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      *problem = errno == EWOULDBLOCK ? "the game is running on this folder (" + file.string() +
                                            " is locked); close it and import again"
                                      : "cannot lock " + file.string() + ": " + Errno();
      return false;
    }
    return true;
  }

 private:
  int fd_ = -1;
};

// Writes the plan into stagingDir/save.db through the stores themselves, so each row is
// encoded exactly as the game encodes it, then reopens it and compares.
bool BuildStaged(const fs::path& stagingDir, const Plan& plan, std::string* problem) {
  std::error_code ec;
  fs::remove_all(stagingDir, ec);  // left by an import that was interrupted
  if (ec) {
    *problem = "cannot clear " + stagingDir.string() + ": " + ec.message();
    return false;
  }
  Log quiet;
  quiet.SetCapture(true);
  auto firstError = [&quiet] {
    for (const auto& line : quiet.lines())
      if (line.level == Log::Level::Error) return line.text;
    return std::string("unknown error");
  };
  {
    auto storage = Storage::OpenFolder(stagingDir, quiet);
    if (!storage) {
      *problem = firstError();
      return false;
    }
    for (const auto& p : plan.prefs)
      if (p.isInt)
        storage->prefs().SetInt(p.key, p.i);
      else
        storage->prefs().SetFloat(p.key, p.f);
    Database& db = storage->database();
    for (const auto& s : plan.saves) {
      db.SetBinaryFormat(s.cbor);
      db.SetSave(s.id, s.value);
    }
    if (!db.Commit()) {
      *problem = firstError();
      return false;
    }
  }
  if (quiet.ErrorCount() > 0) {
    *problem = firstError();
    return false;
  }
  if (fs::exists(WithSuffix(stagingDir / "save.db", "-wal"), ec)) {
    *problem = "the new database could not be checkpointed";
    return false;
  }
  auto storage = Storage::OpenFolder(stagingDir, quiet);
  std::string error;
  std::optional<Body> read;
  if (storage) read = ReadStores(storage->database(), &error);
  Body expected = Expected(plan);
  if (!read || quiet.ErrorCount() > 0 || read->prefs != expected.prefs ||
      read->saves != expected.saves) {
    *problem = "the new database did not read back as written" +
               (quiet.ErrorCount() > 0 ? " (" + firstError() + ")" : std::string());
    return false;
  }
  storage.reset();
  return SyncPath(stagingDir / "save.db", false, problem);
}

// Folds a WAL left by a crash into save.db when the file is sound, so the backup is one
// self-contained file. A damaged file is left exactly as it is.
void Checkpoint(const fs::path& file) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return;
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_stmt* check = nullptr;
  bool sound =
      sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK &&
      sqlite3_step(check) == SQLITE_ROW &&
      std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(check, 0))) == "ok";
  sqlite3_finalize(check);
  if (sound && sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                         nullptr) == SQLITE_OK)
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  sqlite3_close(db);
}

constexpr std::string_view kCompanions[] = {"-wal", "-shm"};

// Copies save.db and whatever companions remain; returns the backup's path.
std::optional<fs::path> BackUp(const fs::path& file, std::string* problem) {
  const std::string stamp = FileStamp();
  fs::path target;
  std::error_code ec;
  for (int n = 1;; ++n) {
    std::string name = ".backup-" + stamp;
    if (n > 1) name.append("-").append(std::to_string(n));
    target = WithSuffix(file, name);
    if (!fs::exists(target, ec) && !fs::exists(WithSuffix(target, "-wal"), ec) &&
        !fs::exists(WithSuffix(target, "-shm"), ec))
      break;
  }
  std::vector<fs::path> made;
  auto fail = [&](const std::string& why) {
    for (const auto& p : made) fs::remove(p, ec);
    *problem = "cannot back up " + file.string() + ": " + why;
    return std::nullopt;
  };
  std::vector<std::pair<fs::path, fs::path>> copies = {{file, target}};
  for (std::string_view companion : kCompanions)
    if (fs::exists(WithSuffix(file, companion), ec))
      copies.emplace_back(WithSuffix(file, companion), WithSuffix(target, companion));
  for (const auto& [from, to] : copies) {
    fs::copy_file(from, to, fs::copy_options::none, ec);
    if (ec) return fail(ec.message());
    made.push_back(to);
    std::string why;
    if (!SyncPath(to, false, &why)) return fail(why);
  }
  return target;
}

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  Sha256 sha;
  sha.Update(bytes);
  return sha.HexDigest();
}

bool ExportSave(Storage& storage, const fs::path& file, Log& log) {
  auto fail = [&](const std::string& why) {
    log.Error("cannot export the save to " + file.string() + ": " + why);
    return false;
  };
  Database& db = storage.database();
  if (db.file() != ":memory:") {
    for (std::string_view suffix : {"", "-wal", "-shm", ".lock"})
      if (SameFile(file, WithSuffix(db.file(), suffix)))
        return fail("that is one of the game's own database files");
  }
  if (!db.Commit()) return fail("the latest changes could not be committed first");
  std::string error;
  auto body = ReadStores(db, &error);
  if (!body) return fail(error);

  Json document = {{"format", kSaveExportFormat},
                   {"version", kSaveExportVersion},
                   {"exported", IsoUtcNow()},
                   {"prefs", body->prefs},
                   {"saves", body->saves}};
  std::string checksum;
  try {
    checksum = Checksum(document);
  } catch (const Json::type_error&) {
    return fail("a key is not valid UTF-8 text");
  }
  // Readable order for a person; the checksum does not depend on it.
  nlohmann::ordered_json out;
  for (const char* key : {"format", "version", "exported", "prefs", "saves"})
    out[key] = nlohmann::ordered_json(document[key]);
  out["checksum"] = checksum;
  if (!WriteAtomically(file, out.dump(2) + "\n", &error)) return fail(error);

  std::string line = "exported " + std::to_string(body->prefs.size()) + " preferences and " +
                     std::to_string(body->saves.size()) + " saved values to " + file.string();
  if (body->leftOut > 0)
    line += "; left out " + std::to_string(body->leftOut) +
            " entries the game cannot read (first: " + Quote(body->firstLeftOut) + ")";
  log.Info(line);
  return true;
}

ImportResult ImportSave(const fs::path& dataDir, const fs::path& file, Log& log,
                        const SavedRanges& ranges) {
  auto refuse = [&](const std::string& why) {
    log.Error("cannot import " + file.string() + ": " + why + "; nothing was changed");
    return ImportResult::kFileRefused;
  };
  auto unusable = [&](const std::string& why) {
    log.Error("cannot import " + file.string() + " into " + dataDir.string() + ": " + why +
              "; nothing was changed");
    return ImportResult::kFolderUnusable;
  };

  std::string text, problem;
  if (!ReadWholeFile(file, &text, &problem)) return refuse(problem);
  Json doc;
  try {
    doc = Json::parse(text);
  } catch (const Json::parse_error& e) {
    return refuse("not a JSON document (error at byte " + std::to_string(e.byte) + ")");
  } catch (const Json::exception& e) {
    return refuse(std::string("not a JSON document (") + e.what() + ")");
  }
  Plan plan;
  if (!CheckDocument(doc, ranges, &plan, &problem)) return refuse(problem);

  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec) return unusable(ec.message());
  FolderLock lock;
  if (!lock.Take(dataDir, &problem)) return unusable(problem);

  const fs::path live = dataDir / "save.db";
  const fs::path staging = dataDir / "save.db.importing";
  auto dropStaging = [&] { fs::remove_all(staging, ec); };
  if (!BuildStaged(staging, plan, &problem)) {
    dropStaging();
    return unusable("cannot write the new database: " + problem);
  }

  std::optional<fs::path> backup;
  if (fs::exists(live, ec)) {
    Checkpoint(live);
    backup = BackUp(live, &problem);
    if (!backup) {
      dropStaging();
      return unusable(problem);
    }
  }
  // A WAL left beside the new file would be replayed into it.
  for (std::string_view companion : kCompanions) {
    fs::remove(WithSuffix(live, companion), ec);
    if (ec) {
      dropStaging();
      return unusable("cannot remove " + WithSuffix(live, companion).string() + ": " +
                      ec.message() +
                      (backup ? "; the previous save is kept as " + backup->string() : ""));
    }
  }
  fs::rename(staging / "save.db", live, ec);
  if (ec) {
    dropStaging();
    return unusable("cannot replace " + live.string() + ": " + ec.message() +
                    (backup ? "; the previous save is kept as " + backup->string() : ""));
  }
  SyncPath(dataDir, true, &problem);
  dropStaging();
  log.Info("imported " + std::to_string(plan.prefs.size()) + " preferences and " +
           std::to_string(plan.saves.size()) + " saved values from " + file.string() + " into " +
           live.string() +
           (backup ? "; the previous save is kept as " + backup->string()
                   : "; there was no previous save"));
  return ImportResult::kImported;
}

int RunExportSave(const fs::path& dataDir, const fs::path& file, Log& log) {
  if (std::string problem; !CheckOutputFile(file, dataDir, &problem)) {
    log.Error("cannot export the save to " + file.string() + ": " + problem);
    return 2;
  }
  std::error_code ec;
  if (!fs::exists(dataDir / "save.db", ec)) {
    log.Error("cannot export the save to " + file.string() + ": there is no save in " +
              dataDir.string());
    return 1;
  }
  auto storage = Storage::OpenFolder(dataDir, log);
  if (!storage) return 2;
  return ExportSave(*storage, file, log) ? 0 : 1;
}

int RunImportSave(const fs::path& dataDir, const fs::path& file, Log& log,
                  const SavedRanges& ranges) {
  switch (ImportSave(dataDir, file, log, ranges)) {
    case ImportResult::kImported:
      return 0;
    case ImportResult::kFileRefused:
      return 1;
    case ImportResult::kFolderUnusable:
      break;
  }
  return 2;
}

}  // namespace brickfield
