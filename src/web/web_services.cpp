#include "web/web_services.h"

#include <emscripten.h>

#include <algorithm>
#include <system_error>
#include <vector>

namespace brickfield {

bool WebClipboard::SetText(std::string_view text) {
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
  return EM_ASM_INT({ return Module.bfOfferFile ? Module.bfOfferFile(UTF8ToString($0)) : 0; },
                    file.string().c_str()) != 0;
}

void WebPlayerFiles::Pick() {
  EM_ASM({
    if (Module.bfPickFile) Module.bfPickFile();
  });
}

std::string WebPlayerFiles::StorageNote() const {
  const int state = EM_ASM_INT({ return Module.bfStoragePersisted ? Module.bfStoragePersisted() : 0; });
  // 1 kept for good, 0 not asked yet, -1 refused.
  // One line of the settings page.
  if (state > 0) return "Save protected from clean-up.";
  return "Save not protected: keep backups.";
}

void PruneBackups(const std::filesystem::path& folder, std::size_t keep) {
  std::error_code ec;
  std::vector<std::filesystem::path> downloads, imports;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file(ec)) continue;
    if (name.rfind("backup-", 0) == 0 && name.size() > 5 &&
        name.compare(name.size() - 5, 5, ".json") == 0)
      downloads.push_back(entry.path());
    else if (name.rfind("save.db.backup-", 0) == 0)
      imports.push_back(entry.path());
  }
  for (auto* list : {&downloads, &imports}) {
    std::sort(list->begin(), list->end());
    if (list->size() <= keep) continue;
    for (std::size_t i = 0; i + keep < list->size(); ++i) std::filesystem::remove((*list)[i], ec);
  }
}

}  // namespace brickfield
