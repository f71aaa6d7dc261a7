/*
 * Routes messages through Write, which counts errors, then either stores the raw text while
 * capturing or prints it as one escaped line on stderr. An error equal to the last printed one
 * only raises a counter, which FlushRepeats reports before the next printed line or on
 * destruction.
 */
#include "platform/log.h"

#include <cstdio>
#include <string>

namespace brickfield {

std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Where plain char is signed, a UTF-8 byte such as 0xC3 is negative and would fail the >= 0x20
    // test, so it would be escaped.
    const auto u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u != 0x7f) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out;
}

void SayOnStderr(std::string_view text) {
  const std::string line = "brickfield: " + Printable(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

void Log::Info(std::string_view text) { Write(Level::Info, text); }
void Log::Error(std::string_view text) { Write(Level::Error, text); }

Log::~Log() { FlushRepeats(); }

void Log::Write(Level level, std::string_view text) {
  if (level == Level::Error) ++errors_;
  if (capture_) {
    lines_.push_back({level, std::string(text)});
    return;
  }
  // Returning before FlushRepeats means a dropped information line does not break a run of equal
  // errors.
  if (level == Level::Info && !verbose_) return;
  // A full disk or a broken file would otherwise print the same line every frame.
  if (level == Level::Error && !lastError_.empty() && text == lastError_) {
    ++repeats_;
    return;
  }
  FlushRepeats();
  // A printed information line empties lastError_, so the same error after it prints in full
  // again.
  lastError_ = level == Level::Error ? std::string(text) : std::string();
  Print(level, text);
}

void Log::FlushRepeats() {
  if (repeats_ == 0) return;
  const int count = repeats_;
  repeats_ = 0;
  // Going straight to Print keeps this summary independent of verbose_ and leaves lastError_
  // unchanged.
  Print(Level::Info, "(the error above was repeated " + std::to_string(count) +
                         (count == 1 ? " more time)" : " more times)"));
}

void Log::Print(Level level, std::string_view text) {
  const std::string line = Printable(text);
  std::fprintf(stderr, "%s%.*s\n", level == Level::Error ? "error: " : "",
               static_cast<int>(line.size()), line.data());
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
