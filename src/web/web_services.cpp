/*
 * Passes clipboard, file and storage requests to optional hooks on the page's Module object; a
 * missing hook is skipped or read as 0.
 */
#include "web/web_services.h"

#include <emscripten.h>

namespace brickfield {

bool WebClipboard::SetText(std::string_view text) {
  // UTF8ToString reads up to a zero byte, which a string_view need not have.
  const std::string copy(text);
  return EM_ASM_INT(
             { return Module.bfClipboardWrite ? Module.bfClipboardWrite(UTF8ToString($0)) : 0; },
             copy.c_str()) != 0;
}

bool WebClipboard::RequestText() {
  EM_ASM({
    if (Module.bfClipboardRead) Module.bfClipboardRead();
  });
  return true;
}

bool WebPlayerFiles::Offer(const std::filesystem::path& file) {
  // The temporary path string lives until the call returns.
  return EM_ASM_INT({ return Module.bfOfferFile ? Module.bfOfferFile(UTF8ToString($0)) : 0; },
                    file.string().c_str()) != 0;
}

void WebPlayerFiles::Pick() {
  EM_ASM({
    if (Module.bfPickFile) Module.bfPickFile();
  });
}

std::string WebPlayerFiles::StorageNote() const {
  const int state =
      EM_ASM_INT({ return Module.bfStoragePersisted ? Module.bfStoragePersisted() : 0; });
  // 1 kept for good, 0 not asked yet, -1 refused.
  // One line of the settings page.
  if (state > 0) return "Save protected from clean-up.";
  // Both 0 and -1 end here, as does a page without the hook.
  return "Save not protected: keep backups.";
}

}  // namespace brickfield
