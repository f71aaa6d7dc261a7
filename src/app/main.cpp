#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>

#include "framework/game_state.h"
#include "platform/engine.h"

namespace {

// Until the idle scene exists, the program runs an empty scene with a state machine.
void BuildEmptyScene(brickfield::Scene& s) {
  auto& root = s.CreateObject("Game");
  auto& game = root.AddComponent<brickfield::Game>();
  auto& state = s.CreateObject("Idle", &root.transform()).AddComponent<brickfield::GameState>();
  game._startState = &state;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Brickfield: an idle brick-breaker"};
  app.set_version_flag("--version", std::string("brickfield ") + BRICKFIELD_VERSION);
  bool headless = false;
  int frames = 60;
  std::uint64_t seed = 1;
  std::optional<std::string> dataDir;
  app.add_flag("--headless", headless, "Run without a window");
  app.add_option("--frames", frames, "Frames to run headless (60 a second of game time)")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--seed", seed, "Seed of the random generator");
  app.add_option("--data-dir", dataDir, "Folder of save.db and analytics.jsonl");
  CLI11_PARSE(app, argc, argv);

  brickfield::Log bootLog;
  const auto dir = brickfield::ResolveDataDir(dataDir);
  auto storage = brickfield::Storage::OpenFolder(dir, bootLog);
  if (!storage) return 2;  // the store has said why, in one line

  brickfield::Engine engine(brickfield::EngineConfig{
      .seed = seed,
      .storage = std::move(storage),
      .analytics = std::make_unique<brickfield::FileAnalytics>(dir / "analytics.jsonl", bootLog)});
  engine.RegisterScene("Empty", BuildEmptyScene);
  engine.LoadScene("Empty");
  engine.RunFrames(frames);
  engine.UnloadScene();
  std::printf("ran %d frames; data folder %s\n", frames, dir.c_str());
  return engine.log().ErrorCount() == 0 ? 0 : 1;
}
