#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace brickfield {

/// The 64-bit FNV-1a hash, fed piece by piece: a state digest that two runs (or two builds)
/// compare. Numbers are hashed as their bytes in memory.
class Fnv1a {
 public:
  void Add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      hash_ ^= bytes[i];
      hash_ *= 0x100000001b3ull;
    }
  }
  void Add(std::string_view text) {
    Add(text.data(), text.size());
    // The length ends each text, so that "ab"+"c" and "a"+"bc" differ.
    const std::uint64_t size = text.size();
    Add(&size, sizeof size);
  }
  void Add(float value) { Add(&value, sizeof value); }
  void Add(double value) { Add(&value, sizeof value); }
  void Add(std::int64_t value) { Add(&value, sizeof value); }
  std::uint64_t value() const { return hash_; }
  /// 16 lower-case hex digits.
  std::string Hex() const {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash_));
    return buf;
  }

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

}  // namespace brickfield
