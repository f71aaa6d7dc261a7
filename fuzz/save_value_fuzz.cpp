// Any bytes as one save-store payload, in either format: a value every typed load can read,
// or one error line; then through the range check, whose fix is always valid and stays so.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/database.h"
#include "platform/log.h"
#include "platform/saved_ranges.h"
#include "platform/stores.h"

namespace {

brickfield::Storage& Store() {
  static brickfield::Log log;
  static std::unique_ptr<brickfield::Storage> storage = [] {
    log.SetCapture(true);
    return brickfield::Storage::OpenInMemory(log);
  }();
  return *storage;
}

const brickfield::SavedRanges& Ranges() {
  using brickfield::SavedRange;
  static const brickfield::SavedRanges ranges = [] {
    brickfield::SavedRanges r;
    r.AddSave("int", SavedRange::Int(0, 10));
    r.AddSave("float", SavedRange::Float(0.1f, 3.4e38));
    r.AddSave("date", SavedRange::DateAndTime());
    r.AddSave("ints", [] {
      SavedRange list = SavedRange::Int(-5, 5);
      list.kind = SavedRange::Kind::IntArray;
      list.maxSize = 4;
      return list;
    }());
    r.AddSave("bools", SavedRange::Bools(3));
    return r;
  }();
  return ranges;
}

void CheckRanges(const nlohmann::json& value) {
  for (const char* id : {"int", "float", "date", "ints", "bools"}) {
    const brickfield::SavedRange& range = *Ranges().FindSave(id);
    std::string problem;
    nlohmann::json fixed;
    const auto outcome = brickfield::CheckSavedValue(id, range, value, &problem, &fixed);
    if ((outcome == brickfield::RangeOutcome::kValid) != problem.empty()) __builtin_trap();
    if (problem.find('\n') != std::string::npos) __builtin_trap();
    if (outcome != brickfield::RangeOutcome::kClamped) continue;
    std::string again;
    nlohmann::json ignored;
    if (brickfield::CheckSavedValue(id, range, fixed, &again, &ignored) !=
        brickfield::RangeOutcome::kValid)
      __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks the format; a few other names check that they are refused.
  static constexpr std::string_view kFormats[] = {"json", "cbor", "CBOR", ""};
  const std::string_view format = kFormats[data[0] % std::size(kFormats)];
  const std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);

  nlohmann::json value = "untouched";
  std::string error;
  const bool ok = brickfield::DecodeSaveValue(format, payload, &value, &error);
  if (!ok) {
    if (error.empty() || error.find('\n') != std::string::npos || value != "untouched")
      __builtin_trap();
    return 0;
  }
  if (format != "json" && format != "cbor") __builtin_trap();

  CheckRanges(value);

  // The value as a row the store loaded: every typed load must cope with it, and the
  // store's own check leaves it valid or gone.
  auto& storage = Store();
  storage.saves().Delete("v");
  storage.database().SetSave("v", std::move(value));
  {
    brickfield::SavedRanges asInt;
    asInt.AddSave("v", brickfield::SavedRange::Int(0, 10));
    storage.database().CheckRanges(asInt);
    if (storage.saves().Exists("v")) {
      const int kept = storage.saves().LoadInt("v");
      if (kept < 0 || kept > 10) __builtin_trap();
    }
  }
  auto& saves = storage.saves();
  volatile float f = saves.LoadFloat("v");
  volatile int i = saves.LoadInt("v");
  volatile bool b = saves.LoadBool("v");
  volatile std::size_t n = saves.LoadIntArray("v").size() + saves.LoadBoolArray("v").size();
  (void)f;
  (void)i;
  (void)b;
  (void)n;
  return 0;
}
