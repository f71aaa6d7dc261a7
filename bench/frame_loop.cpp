// Frame loop overhead: 1000 objects, each with one component whose Update does nothing.
#include <benchmark/benchmark.h>

#include "platform/engine.h"

namespace {

// Times two costs apart, one frame over many idle objects and one callback raise, with the setup
// done before each timed loop so that it stays out of the result.
class Idle : public brickfield::Component {
 public:
  void Update() override { benchmark::DoNotOptimize(this); }
};

void BM_FrameWith1000IdleComponents(benchmark::State& state) {
  brickfield::Engine engine;
  engine.RegisterScene("Bench", [](brickfield::Scene& s) {
    for (int i = 0; i < 1000; ++i) s.CreateObject("o").AddComponent<Idle>();
  });
  engine.LoadScene("Bench");
  for (auto _ : state) engine.Frame(1.0f / 60.0f);
  // Only text in the report; a slower frame does not fail the run.
  state.SetLabel("target <= 50 us per frame");
}
BENCHMARK(BM_FrameWith1000IdleComponents)->Unit(benchmark::kMicrosecond);

void BM_CallbackRaiseThreeListeners(benchmark::State& state) {
  brickfield::Callback<float> cb;
  float sum = 0;
  for (int i = 0; i < 3; ++i) cb.Add([&sum](float v) { sum += v; });
  for (auto _ : state) cb.Invoke(1.0f);
  // Marks the listeners' sum as used, so the optimizer cannot drop their additions.
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_CallbackRaiseThreeListeners);

}  // namespace

BENCHMARK_MAIN();
