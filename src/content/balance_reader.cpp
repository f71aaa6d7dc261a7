/*
 * Loads JSON text and turns the fields of one object into checked C++ values, throwing
 * BalanceError at the first problem. A typed read goes through Field, which finds the key and
 * notes it in read_; the read then checks type and range and names the spot by its path. Nested
 * objects get readers of their own, with a longer path and an empty read_, so Finish has to be
 * called on each reader, after its last read. Readers point into the parsed document, which must
 * outlive them.
 */
#include "content/balance_reader.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace brickfield {

namespace {
std::string TypeName(const nlohmann::json& j) { return j.type_name(); }

// A bound as it was written: 0.1f shows as 0.1, not as the widened 0.10000000149011612.
std::string FloatText(float f) {
  char buf[32];
  // This overload writes the shortest text that reads back as the same float, which fits easily in
  // 32 characters.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  std::string text(buf, end);
  // A whole bound such as 1.0f comes out as 1 and becomes 1.0; text with a point or an exponent
  // stays as it is.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Compared as the float the game keeps, so that a documented bound such as 0.1 is itself
// inside the range although 0.1 as a double lies below 0.1f.
bool FloatInRange(double v, float min, float max) {
  if (!std::isfinite(v)) return false;
  const float f = static_cast<float>(v);
  // A finite double such as 1e300 is still too large for a float, so finiteness is tested again
  // after narrowing.
  return std::isfinite(f) && f >= min && f <= max;
}
}  // namespace

BalanceReader::BalanceReader(const nlohmann::json& object, std::string file, std::string path)
    : object_(&object), file_(std::move(file)), path_(std::move(path)) {
  // Checked once here, so that the other methods can treat object_ as an object. The message uses
  // the members because the parameters have been moved from.
  if (!object.is_object())
    throw BalanceError(file_, path_, "expected an object, got " + TypeName(object));
}

nlohmann::json BalanceReader::ParseFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw BalanceError(file.string(), "", "cannot be read (missing or unreadable)");
  std::stringstream text;
  // An empty file inserts nothing, and the empty string that results is then rejected by ParseText
  // as invalid JSON.
  text << in.rdbuf();
  return ParseText(text.str(), file.string());
}

nlohmann::json BalanceReader::ParseText(std::string_view text, const std::string& file) {
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {  // parse errors and numbers out of range
    throw BalanceError(file, "", std::string("is not valid JSON (") + e.what() + ")");
  }
}

