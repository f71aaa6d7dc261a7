// Shared by the parts of the store: opening, values and commits.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/database.h"

namespace brickfield::stores_internal {

using Json = nlohmann::json;
namespace fs = std::filesystem;

inline constexpr int kBusyTimeoutMs = 1000;

inline constexpr std::string_view kIntKind = "int";
inline constexpr std::string_view kFloatKind = "float";
inline constexpr std::string_view kJsonFormat = "json";
inline constexpr std::string_view kCborFormat = "cbor";

int Exec(sqlite3* db, const char* sql, std::string& error);

// JSON has no NaN or infinity; they are kept as strings instead of nlohmann's lossy null.
// A float is written in its shortest form ("0.1", not the widened double's digits), and
// reads back as the same float.
std::string ToJsonText(const Json& v);

}  // namespace brickfield::stores_internal
