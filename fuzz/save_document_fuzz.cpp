// Any bytes as a pasted or imported save document: refused with one line, or accepted only
// when every value is within its range and every total within its sum; never a crash, and
// never more memory than a few times the text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/save_transfer.h"
#include "platform/saved_ranges.h"

namespace {

const brickfield::SavedRanges& Ranges() {
  using brickfield::SavedRange;
  static const brickfield::SavedRanges ranges = [] {
    brickfield::SavedRanges r;
    r.AddPref("count", SavedRange::Int(0, 10));
    r.AddPref("money", SavedRange::Float(0, 3.4e38));
    r.AddPref("stars", SavedRange::Int(0, 40));
    r.AddSave("date", SavedRange::DateAndTime());
    r.AddSave("ratings", SavedRange::IntList(4, 0, 5));
    r.AddSave("bools", SavedRange::Bools(3));
    r.AddSumBound("stars", {"ratings"});
    return r;
  }();
  return ranges;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string problem;
  const auto checked = brickfield::CheckSaveText(text, Ranges(), &problem);
  if (!checked && (problem.empty() || problem.find('\n') != std::string::npos)) __builtin_trap();
  if (checked && !problem.empty()) __builtin_trap();
  return 0;
}
