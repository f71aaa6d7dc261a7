/*
 * Judges JSON values against the valid range declared for their saved key. The SavedRange
 * factories set a kind and the fields that kind reads, and SavedRanges files the result under a
 * key or id. CheckSavedValue tests one value by itself; CheckSumBound compares a preference with
 * saved lists and leaves an unreadable preference to the first check. Both answer through an
 * outcome, a message in `problem` and, for a clamped value, a replacement in `fixed`.
 */
#include "platform/saved_ranges.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/local_clock.h"

namespace brickfield {

namespace {

using Json = nlohmann::json;

// A hostile array can be long; the error line shows its start only.
constexpr std::size_t kMaxValueText = 80;

std::string Number(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  // Whole values print without a fraction, so 30000.0 gives "30000" and 0.5 goes on to to_chars.
  // The limit keeps the cast within int64, where a larger double could overflow it.
  if (d == std::trunc(d) && std::fabs(d) < 1e15)
    return std::to_string(static_cast<std::int64_t>(d));
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, end);
}

std::string ValueText(const Json& v) {
  std::string text;
  // Floats bypass dump because the library writes NaN and the infinities as null, which would hide
  // why a value was refused. For the rest, the replace handler substitutes invalid UTF-8 where the
  // default one throws.
  if (v.is_number_float())
    text = Number(v.get<double>());
  else
    text = v.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (text.size() > kMaxValueText) text = text.substr(0, kMaxValueText) + "...";
  return text;
}

std::string Interval(double min, double max) {
  // Appended, not concatenated: "[" + string trips a false -Wrestrict in GCC 12.
  std::string text = "[";
  text += Number(min);
  text += ", ";
  text += Number(max);
  text += ']';
  return text;
}

// The number the game reads from a scalar; nullopt for what it cannot read as one.
std::optional<double> Scalar(const Json& v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
  // JSON has no literals for these three, so they come as strings. Any other string, even "12",
  // does not count as a number.
  if (v.is_string()) {
    const auto& s = v.get_ref<const std::string&>();
    if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (s == "Infinity") return std::numeric_limits<double>::infinity();
    if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
  }
  return std::nullopt;
}

}  // namespace

SavedRange SavedRange::Int(double min, double max) {
  SavedRange r;
  r.kind = Kind::Int;
  r.min = min;
  r.max = max;
  return r;
}

SavedRange SavedRange::Float(double min, double max) {
  SavedRange r;
  r.kind = Kind::Float;
  r.min = min;
  r.max = max;
  return r;
}

SavedRange SavedRange::Ints(std::vector<std::pair<double, double>> items) {
  SavedRange r;
  r.kind = Kind::IntArray;
  // The size is read before `items` is moved from on the next line.
  r.maxSize = items.size();
  r.items = std::move(items);
  return r;
}

SavedRange SavedRange::DateAndTime() {
  SavedRange r = Ints({{1, 9999}, {1, 12}, {1, 31}, {0, 23}, {0, 59}});
  r.calendarDate = true;
  return r;
}

// Leaves `items` empty, which is what makes CheckSavedValue treat the array as a list of free
// length with one shared range.
SavedRange SavedRange::IntList(std::size_t maxSize, double min, double max) {
  SavedRange r;
  r.kind = Kind::IntArray;
  r.maxSize = maxSize;
  r.min = min;
  r.max = max;
  return r;
}

SavedRange SavedRange::Bools(std::size_t maxSize) {
  SavedRange r;
  r.kind = Kind::BoolArray;
  r.maxSize = maxSize;
  return r;
}

std::string SavedRange::Describe() const {
  switch (kind) {
    case Kind::Int:
      return "integers in " + Interval(min, max);
    case Kind::Float:
      return "finite numbers in " + Interval(min, max);
    case Kind::IntArray: {
      if (items.empty())
        return "at most " + std::to_string(maxSize) + " integers in " + Interval(min, max);
      std::string text = std::to_string(items.size()) + " integers in ";
      for (std::size_t i = 0; i < items.size(); ++i)
        text += (i > 0 ? ", " : "") + Interval(items[i].first, items[i].second);
      if (calendarDate) text += ", a day its month has";
      return text;
    }
    case Kind::BoolArray:
      return "at most " + std::to_string(maxSize) + " true or false entries";
  }
  return {};
}

