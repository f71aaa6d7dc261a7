#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brickfield {

/// A balance file that cannot be used: names the file, the field and the problem.
class BalanceError : public std::runtime_error {
 public:
  BalanceError(const std::string& file, const std::string& field, const std::string& problem)
      : std::runtime_error(file + ": " + (field.empty() ? "" : "field '" + field + "': ") +
                           problem) {}
};

/// Reads one JSON object of designer-tuned numbers. Every field must be known, of the
/// right type and in range; Finish() rejects fields nobody asked for, so a misspelt
/// name cannot silently fall back to a default.
class BalanceReader {
 public:
  BalanceReader(const nlohmann::json& object, std::string file, std::string path);

  /// Parses the file's text; a missing or malformed file throws BalanceError.
  static nlohmann::json ParseFile(const std::filesystem::path& file);
  static nlohmann::json ParseText(std::string_view text, const std::string& file);

  float Float(std::string_view key, float min, float max);
  int Int(std::string_view key, int min, int max);
  bool Bool(std::string_view key);
  std::string String(std::string_view key);
  std::vector<float> Floats(std::string_view key, float min, float max, std::size_t minCount = 0);
  std::vector<int> Ints(std::string_view key, int min, int max, std::size_t minCount = 0);
  /// An array of non-empty strings.
  std::vector<std::string> Strings(std::string_view key, std::size_t minCount = 0);
  bool Has(std::string_view key) const;
  BalanceReader Object(std::string_view key);
  /// The objects of an array field, each a reader of its own.
  std::vector<BalanceReader> Objects(std::string_view key, std::size_t minCount = 0);
  /// Throws for any field of this object that no read asked for.
  void Finish() const;

  const std::string& file() const { return file_; }

 private:
  const nlohmann::json& Field(std::string_view key);
  std::string PathOf(std::string_view key) const;
  [[noreturn]] void Fail(std::string_view key, const std::string& problem) const;

  const nlohmann::json* object_;
  std::string file_;
  std::string path_;
  std::set<std::string, std::less<>> read_;
};

}  // namespace brickfield
