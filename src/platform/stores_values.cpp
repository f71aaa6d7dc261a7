/*
 * Turns stored JSON and CBOR values into the ints, floats and bools the game reads, and keeps both
 * key-value tables in memory behind thin store classes. A write goes from PrefStore or SaveStore
 * to Database, which drops it if nothing changed, else updates the row, puts it on a dirty list
 * once and notes in MarkPending that a commit is due. Deletion only unsets a row's present flag,
 * so lookups miss it while the dirty list can still point at it. CheckRanges repairs loaded values
 * through the same setters, so its corrections are committed like ordinary writes.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>

#include "platform/database.h"
#include "platform/log.h"
#include "platform/saved_ranges.h"
#include "platform/stores.h"
#include "platform/stores_internal.h"

namespace brickfield {

using namespace stores_internal;

namespace {

// The three strings are the spellings ToJsonText gives to floats that JSON has no number for, so
// such a value survives a round trip. Other strings, null, arrays and objects read as 0.
float ToFloat(const Json& v) {
  if (v.is_number()) return static_cast<float>(v.get<double>());
  if (v.is_boolean()) return v.get<bool>() ? 1.0f : 0.0f;
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "NaN") return std::numeric_limits<float>::quiet_NaN();
    if (s == "Infinity") return std::numeric_limits<float>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<float>::infinity();
  }
  return 0.0f;
}

// Cuts toward zero, so -2.7 gives -2 and 1e12 gives 2147483647. NaN has to be caught first: it
// fails both limit comparisons and would reach the cast, which is undefined for it. The limits are
// compared as doubles, which hold every int exactly.
int ClampToInt(double d) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  if (d <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  if (d >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  return static_cast<int>(d);
}

int ToInt(const Json& v) {
  // is_number_integer is also true for unsigned numbers, hence the second test. Read as int64,
  // 18446744073709551615 would become -1 instead of clamping to the largest int.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    auto n = v.get<std::int64_t>();
    return static_cast<int>(std::clamp<std::int64_t>(n, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
  }
  if (v.is_number_unsigned())
    return static_cast<int>(
        std::min<std::uint64_t>(v.get<std::uint64_t>(), std::numeric_limits<int>::max()));
  if (v.is_number_float()) return ClampToInt(v.get<double>());
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  return 0;
}

// A number is true unless it equals zero, so 0.5 and NaN count as true. Strings, null and
// containers are false, whatever they hold.
bool ToBool(const Json& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  return false;
}

// nlohmann's CBOR reader recurses once per nesting level, so a payload of a few hundred
// thousand nested arrays would overflow the stack. The game writes no array within another.
constexpr std::size_t kMaxCborDepth = 64;

// Walks the item structure without recursion and says whether it opens more than
// kMaxCborDepth containers at once. A malformed payload stops the walk; the reader rejects it.
bool CborNestsTooDeep(std::string_view bytes) {
  // Marks a container of indefinite length, which ends at a break byte and not after a count. Such
  // an entry is never counted down.
  constexpr std::uint64_t kUntilBreak = std::numeric_limits<std::uint64_t>::max();
  std::vector<std::uint64_t> open;  // items each open container still expects
  // Finishing an item can finish the containers around it. For [[1]], bytes 81 81 01, the stack is
  // {1, 1}; the 1 brings the inner count to 0 and pops it, which completes the outer one's only
  // item and pops that too.
  auto completeItem = [&] {
    while (!open.empty() && open.back() != kUntilBreak && --open.back() == 0) open.pop_back();
  };
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const auto initial = static_cast<std::uint8_t>(bytes[pos++]);
    const unsigned major = initial >> 5;
    const unsigned info = initial & 31u;
    // The break byte would otherwise decode as major 7 with info 31. It may only close an
    // innermost container of indefinite length, and the container it closes then counts as one
    // item of its own parent.
    if (initial == 0xFF) {
      if (open.empty() || open.back() != kUntilBreak) return false;
      open.pop_back();
      completeItem();
      continue;
    }
    // Below 24 the low five bits are the argument itself; 24 to 27 say that 1, 2, 4 or 8
    // big-endian bytes follow. For 99 01 00, major is 4, info is 25, two bytes are read and the
    // argument is 256.
    std::uint64_t argument = info;
    if (info >= 24 && info <= 27) {
      const std::size_t size = std::size_t{1} << (info - 24);
      if (bytes.size() - pos < size) return false;
      argument = 0;
      for (std::size_t n = 0; n < size; ++n)
        argument = (argument << 8) | static_cast<std::uint8_t>(bytes[pos++]);
    } else if (info >= 28 && info < 31) {
      return false;
    }
    const bool untilBreak = info == 31;
    std::uint64_t items = 0;  // items of the container this byte opens
    switch (major) {
      case 2:
      case 3:
        // A string of indefinite length opens like a container, with its chunks as items. One of
        // known length is skipped whole, after comparing the length with the bytes left; adding it
        // to pos first could overflow.
        if (untilBreak) {
          items = kUntilBreak;
        } else if (bytes.size() - pos < argument) {
          return false;
        } else {
          pos += static_cast<std::size_t>(argument);
        }
        break;
      case 4:
        items = untilBreak ? kUntilBreak : argument;
        break;
      case 5:
        // Each map entry is a key and a value, so a map of 3 expects 6 items. A count too large to
        // double is treated as open-ended, which keeps the product from wrapping to a small
        // number.
        items = untilBreak || argument > kUntilBreak / 2 - 1 ? kUntilBreak : argument * 2;
        break;
      case 6:
        // A tag applies to the single item after it, so it takes up a level until that item is
        // complete.
        items = 1;
        break;
      default:
        if (untilBreak) return false;
        break;
    }
    // Scalars and skipped strings end here, and so do empty arrays and maps, which would otherwise
    // wait on the stack for items that never come.
    if (items == 0) {
      completeItem();
      continue;
    }
    // Tested before the push, so 64 open containers pass and the 65th is refused.
    if (open.size() >= kMaxCborDepth) return true;
    open.push_back(items);
  }
  return false;
}

// A number as the file holds it: 1e12 as 1000000000000, not as the 2147483647 it reads as.
std::string StoredNumber(double d) {
  // Below 1e15 a double holds whole numbers exactly and the cast cannot overflow. NaN fails the
  // first comparison and infinity the second, so neither reaches the cast.
  if (d == std::trunc(d) && std::fabs(d) < 1e15)
    return std::to_string(static_cast<std::int64_t>(d));
  return Json(d).dump();
}

}  // namespace

// Floats are narrowed first and written with the fewest digits that read back as the same float:
// 0.1f becomes 0.1, where its double would print as 0.10000000149011612. A whole value such as 3
// becomes 3.0, so it stays a float when parsed.
std::string stores_internal::ToJsonText(const Json& v) {
  if (v.is_number_float()) {
    float f = static_cast<float>(v.get<double>());
    if (std::isnan(f)) return "\"NaN\"";
    if (std::isinf(f)) return f > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    std::string text(buf, end);
    // Without a point "-0" would read back as the integer 0 and lose its sign.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
  }
  // The replace handler substitutes invalid UTF-8 in strings; the default one would throw.
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Writes *out only on success and *error only on failure, so a caller's earlier value survives a
// rejected payload. Both parsers are told not to throw and return a discarded value instead.
bool DecodeSaveValue(std::string_view format, std::string_view payload, Json* out,
                     std::string* error) {
  Json value;
  try {
    if (format == kJsonFormat) {
      value = Json::parse(payload, nullptr, false);
      if (value.is_discarded()) {
        *error = "not valid JSON text";
        return false;
      }
    } else if (format == kCborFormat) {
      // Has to come before from_cbor, whose recursion is what the depth limit guards against.
      if (CborNestsTooDeep(payload)) {
        *error = "CBOR value nested deeper than " + std::to_string(kMaxCborDepth) + " levels";
        return false;
      }
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(payload.data());
      // The first flag makes the reader demand that the payload ends with the value, so trailing
      // bytes are an error; the second turns its exceptions off.
      value = Json::from_cbor(bytes, bytes + payload.size(), true, false);
      if (value.is_discarded()) {
        *error = "not a valid CBOR value";
        return false;
      }
    } else {
      *error =
          "unknown format " + Json(format).dump(-1, ' ', false, Json::error_handler_t::replace);
      return false;
    }
  } catch (const Json::exception& e) {
    // The reader throws rather than reports for a few inputs, such as an array that
    // declares more entries than memory could hold.
    *error = std::string(format) + " payload rejected: " + e.what();
    return false;
  }
  *out = std::move(value);
  return true;
}

// ---- values ---------------------------------------------------------------------------

const Database::Pref* Database::FindPref(std::string_view key) const {
  // A row that was deleted is still in the map with present unset, and must look the same to
  // callers as one that never existed.
  auto it = prefs_.find(key);
  return it != prefs_.end() && it->second.present ? &it->second : nullptr;
}

void Database::SetPref(std::string_view key, PrefKind kind, int i, float f) {
  auto it = prefs_.find(key);
  if (it == prefs_.end())
    it = prefs_.emplace(std::string(key), Pref{.passive = passivePrefs_.contains(key)}).first;
  Pref& p = it->second;
  // The game rewrites unchanged values every frame; they need no commit. The bits are
  // compared: a NaN written again is unchanged, and -0 after 0 is a change.
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  if (p.present && p.kind == kind && p.i == i && std::memcmp(&p.f, &f, sizeof f) == 0) return;
  p.kind = kind;
  p.i = i;
  p.f = f;
  p.present = true;
  // The dirty flag keeps a row from being listed twice, however often it changes. The list holds
  // pointers to map entries, so an entry must not be erased while it is listed.
  if (!p.dirty) {
    p.dirty = true;
    dirtyPrefs_.push_back(&*it);
  }
  MarkPending(p.passive);
}

// Keeps the row and marks it dirty, so that the deletion is itself a pending change. Deleting a
// missing or already deleted key does nothing and starts no commit.
void Database::DeletePref(std::string_view key) {
  auto it = prefs_.find(key);
  if (it == prefs_.end() || !it->second.present) return;
  it->second.present = false;
  if (!it->second.dirty) {
    it->second.dirty = true;
    dirtyPrefs_.push_back(&*it);
  }
  MarkPending(it->second.passive);
}

// Records one flag for the whole table instead of listing each row as dirty. A key set afterwards
// fails SetPref's present test, so it is listed and written again even if its value is the same as
// before. The clear counts as urgent, even if the keys are passive.
void Database::DeleteAllPrefs() {
  for (auto& [key, p] : prefs_) p.present = false;
  clearPrefs_ = true;
  MarkPending(false);
}

const Database::Save* Database::FindSave(std::string_view id) const {
  auto it = saves_.find(id);
  return it != saves_.end() && it->second.present ? &it->second : nullptr;
}

void Database::SetSave(std::string_view id, Json value) {
  auto it = saves_.find(id);
  if (it == saves_.end())
    it = saves_.emplace(std::string(id), Save{.passive = passiveSaves_.contains(id)}).first;
  Save& s = it->second;
  Format format = binary_ ? Format::Cbor : Format::Json;
  // The format is part of the comparison, so saving an equal value after the binary setting has
  // changed still rewrites the row in the new format.
  if (s.present && s.format == format && s.value == value) return;
  s.format = format;
  s.value = std::move(value);
  s.present = true;
  if (!s.dirty) {
    s.dirty = true;
    dirtySaves_.push_back(&*it);
  }
  MarkPending(s.passive);
}

// Works as DeletePref does: the row stays, marked absent and dirty, and a missing id is ignored.
void Database::DeleteSave(std::string_view id) {
  auto it = saves_.find(id);
  if (it == saves_.end() || !it->second.present) return;
  it->second.present = false;
  if (!it->second.dirty) {
    it->second.dirty = true;
    dirtySaves_.push_back(&*it);
  }
  MarkPending(it->second.passive);
}

void Database::CheckRanges(const SavedRanges& ranges) {
  // Named once, by the first check: a value read back later is the one the game fixed.
  const Map<double> storedAs = std::move(storedAs_);
  // A moved-from map may still hold entries, so it is cleared to make sure that a second call
  // starts with none.
  storedAs_.clear();
  // Handles numbers that did not fit their type and have no range of their own. Those with a range
  // are left to the loop further down, which takes the stored number as its input.
  for (const auto& [key, stored] : storedAs) {
    auto it = prefs_.find(key);
    if (ranges.FindPref(key) || it == prefs_.end() || !it->second.present) continue;
    Pref& p = it->second;
    log_.Error("stores in " + file_.string() + ": " +
               Json(key).dump(-1, ' ', false, Json::error_handler_t::replace) + " = " +
               StoredNumber(stored) + " does not fit its " +
               (p.kind == PrefKind::Int ? "int" : "float") + "; using " +
               (p.kind == PrefKind::Int ? std::to_string(p.i)
                                        : ToJsonText(Json(static_cast<double>(p.f)))));
    // Written back as read, so the next start finds nothing to say.
    if (!p.dirty) {
      p.dirty = true;
      dirtyPrefs_.push_back(&*it);
    }
    MarkPending(p.passive);
  }
  // Comes after the loop above, so misfitting numbers are reported even when there are no ranges
  // to check.
  if (ranges.empty()) return;
  auto report = [this](const std::string& problem, RangeOutcome outcome, const Json& fixed) {
    log_.Error("stores in " + file_.string() + ": " + problem +
               (outcome == RangeOutcome::kClamped ? "; using " + ToJsonText(fixed)
                                                  : "; using its default"));
  };
  // Sorted, so that the lines come in the same order at every start.
  std::vector<std::string> keys;
  for (const auto& [key, p] : prefs_)
    if (p.present && ranges.FindPref(key)) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  // A key bound by a sum is named once, with the value as stored, by whichever check fixes
  // it last.
  struct Deferred {
    Json original;
    std::string problem;
    RangeOutcome outcome = RangeOutcome::kValid;
    Json fixed;
  };
  std::map<std::string, Deferred, std::less<>> deferred;
  // Tells whether a sum bound applies to the key, in which case its report has to wait for the sum
  // pass.
  auto bound = [&ranges](std::string_view key) {
    for (const SumBound& b : ranges.sumBounds())
      if (b.pref == key) return true;
    return false;
  };
  for (const auto& key : keys) {
    const SavedRange& range = *ranges.FindPref(key);
    const Pref& p = prefs_.find(key)->second;
    // The number from the file is preferred to the one in memory, so 1000000000000 is checked and
    // reported as such, not as the int it was clamped to.
    const auto stored = storedAs.find(key);
    const Json value = stored != storedAs.end()  ? Json(stored->second)
                       : p.kind == PrefKind::Int ? Json(p.i)
                                                 : Json(static_cast<double>(p.f));
    std::string problem;
    Json fixed;
    const RangeOutcome outcome = CheckSavedValue(key, range, value, &problem, &fixed);
    // Stored even when the value is valid, because the sum pass may still lower it and then needs
    // the original for its message.
    if (bound(key)) deferred[key] = {value, problem, outcome, fixed};
    if (outcome == RangeOutcome::kValid) continue;
    if (!bound(key)) report(problem, outcome, fixed);
    // The range decides the kind written, so a row of the other kind changes kind here. Both
    // setters and DeletePref mark the row dirty, which carries the correction into the next
    // commit.
    if (outcome == RangeOutcome::kDropped)
      DeletePref(key);
    else if (range.kind == SavedRange::Kind::Float)
      SetPref(key, PrefKind::Float, 0, static_cast<float>(fixed.get<double>()));
    else
      SetPref(key, PrefKind::Int, static_cast<int>(fixed.get<std::int64_t>()), 0.0f);
  }
  keys.clear();
  for (const auto& [id, s] : saves_)
    if (s.present && ranges.FindSave(id)) keys.push_back(id);
  std::sort(keys.begin(), keys.end());
  for (const auto& id : keys) {
    Save& s = saves_.find(id)->second;
    std::string problem;
    Json fixed;
    const RangeOutcome outcome =
        CheckSavedValue(id, *ranges.FindSave(id), s.value, &problem, &fixed);
    if (outcome == RangeOutcome::kValid) continue;
    report(problem, outcome, fixed);
    if (outcome == RangeOutcome::kDropped) {
      DeleteSave(id);
      continue;
    }
    // Kept in the row's own format, as the game would have written it.
    const bool binary = binary_;
    binary_ = s.format == Format::Cbor;
    SetSave(id, std::move(fixed));
    binary_ = binary;
  }
  // After each key's own range, so the sums are taken over valid entries.
  for (const SumBound& sum : ranges.sumBounds()) {
    const Pref* p = FindPref(sum.pref);
    // The pref may be absent, or its own range may have dropped it above; then there is nothing to
    // bound.
    if (!p) continue;
    // Lets CheckSumBound look up the saves it needs; a missing or deleted one comes back as null.
    auto saved = [this](std::string_view id) -> const Json* {
      const Save* s = FindSave(id);
      return s ? &s->value : nullptr;
    };
    std::string problem;
    Json fixed;
    const Json value = p->kind == PrefKind::Int ? Json(p->i) : Json(static_cast<double>(p->f));
    if (CheckSumBound(sum, value, saved, &problem, &fixed) == RangeOutcome::kValid) continue;
    // The stored value is at least the one its own range left, so it is above the sum too.
    if (auto d = deferred.find(sum.pref); d != deferred.end()) {
      // Run again only for a message that names the original value; the correction still comes
      // from the first call. With 500 stored, a range maximum of 100 and a sum of 40, the first
      // pass leaves 100, this one sets 40, and the single line names 500. Erasing the entry keeps
      // the last loop from reporting the key again.
      Json ignored;
      CheckSumBound(sum, d->second.original, saved, &problem, &ignored);
      deferred.erase(d);
    }
    report(problem, RangeOutcome::kClamped, fixed);
    SetPref(sum.pref, PrefKind::Int, static_cast<int>(fixed.get<std::int64_t>()), 0.0f);
  }
  // What is left are keys that the sum pass did not change. Their own range's correction was
  // applied in the first pass, and only the report was held back.
  for (const auto& [key, d] : deferred)
    if (d.outcome != RangeOutcome::kValid) report(d.problem, d.outcome, d.fixed);
}

// Keeps the time of the first uncommitted write, separately for passive and urgent rows. While
// that time is set, further writes neither move it nor notify the observer again.
void Database::MarkPending(bool passive) {
  auto& first = passive ? firstPassive_ : firstUrgent_;
  if (first) return;
  first = Now();
  if (observer_) observer_->WritesPending(passive);
}

void Database::SetPassiveKeys(const PassiveKeys& keys) {
  passivePrefs_ = {keys.prefs.begin(), keys.prefs.end()};
  passiveSaves_ = {keys.saves.begin(), keys.saves.end()};
  // Rows already in memory are flagged again here; later ones get their flag when SetPref or
  // SetSave inserts them. Times already noted by MarkPending stay as they are.
  for (auto& [key, p] : prefs_) p.passive = passivePrefs_.contains(key);
  for (auto& [id, s] : saves_) s.passive = passiveSaves_.contains(id);
}

// ---- the stores -----------------------------------------------------------------------

bool PrefStore::HasKey(std::string_view key) const { return db_.FindPref(key) != nullptr; }

// A float pref is cut toward zero and clamped, so 2.9 reads as 2. A missing key reads as 0, which
// only HasKey can tell from a stored 0.
int PrefStore::GetInt(std::string_view key) const {
  const auto* p = db_.FindPref(key);
  if (!p) return 0;
  return p->kind == Database::PrefKind::Int ? p->i : ClampToInt(p->f);
}

float PrefStore::GetFloat(std::string_view key) const {
  const auto* p = db_.FindPref(key);
  if (!p) return 0.0f;
  // Ints beyond 2^24 may be rounded, as a float has 24 significant bits: 16777217 reads as
  // 16777216.
  return p->kind == Database::PrefKind::Float ? p->f : static_cast<float>(p->i);
}

void PrefStore::SetInt(std::string_view key, int value) {
  // The field of the other kind is always passed as zero, because SetPref compares both fields to
  // detect an unchanged write.
  db_.SetPref(key, Database::PrefKind::Int, value, 0.0f);
}

void PrefStore::SetFloat(std::string_view key, float value) {
  db_.SetPref(key, Database::PrefKind::Float, 0, value);
}

void PrefStore::DeleteKey(std::string_view key) { db_.DeletePref(key); }
void PrefStore::DeleteAll() { db_.DeleteAllPrefs(); }

bool SaveStore::Exists(std::string_view id) const { return db_.FindSave(id) != nullptr; }

void SaveStore::Save(std::string_view id, float value) { db_.SetSave(id, Json(value)); }
void SaveStore::Save(std::string_view id, int value) { db_.SetSave(id, Json(value)); }
void SaveStore::Save(std::string_view id, bool value) { db_.SetSave(id, Json(value)); }
void SaveStore::Save(std::string_view id, const std::vector<int>& value) {
  db_.SetSave(id, Json(value));
}
void SaveStore::Save(std::string_view id, const std::vector<bool>& value) {
  // Elements of vector<bool> are proxy objects; copying each into a bool makes every entry a plain
  // JSON boolean.
  Json array = Json::array();
  for (bool b : value) array.push_back(b);
  db_.SetSave(id, std::move(array));
}

float SaveStore::LoadFloat(std::string_view id) const {
  const auto* s = db_.FindSave(id);
  return s ? ToFloat(s->value) : 0.0f;
}

int SaveStore::LoadInt(std::string_view id) const {
  const auto* s = db_.FindSave(id);
  return s ? ToInt(s->value) : 0;
}

bool SaveStore::LoadBool(std::string_view id) const {
  const auto* s = db_.FindSave(id);
  return s ? ToBool(s->value) : false;
}

// A missing id and a value that is not an array both give an empty vector. Entries that are not
// numbers or booleans become 0 and are not skipped, so the others keep their index.
std::vector<int> SaveStore::LoadIntArray(std::string_view id) const {
  std::vector<int> out;
  const auto* s = db_.FindSave(id);
  if (s && s->value.is_array()) {
    out.reserve(s->value.size());
    for (const auto& v : s->value) out.push_back(ToInt(v));
  }
  return out;
}

// Follows LoadIntArray: empty when there is no array, and unusable entries become false in place.
std::vector<bool> SaveStore::LoadBoolArray(std::string_view id) const {
  std::vector<bool> out;
  const auto* s = db_.FindSave(id);
  if (s && s->value.is_array()) {
    out.reserve(s->value.size());
    for (const auto& v : s->value) out.push_back(ToBool(v));
  }
  return out;
}

void SaveStore::Delete(std::string_view id) { db_.DeleteSave(id); }
void SaveStore::SetBinaryFormat(bool on) { db_.SetBinaryFormat(on); }
bool SaveStore::binaryFormat() const { return db_.binaryFormat(); }

// ---- Storage --------------------------------------------------------------------------

Storage::Storage(std::unique_ptr<Database> db) : db_(std::move(db)), prefs_(*db_), saves_(*db_) {}

// This also runs after an explicit Close or AbandonWithoutCommit, so Database::Close must accept
// being called again.
Storage::~Storage() { db_->Close(); }

// Returns null when the database cannot be opened; otherwise the Storage owns it, and both stores
// refer to that same object.
std::unique_ptr<Storage> Storage::OpenFolder(const fs::path& dir, Log& log) {
  auto db = Database::OpenFolder(dir, log);
  if (!db) return nullptr;
  return std::unique_ptr<Storage>(new Storage(std::move(db)));
}

std::unique_ptr<Storage> Storage::OpenFolderAsFound(const fs::path& dir, Log& log, bool* damaged) {
  auto db = Database::OpenFolder(dir, log, false, damaged);
  if (!db) return nullptr;
  return std::unique_ptr<Storage>(new Storage(std::move(db)));
}

std::unique_ptr<Storage> Storage::OpenInMemory(Log& log) {
  auto db = Database::OpenInMemory(log);
  if (!db) return nullptr;
  return std::unique_ptr<Storage>(new Storage(std::move(db)));
}

void Storage::CheckRanges(const SavedRanges& ranges) { db_->CheckRanges(ranges); }
void Storage::Tick() { db_->Tick(); }
void Storage::Commit() { db_->Commit(); }
void Storage::Close() { db_->Close(); }
bool Storage::HasPending() const { return db_->HasPending(); }
void Storage::SetCommitInterval(std::chrono::milliseconds interval) {
  db_->SetCommitInterval(interval);
}
void Storage::SetPassiveCommitInterval(std::chrono::milliseconds interval) {
  db_->SetPassiveCommitInterval(interval);
}
void Storage::SetPassiveKeys(const PassiveKeys& keys) { db_->SetPassiveKeys(keys); }
void Storage::SetClockForTest(std::function<std::chrono::steady_clock::time_point()> now) {
  db_->SetClock(std::move(now));
}
void Storage::AbandonWithoutCommit() { db_->Abandon(); }
void Storage::SetCommitObserver(CommitObserver* observer) { db_->SetCommitObserver(observer); }

}  // namespace brickfield
