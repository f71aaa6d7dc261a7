#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>

#include "app/headless.h"
#include "platform/log.h"
#include "platform/save_transfer.h"
#include "platform/stores.h"

namespace {

// What runs with no arguments. The window front end takes this place once it is wired in;
// until then the program plays a short headless demo and says so.
int RunDefault(brickfield::HeadlessOptions options) {
  std::fprintf(stderr,
               "brickfield: no window front end yet; playing a 60 s headless demo with the bot "
               "(see --help)\n");
  options.seconds = 60;
  options.bot = true;
  return brickfield::RunHeadless(options, stdout);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Brickfield: an idle brick-breaker"};
  app.set_version_flag("--version", std::string("brickfield ") + BRICKFIELD_VERSION);
  brickfield::HeadlessOptions options;
  options.assetsDir = BRICKFIELD_ASSETS_DIR;
  bool headless = false;
  std::string assets;
  app.add_flag("--headless", headless,
               "Run without a window at 60 frames a second of game time, as fast as possible");
  app.add_option("--seconds", options.seconds, "Seconds of game time to run headless")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--seed", options.seed, "Seed of the random generator");
  app.add_option("--data-dir", options.dataDir, "Folder of save.db and analytics.jsonl");
  app.add_flag("--json", options.json, "Print the summary as one JSON object");
  app.add_flag("--bot", options.bot, "Let the bot play: it presses the buttons a person would");
  app.add_option("--assets", assets, "Folder of balance.json and layouts/ (default: the build's)");
  std::optional<std::string> exportFile, importFile;
  auto* exportOption =
      app.add_option("--export-save", exportFile, "Write both stores to FILE as JSON and exit");
  app.add_option("--import-save", importFile,
                 "Replace the save with FILE (the current one is kept as a backup) and exit")
      ->excludes(exportOption);
  CLI11_PARSE(app, argc, argv);
  if (!assets.empty()) options.assetsDir = assets;

  if (exportFile || importFile) {
    brickfield::Log log;
    const auto dir = brickfield::ResolveDataDir(options.dataDir);
    return exportFile ? brickfield::RunExportSave(dir, *exportFile, log)
                      : brickfield::RunImportSave(dir, *importFile, log);
  }

  if (!headless && argc <= 1) return RunDefault(options);
  return brickfield::RunHeadless(options, stdout);
}
