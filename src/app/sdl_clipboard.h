#pragma once

#include "platform/clipboard.h"

namespace brickfield {

/// The system clipboard through SDL; SDL's video must be running while it is used. Where SDL
/// has no system clipboard (the browser build), it keeps the text within the process.
class SdlClipboard final : public Clipboard {
 public:
  bool SetText(std::string_view text) override;
  std::optional<std::string> GetText() override;
};

}  // namespace brickfield
