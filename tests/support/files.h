#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace brickfield::testing {

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

/// prefix + n. Built by appending: GCC 12 warns falsely on a literal plus a temporary string.
inline std::string Key(std::string_view prefix, long long n) {
  std::string key(prefix);
  key += std::to_string(n);
  return key;
}

}  // namespace brickfield::testing
