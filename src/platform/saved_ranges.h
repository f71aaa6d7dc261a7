#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brickfield {

/// The valid values of one saved key. The content that writes a key declares its range when
/// it builds its data, so the stores can check a file without knowing the game.
struct SavedRange {
  enum class Kind { Int, Float, IntArray, BoolArray };
  Kind kind = Kind::Int;
  /// Int and Float: the value; IntArray without `items`: each entry.
  double min = 0;
  double max = 0;
  /// Arrays: the most entries kept.
  std::size_t maxSize = 0;
  /// IntArray of a fixed shape (a date): the range of each entry, in order.
  std::vector<std::pair<double, double>> items;
  /// IntArray of a fixed shape: its first three entries are a year, month and day that
  /// must exist in the calendar.
  bool calendarDate = false;

  static SavedRange Int(double min, double max);
  static SavedRange Float(double min, double max);
  static SavedRange Flag() { return Int(0, 1); }
  static SavedRange Ints(std::vector<std::pair<double, double>> items);
  /// A local date and time [year, month, day, hour, minute], a day the month has.
  static SavedRange DateAndTime();
  static SavedRange Bools(std::size_t maxSize);
  /// At most `maxSize` integers, each in [min, max].
  static SavedRange IntList(std::size_t maxSize, double min, double max);

  /// "[0, 10]", or the shape of an array.
  std::string Describe() const;
};

/// A relation between keys: the int preference `pref` is at most the sum of the entries of
/// the int lists saved under `saves` (absent ones count as empty). A total kept beside the
/// entries it adds up can then never grow past the range of either.
struct SumBound {
  std::string pref;
  std::vector<std::string> saves;
};

/// Every registered key of the preference store and the save store with its range. A key
/// nobody registered is taken as it is.
class SavedRanges {
 public:
  void AddPref(std::string key, SavedRange range);
  void AddSave(std::string id, SavedRange range);
  /// A preference bound by a sum (see SumBound); checked after each key's own range.
  void AddSumBound(std::string pref, std::vector<std::string> saves);
  const std::vector<SumBound>& sumBounds() const { return sumBounds_; }
  const SavedRange* FindPref(std::string_view key) const;
  const SavedRange* FindSave(std::string_view id) const;
  bool empty() const { return prefs_.empty() && saves_.empty(); }
  /// Adds every key of `other`; a key both hold takes the range of `other`.
  void Merge(const SavedRanges& other);

 private:
  std::map<std::string, SavedRange, std::less<>> prefs_;
  std::map<std::string, SavedRange, std::less<>> saves_;
  std::vector<SumBound> sumBounds_;
};

enum class RangeOutcome {
  kValid,
  /// Out of range: the nearest valid value replaces it.
  kClamped,
  /// No nearest value makes sense (NaN, a wrong shape, a day the month lacks): the key
  /// falls back to its default.
  kDropped,
};

/// Checks `value` saved under `key` as the game would read it: a number, true or false,
/// "NaN", "Infinity", "-Infinity", or an array of those. Out of range, `problem` gets one
/// line (`"Tier1count" = 30000 is out of range [0, 10]`) and, for kClamped, `*fixed` the
/// nearest valid value. An infinite amount is clamped to the bound on its side.
RangeOutcome CheckSavedValue(std::string_view key, const SavedRange& range,
                             const nlohmann::json& value, std::string* problem,
                             nlohmann::json* fixed);

/// Checks `prefValue`, saved under `bound.pref`, against the sum of the lists `saveValue`
/// finds for each of `bound.saves` (null when absent). Above it, `problem` gets one line
/// and `*fixed` the sum: the outcome is kClamped.
RangeOutcome CheckSumBound(const SumBound& bound, const nlohmann::json& prefValue,
                           const std::function<const nlohmann::json*(std::string_view)>& saveValue,
                           std::string* problem, nlohmann::json* fixed);

}  // namespace brickfield
