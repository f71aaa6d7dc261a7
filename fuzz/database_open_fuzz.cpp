// Any bytes as save.db (and, after a marker, as its WAL): the stores open, or refuse with one
// error line; a damaged file is moved aside unchanged and a fresh store is made.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/log.h"
#include "platform/stores.h"

namespace {

namespace fs = std::filesystem;

// Splits an input into the database and its WAL.
constexpr std::string_view kWalMarker{"\0BRICKFIELD-WAL\0", 16};

const fs::path& Folder() {
  static const fs::path dir = [] {
    // libFuzzer ends without running exit handlers, so scripts/fuzz names a folder it
    // removes afterwards. Memory-backed when the machine has it: each run syncs a few files.
    const char* given = std::getenv("BRICKFIELD_FUZZ_TMP");
    std::string base = given                          ? std::string(given)
                       : fs::is_directory("/dev/shm") ? std::string("/dev/shm")
                                                      : fs::temp_directory_path().string();
    std::string pattern = base + "/brickfield-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

void Write(const fs::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path& dir = Folder();
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t marker = input.find(kWalMarker);
  const std::string_view database = input.substr(0, marker);
  Write(dir / "save.db", database);
  if (marker != std::string_view::npos)
    Write(dir / "save.db-wal", input.substr(marker + kWalMarker.size()));

  brickfield::Log log;
  log.SetCapture(true);
  auto storage = brickfield::Storage::OpenFolder(dir, log);
  if (!storage) {
    if (log.ErrorCount() != 1) __builtin_trap();
  } else {
    if (log.ErrorCount() > 1) __builtin_trap();
    storage->prefs().SetInt("probe", 1);
    storage->saves().Save("probe", 2);
    storage->Commit();
    if (storage->prefs().GetInt("probe") != 1 || storage->saves().LoadInt("probe") != 2)
      __builtin_trap();
    storage.reset();
  }
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const bool moved = name.rfind("save.db.corrupt-", 0) == 0;
    const bool companion = name.size() > 4 && (name.ends_with("-wal") || name.ends_with("-shm"));
    if (moved && !companion && Read(entry.path()) != database) __builtin_trap();
  }
  return 0;
}