// With path_ "a" the key "b" gives "a.b"; at the root, where path_ is empty, it gives just "b".
std::string BalanceReader::PathOf(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

// Never returns, so callers use the value straight after their check without an else branch.
void BalanceReader::Fail(std::string_view key, const std::string& problem) const {
  throw BalanceError(file_, PathOf(key), problem);
}

// Does not note the key in read_: a field that was only tested with Has is still unknown to
// Finish.
bool BalanceReader::Has(std::string_view key) const { return object_->contains(std::string(key)); }

const nlohmann::json& BalanceReader::Field(std::string_view key) {
  auto it = object_->find(std::string(key));
  if (it == object_->end()) Fail(key, "missing");
  // Noted before the caller checks type or range; only presence matters to Finish.
  read_.emplace(key);
  return *it;
}

float BalanceReader::Float(std::string_view key, float min, float max) {
  const auto& j = Field(key);
  // Integers count as numbers too, so 3 is accepted where 3.0 is meant.
  if (!j.is_number()) Fail(key, "expected a number, got " + TypeName(j));
  const double v = j.get<double>();
  if (!FloatInRange(v, min, max))
    Fail(key,
         "value " + j.dump() + " is out of range [" + FloatText(min) + ", " + FloatText(max) + "]");
  return static_cast<float>(v);
}

int BalanceReader::Int(std::string_view key, int min, int max) {
  const auto& j = Field(key);
  // The test is on how the number was written: 3.0 is refused although its value is whole.
  if (!j.is_number_integer()) Fail(key, "expected an integer, got " + j.dump());
  // Compared in the wider type before narrowing, so 3000000000 is reported as out of range instead
  // of wrapping.
  const auto v = j.get<long long>();
  if (v < min || v > max)
    Fail(key, "value " + j.dump() + " is out of range [" + std::to_string(min) + ", " +
                  std::to_string(max) + "]");
  return static_cast<int>(v);
}

bool BalanceReader::Bool(std::string_view key) {
  const auto& j = Field(key);
  if (!j.is_boolean()) Fail(key, "expected true or false, got " + TypeName(j));
  return j.get<bool>();
}

// An empty string is accepted here, unlike in Strings.
std::string BalanceReader::String(std::string_view key) {
  const auto& j = Field(key);
  if (!j.is_string()) Fail(key, "expected a string, got " + TypeName(j));
  return j.get<std::string>();
}

std::vector<float> BalanceReader::Floats(std::string_view key, float min, float max,
                                         std::size_t minCount) {
  const auto& j = Field(key);
  if (!j.is_array()) Fail(key, "expected an array of numbers, got " + TypeName(j));
  // With a minCount of 0 an empty array passes, but the key itself must still be present.
  if (j.size() < minCount) Fail(key, "needs at least " + std::to_string(minCount) + " entries");
  std::vector<float> out;
  for (std::size_t i = 0; i < j.size(); ++i) {
    // Names the entry with its zero-based index, so the third one of "x" is reported as "x[2]".
    const std::string at = std::string(key) + "[" + std::to_string(i) + "]";
    if (!j[i].is_number()) Fail(at, "expected a number, got " + TypeName(j[i]));
    const double v = j[i].get<double>();
    if (!FloatInRange(v, min, max))
      Fail(at, "value " + j[i].dump() + " is out of range [" + FloatText(min) + ", " +
                   FloatText(max) + "]");
    out.push_back(static_cast<float>(v));
  }
  return out;
}

std::vector<std::string> BalanceReader::Strings(std::string_view key, std::size_t minCount) {
  const auto& j = Field(key);
  if (!j.is_array()) Fail(key, "expected an array of strings, got " + TypeName(j));
  if (j.size() < minCount) Fail(key, "needs at least " + std::to_string(minCount) + " entries");
  std::vector<std::string> out;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const std::string at = std::string(key) + "[" + std::to_string(i) + "]";
    if (!j[i].is_string()) Fail(at, "expected a string, got " + TypeName(j[i]));
    if (j[i].get<std::string>().empty()) Fail(at, "is empty");
    out.push_back(j[i].get<std::string>());
  }
  return out;
}

std::vector<int> BalanceReader::Ints(std::string_view key, int min, int max, std::size_t minCount) {
  const auto& j = Field(key);
  if (!j.is_array()) Fail(key, "expected an array of integers, got " + TypeName(j));
  if (j.size() < minCount) Fail(key, "needs at least " + std::to_string(minCount) + " entries");
  std::vector<int> out;
  for (std::size_t i = 0; i < j.size(); ++i) {
    const std::string at = std::string(key) + "[" + std::to_string(i) + "]";
    if (!j[i].is_number_integer()) Fail(at, "expected an integer, got " + j[i].dump());
    const auto v = j[i].get<long long>();
    if (v < min || v > max)
      Fail(at, "value " + j[i].dump() + " is out of range [" + std::to_string(min) + ", " +
                   std::to_string(max) + "]");
    out.push_back(static_cast<int>(v));
  }
  return out;
}

// Marks the key as read in this reader only; the fields inside are checked by the returned
// reader's own Finish.
BalanceReader BalanceReader::Object(std::string_view key) {
  return BalanceReader(Field(key), file_, PathOf(key));
}

std::vector<BalanceReader> BalanceReader::Objects(std::string_view key, std::size_t minCount) {
  const auto& j = Field(key);
  if (!j.is_array()) Fail(key, "expected an array of objects, got " + TypeName(j));
  if (j.size() < minCount) Fail(key, "needs at least " + std::to_string(minCount) + " entries");
  std::vector<BalanceReader> out;
  // An element that is not an object fails in the constructor, under its indexed path.
  for (std::size_t i = 0; i < j.size(); ++i)
    out.emplace_back(j[i], file_, PathOf(key) + "[" + std::to_string(i) + "]");
  return out;
}

void BalanceReader::Finish() const {
  for (const auto& [k, v] : object_->items())
    if (!read_.count(k)) {
      // Quoted, so a key with a line break still makes one error line.
      const std::string quoted = nlohmann::json(k).dump();
      // The dumped key has a quote at each end; dropping both leaves the escaped text.
      throw BalanceError(file_, PathOf(quoted.substr(1, quoted.size() - 2)), "unknown field");
    }
}

}  // namespace brickfield
