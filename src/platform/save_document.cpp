#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "platform/save_transfer.h"
#include "platform/save_transfer_internal.h"
#include "platform/saved_ranges.h"

namespace brickfield {

using namespace save_transfer_internal;

namespace {

constexpr std::string_view kChecksumPrefix = "sha256:";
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
// ---- import -----------------------------------------------------------------------------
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
}  // namespace

namespace save_transfer_internal {

// Quoted and escaped, so a key with a line break still gives one error line.
std::string Quote(std::string_view text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}
// JSON has no NaN or infinity: they travel as the strings the JSON rows already use.
Json FloatToJson(float f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
  return ShortestForm(f);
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
// Over the compact dump with sorted keys of every field but the checksum: nlohmann's objects
// keep their keys sorted, and a number dumps to the text it was parsed from.
std::string Checksum(const Json& document) {
  Json covered = document;
  covered.erase("checksum");
  return std::string(kChecksumPrefix) +
         Sha256Hex(covered.dump(-1, ' ', false, Json::error_handler_t::strict));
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
  for (const SumBound& bound : ranges.sumBounds()) {
    auto pref = std::find_if(plan->prefs.begin(), plan->prefs.end(),
                             [&bound](const PrefEntry& p) { return p.key == bound.pref; });
    if (pref == plan->prefs.end()) continue;
    auto saved = [plan](std::string_view id) -> const Json* {
      for (const SaveEntry& s : plan->saves)
        if (s.id == id) return &s.value;
      return nullptr;
    };
    std::string why;
    Json fixed;
    const Json value = pref->isInt ? Json(pref->i) : Json(static_cast<double>(pref->f));
    if (CheckSumBound(bound, value, saved, &why, &fixed) != RangeOutcome::kValid) {
      *problem = "preference " + why;
      return false;
    }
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
}  // namespace save_transfer_internal

std::string Sha256Hex(std::string_view bytes) {
  Sha256 sha;
  sha.Update(bytes);
  return sha.HexDigest();
}
}  // namespace brickfield
