#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "platform/engine.h"

int main(int argc, char** argv) {
  CLI::App app{"Brickfield: an idle brick-breaker"};
  app.set_version_flag("--version", std::string("brickfield ") + BRICKFIELD_VERSION);
  bool headless = false;
  int frames = 60;
  std::uint64_t seed = 1;
  app.add_flag("--headless", headless, "Run without a window");
  app.add_option("--frames", frames, "Frames to run headless")->check(CLI::NonNegativeNumber);
  app.add_option("--seed", seed, "Seed of the random generator");
  CLI11_PARSE(app, argc, argv);

  brickfield::Engine engine(brickfield::EngineConfig{.seed = seed});
  engine.RegisterScene("Empty", [](brickfield::Scene& s) { s.CreateObject("Root"); });
  engine.LoadScene("Empty");
  engine.RunFrames(frames);
  std::printf("ran %d frames\n", frames);
  return 0;
}
