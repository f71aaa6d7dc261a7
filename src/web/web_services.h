#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clipboard.h"
#include "platform/player_files.h"

namespace brickfield {

/// The browser's clipboard (navigator.clipboard through web/page.js). Writes start within
/// the tap that asked for them; where the browser refuses, the page shows the text in a box
/// to copy by hand. Reads are answered later (bf_clipboard_answer), or from the page's
/// paste box where the browser will not read.
class WebClipboard final : public Clipboard {
 public:
  bool SetText(std::string_view text) override;
  std::optional<std::string> GetText() override { return std::nullopt; }
  bool RequestText() override;
};

/// Downloads and the file picker of the page, and what it knows of the storage's
/// persistence.
class WebPlayerFiles final : public PlayerFiles {
 public:
  bool Offer(const std::filesystem::path& file) override;
  void Pick() override;
  std::string StorageNote() const override;
};

}  // namespace brickfield
