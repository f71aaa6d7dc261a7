#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brickfield {

/// The system's clipboard as text. The window and the browser give SDL's; headless runs and
/// tests keep it in memory.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  /// False when the system would not take the text.
  virtual bool SetText(std::string_view text) = 0;
  /// Null when the clipboard holds no text or cannot be read.
  virtual std::optional<std::string> GetText() = 0;
  /// A clipboard read only in the background (a browser's) starts that read here and
  /// returns true: the front end hands the answer to whoever asked, in a later frame.
  /// False when GetText answers at once.
  virtual bool RequestText() { return false; }
};

/// A clipboard of its own: what was set is what is read.
class MemoryClipboard final : public Clipboard {
 public:
  bool SetText(std::string_view text) override {
    text_ = std::string(text);
    return true;
  }
  std::optional<std::string> GetText() override { return text_; }

 private:
  std::optional<std::string> text_;
};

}  // namespace brickfield
