#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brickfield {

/// `text` with its control characters written as escapes ("\n", "\t", "\x1b"; a backslash
/// itself stays as it is): a path or name holding a line break still gives one line.
std::string Printable(std::string_view text);

/// Writes "brickfield: " + Printable(text) as one line on stderr: the command line's own
/// messages, beside the log's.
void SayOnStderr(std::string_view text);

/// Information and error lines of the engine and the game.
/// Lines go to stderr unless capturing is on; tests read them back.
class Log {
 public:
  Log() = default;
  ~Log();

  enum class Level { Info, Error };
  struct Line {
    Level level;
    std::string text;
  };

  void Info(std::string_view text);
  /// On stderr, an error line repeated word for word is printed once and its repeats are
  /// counted in one line when another line comes, or at the end; each adds to ErrorCount.
  void Error(std::string_view text);

  /// When on, every line is kept in lines() instead of written to stderr. Lines written are
  /// Printable; lines kept are as given.
  void SetCapture(bool on) { capture_ = on; }
  /// When off, information lines are dropped (errors are always kept or printed).
  void SetVerbose(bool on) { verbose_ = on; }

  const std::vector<Line>& lines() const { return lines_; }
  int ErrorCount() const { return errors_; }
  bool Contains(std::string_view text) const;
  bool ContainsError(std::string_view text) const;
  void Clear() {
    lines_.clear();
    errors_ = 0;
    lastError_.clear();
    repeats_ = 0;
  }

 private:
  void Write(Level level, std::string_view text);
  void Print(Level level, std::string_view text);
  void FlushRepeats();

  bool capture_ = false;
  bool verbose_ = true;
  int errors_ = 0;
  std::vector<Line> lines_;
  std::string lastError_;
  int repeats_ = 0;
};

}  // namespace brickfield