void SavedRanges::AddPref(std::string key, SavedRange range) {
  prefs_.insert_or_assign(std::move(key), std::move(range));
}

void SavedRanges::AddSave(std::string id, SavedRange range) {
  saves_.insert_or_assign(std::move(id), std::move(range));
}

void SavedRanges::AddSumBound(std::string pref, std::vector<std::string> saves) {
  // A preference has at most one sum bound, so a second call replaces the first. The erase must
  // come before the push, which moves `pref` away.
  std::erase_if(sumBounds_, [&pref](const SumBound& b) { return b.pref == pref; });
  sumBounds_.push_back({std::move(pref), std::move(saves)});
}

void SavedRanges::Merge(const SavedRanges& other) {
  for (const auto& [key, range] : other.prefs_) prefs_.insert_or_assign(key, range);
  for (const auto& [id, range] : other.saves_) saves_.insert_or_assign(id, range);
  // Goes through AddSumBound so that a bound from `other` replaces the one held for the same
  // preference instead of standing beside it.
  for (const SumBound& b : other.sumBounds_) AddSumBound(b.pref, b.saves);
}

// The map's transparent comparison finds a string_view without building a string. The pointer
// refers into the map, so registering the key again changes what it shows.
const SavedRange* SavedRanges::FindPref(std::string_view key) const {
  auto it = prefs_.find(key);
  return it == prefs_.end() ? nullptr : &it->second;
}

const SavedRange* SavedRanges::FindSave(std::string_view id) const {
  auto it = saves_.find(id);
  return it == saves_.end() ? nullptr : &it->second;
}

