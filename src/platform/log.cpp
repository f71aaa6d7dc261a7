/*
 * Sends each line to the capture list or to stderr, folding an error repeated in a row into a
 * count. Both entry points go through Write, which counts errors before it captures, filters or
 * prints. A count still pending is printed by the next different line or by the destructor.
 */
#include "platform/log.h"

#include <cstdio>

namespace brickfield {

void Log::Info(std::string_view text) { Write(Level::Info, text); }
void Log::Error(std::string_view text) { Write(Level::Error, text); }

Log::~Log() { FlushRepeats(); }

void Log::Write(Level level, std::string_view text) {
  if (level == Level::Error) ++errors_;
  if (capture_) {
    lines_.push_back({level, std::string(text)});
    return;
  }
  if (level == Level::Info && !verbose_) return;
  // A full disk or a broken file would otherwise print the same line every frame.
  if (level == Level::Error && !lastError_.empty() && text == lastError_) {
    ++repeats_;
    return;
  }
  FlushRepeats();
  // An information line that is printed empties this, so the same error after it is printed in
  // full again.
  lastError_ = level == Level::Error ? std::string(text) : std::string();
  Print(level, text);
}

void Log::FlushRepeats() {
  if (repeats_ == 0) return;
  const int count = repeats_;
  repeats_ = 0;
  Print(Level::Info, "(the error above was repeated " + std::to_string(count) +
                         (count == 1 ? " more time)" : " more times)"));
}

void Log::Print(Level level, std::string_view text) {
  // A string_view need not end in NUL, so its length is passed as the precision.
  std::fprintf(stderr, "%s%.*s\n", level == Level::Error ? "error: " : "",
               static_cast<int>(text.size()), text.data());
}

bool Log::Contains(std::string_view text) const {
  for (const auto& l : lines_)
    if (l.text.find(text) != std::string::npos) return true;
  return false;
}

bool Log::ContainsError(std::string_view text) const {
  for (const auto& l : lines_)
    if (l.level == Level::Error && l.text.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace brickfield
