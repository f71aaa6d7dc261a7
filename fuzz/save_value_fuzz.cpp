// Any bytes as one save-store payload, in either format: a value every typed load can read,
// or one error line.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/database.h"
#include "platform/log.h"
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

  // The value as a row the store loaded: every typed load must cope with it.
  auto& storage = Store();
  storage.saves().Delete("v");
  storage.database().SetSave("v", std::move(value));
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
