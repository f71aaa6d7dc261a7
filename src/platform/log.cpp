#include "platform/log.h"

#include <cstdio>

namespace brickfield {

void Log::Info(std::string_view text) { Write(Level::Info, text); }
void Log::Error(std::string_view text) { Write(Level::Error, text); }

void Log::Write(Level level, std::string_view text) {
  if (level == Level::Error) ++errors_;
  if (capture_) {
    lines_.push_back({level, std::string(text)});
    return;
  }
  if (level == Level::Info && !verbose_) return;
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
