#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/engine.h"

namespace brickfield::testing {

/// An engine with in-memory stores, a fixed frame time, a seeded generator, a settable
/// local clock, captured log lines and recorded analytics.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : engine(EngineConfig{.seed = 42, .captureLog = true}) {
    engine.clock().Set({2026, 12, 23, 12, 0});
  }

  /// Registers `build` as scene "Test" and loads it.
  Scene& LoadScene(std::function<void(Scene&)> build, std::string name = "Test") {
    engine.RegisterScene(name, std::move(build));
    return engine.LoadScene(name);
  }
  Scene& scene() { return *engine.scene(); }
  void RunFrames(int n) { engine.RunFrames(n, dt); }
  void RunSeconds(float s) { engine.RunSeconds(s, dt); }
  Log& log() { return engine.log(); }
  /// Error lines besides the reports of references a small fixture leaves out on purpose
  /// ("... is not set").
  int ErrorsBesidesUnwired() {
    int n = 0;
    for (const Log::Line& l : log().lines())
      n += l.level == Log::Level::Error && l.text.find(" is not set") == std::string::npos;
    return n;
  }
  RecordingAnalytics& analytics() { return static_cast<RecordingAnalytics&>(engine.analytics()); }

  float dt = 1.0f / 60.0f;
  Engine engine;
};

}  // namespace brickfield::testing
