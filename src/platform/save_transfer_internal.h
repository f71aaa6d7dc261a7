// What the save document format and the export and import to files share.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace brickfield {

class SavedRanges;

namespace save_transfer_internal {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Both parts start as empty objects, so an empty store exports as {} and not as null.
struct Body {
  Json prefs = Json::object();
  Json saves = Json::object();
  // Counts saves that ReadStores skipped; firstLeftOut names the first of them.
  int leftOut = 0;
  std::string firstLeftOut;
};

// isInt decides whether i or f holds the value.
struct PrefEntry {
  std::string key;
  bool isInt = true;
  int i = 0;
  float f = 0;
};
struct SaveEntry {
  std::string id;
  // Keeps the row's encoding, CBOR or JSON, through an import.
  bool cbor = false;
  Json value;
};
struct Plan {
  std::vector<PrefEntry> prefs;
  std::vector<SaveEntry> saves;
};

std::string Quote(std::string_view text);
Json FloatToJson(float f);
Json ExportValue(const Json& v);
bool IsFlat(const Json& v);
bool CheckSaveValue(const Json& v, std::string* problem);
std::string Checksum(const Json& document);
bool CheckDocument(const Json& doc, const SavedRanges& ranges, Plan* plan, std::string* problem);
// BuildStaged compares this with what it reads back.
Body Expected(const Plan& plan);

}  // namespace save_transfer_internal

}  // namespace brickfield
