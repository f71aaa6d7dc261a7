// Any bytes as the balance file: a complete, in-range balance or one BalanceError line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "content/balance.h"
#include "content/balance_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto balance = brickfield::ReadBalance(
        brickfield::BalanceReader::ParseText(text, "balance.json"), "balance.json");
    if (balance.tiers.size() < brickfield::kMinTiers) __builtin_trap();
  } catch (const brickfield::BalanceError& e) {
    const std::string_view what = e.what();
    // The message starts with the file's name and stays on one line.
    if (what.rfind("balance.json: ", 0) != 0 || what.find('\n') != std::string_view::npos)
      __builtin_trap();
  }
  return 0;
}