RangeOutcome CheckSavedValue(std::string_view key, const SavedRange& range, const Json& value,
                             std::string* problem, Json* fixed) {
  // Built before `fixed` is written, so the message shows the value as it was saved.
  const std::string head = Json(key).dump(-1, ' ', false, Json::error_handler_t::replace) + " = " +
                           ValueText(value) + " is ";
  auto outside = [&](RangeOutcome outcome) {
    *problem = head + "out of range (expected " + range.Describe() + ")";
    return outcome;
  };

  switch (range.kind) {
    case SavedRange::Kind::Int: {
      const auto d = Scalar(value);
      if (!d || std::isnan(*d)) return outside(RangeOutcome::kDropped);
      // The game reads an integer key by truncating what it finds.
      const double whole = std::trunc(*d);
      // Both bounds are inclusive and apply to the truncated value: in [0, 10], 10.9 passes as 10,
      // while 11 is clamped to 10 and an infinity to the bound on its side.
      if (whole >= range.min && whole <= range.max) return RangeOutcome::kValid;
      *fixed = static_cast<std::int64_t>(std::clamp(whole, range.min, range.max));
      return outside(RangeOutcome::kClamped);
    }
    case SavedRange::Kind::Float: {
      // The game writes an amount as a number; true is no amount.
      const auto d = value.is_boolean() ? std::nullopt : Scalar(value);
      if (!d) return outside(RangeOutcome::kDropped);
      // Compared as the float the game holds, so a bound written as a float is inside.
      const double f = static_cast<double>(static_cast<float>(*d));
      if (std::isnan(f)) return outside(RangeOutcome::kDropped);
      if (f >= range.min && f <= range.max) return RangeOutcome::kValid;
      *fixed = static_cast<double>(static_cast<float>(std::clamp(f, range.min, range.max)));
      return outside(RangeOutcome::kClamped);
    }
    case SavedRange::Kind::IntArray: {
      if (!value.is_array()) return outside(RangeOutcome::kDropped);
      if (!range.items.empty()) {
        // A date has no nearest valid date: it is all or nothing.
        if (value.size() != range.items.size()) return outside(RangeOutcome::kDropped);
        for (std::size_t i = 0; i < value.size(); ++i) {
          const auto d = Scalar(value[i]);
          // Either infinity fails one of these comparisons, so entries that pass are finite and
          // within their ranges.
          if (!d || std::isnan(*d) || std::trunc(*d) < range.items[i].first ||
              std::trunc(*d) > range.items[i].second)
            return outside(RangeOutcome::kDropped);
        }
        // Runs after the loop, which has shown that each entry reads as a number, so the optionals
        // can be dereferenced. [2023, 2, 30, 10, 0] passes every entry range and is dropped only
        // here.
        if (range.calendarDate && value.size() >= 3 &&
            !IsCalendarDate(static_cast<int>(*Scalar(value[0])),
                            static_cast<int>(*Scalar(value[1])),
                            static_cast<int>(*Scalar(value[2]))))
          return outside(RangeOutcome::kDropped);
        return RangeOutcome::kValid;
      }
      // Excess length alone makes the list clamped. With at most 3 entries in [0, 10], [4, 12.7,
      // -1, 9] becomes [4, 10, 0]; the fourth entry is never read, so even an unreadable one there
      // would not drop the list.
      bool changed = value.size() > range.maxSize;
      Json out = Json::array();
      for (std::size_t i = 0; i < value.size() && i < range.maxSize; ++i) {
        const auto d = Scalar(value[i]);
        if (!d || std::isnan(*d)) return outside(RangeOutcome::kDropped);
        const double whole = std::trunc(*d);
        const double kept = std::clamp(whole, range.min, range.max);
        // Compared with the truncated number, so a fraction such as 2.7 in range does not count as
        // a change.
        changed = changed || kept != whole;
        out.push_back(static_cast<std::int64_t>(kept));
      }
      if (!changed) return RangeOutcome::kValid;
      *fixed = std::move(out);
      return outside(RangeOutcome::kClamped);
    }
    case SavedRange::Kind::BoolArray: {
      if (!value.is_array()) return outside(RangeOutcome::kDropped);
      // Unlike the integer list, this looks at every entry, including those past `maxSize`, and
      // one string or null drops the whole array.
      for (const auto& e : value)
        if (!e.is_boolean() && !e.is_number()) return outside(RangeOutcome::kDropped);
      if (value.size() <= range.maxSize) return RangeOutcome::kValid;
      Json out = Json::array();
      for (std::size_t i = 0; i < range.maxSize; ++i) out.push_back(value[i]);
      *fixed = std::move(out);
      return outside(RangeOutcome::kClamped);
    }
  }
  return RangeOutcome::kValid;
}

RangeOutcome CheckSumBound(const SumBound& bound, const Json& prefValue,
                           const std::function<const Json*(std::string_view)>& saveValue,
                           std::string* problem, Json* fixed) {
  const auto d = Scalar(prefValue);
  if (!d || std::isnan(*d)) return RangeOutcome::kValid;  // the key's own range reports it
  double sum = 0;
  std::string names;
  for (const std::string& id : bound.saves) {
    // Names are collected before the skip below, so the message lists absent saves too.
    names +=
        (names.empty() ? "" : ", ") + Json(id).dump(-1, ' ', false, Json::error_handler_t::replace);
    const Json* list = saveValue(id);
    if (!list || !list->is_array()) continue;
    // Negative, infinite and unreadable entries add nothing, which keeps the sum finite for the
    // cast below. Lists [3, 4.9] and [-2, 1] add up to 3 + 4 + 1 = 8.
    for (const Json& e : *list)
      if (const auto n = Scalar(e); n && std::isfinite(*n) && *n > 0) sum += std::trunc(*n);
  }
  // Only an upper limit: with a sum of 8, a preference of 8.9 passes as 8, 12 is clamped to 8, and
  // a negative one passes.
  if (std::trunc(*d) <= sum) return RangeOutcome::kValid;
  *problem = Json(bound.pref).dump(-1, ' ', false, Json::error_handler_t::replace) + " = " +
             ValueText(prefValue) + " is out of range (expected at most the sum of " + names +
             ", " + Number(sum) + ")";
  *fixed = static_cast<std::int64_t>(sum);
  return RangeOutcome::kClamped;
}

}  // namespace brickfield
