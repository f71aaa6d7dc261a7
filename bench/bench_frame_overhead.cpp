// Frame loop overhead: 1000 objects, each with one component whose Update does nothing;
// and the cost of the scene's type queries on a field of 2000 components.
#include <benchmark/benchmark.h>

#include "platform/engine.h"

namespace {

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
  state.SetLabel("target <= 50 us per frame");
}
BENCHMARK(BM_FrameWith1000IdleComponents)->Unit(benchmark::kMicrosecond);

void BM_CallbackRaiseThreeListeners(benchmark::State& state) {
  brickfield::Callback<float> cb;
  float sum = 0;
  for (int i = 0; i < 3; ++i) cb.Add([&sum](float v) { sum += v; });
  for (auto _ : state) cb.Invoke(1.0f);
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_CallbackRaiseThreeListeners);

// A field like the idle game's: 500 objects of four components each, 100 of them Targets,
// the rest spread over a few unrelated types so the queries must tell them apart.
class Target : public brickfield::Component {};
class Body : public brickfield::Component {};
class Shape : public brickfield::Component {};
class Glow : public Shape {};
class Label : public brickfield::Component {};

void AddFieldObject(brickfield::Scene& s, int i) {
  brickfield::GameObject& o = s.CreateObject("o");
  o.AddComponent<Body>();
  o.AddComponent<Glow>();
  o.AddComponent<Label>();
  if (i % 5 == 0)
    o.AddComponent<Target>();
  else
    o.AddComponent<Shape>();
}

void BuildQueryField(brickfield::Scene& s) {
  for (int i = 0; i < 500; ++i) AddFieldObject(s, i);
}

void BM_FindObjectsOfType100Of2000(benchmark::State& state) {
  brickfield::Engine engine;
  engine.RegisterScene("Bench", BuildQueryField);
  brickfield::Scene& scene = engine.LoadScene("Bench");
  std::size_t found = 0;
  for (auto _ : state) {
    auto targets = scene.FindObjectsOfType<Target>();
    found = targets.size();
    benchmark::DoNotOptimize(targets.data());
  }
  state.counters["found"] = static_cast<double>(found);
  state.SetLabel("2000 components, 100 Targets");
}
BENCHMARK(BM_FindObjectsOfType100Of2000)->Unit(benchmark::kNanosecond);

// The renderer's pattern: every frame one object goes and one comes, then four queries.
void BM_FrameWithChurnAndFourQueries(benchmark::State& state) {
  brickfield::Engine engine;
  engine.RegisterScene("Bench", BuildQueryField);
  brickfield::Scene& scene = engine.LoadScene("Bench");
  std::size_t found = 0;
  int next = 500;  // the oldest goes, so the mix of types stays as built
  for (auto _ : state) {
    scene.Destroy(scene.roots().front()->gameObject());
    AddFieldObject(scene, next++);
    found = scene.FindObjectsOfType<Target>().size() + scene.FindObjectsOfType<Shape>().size() +
            scene.FindObjectsOfType<Label>().size() + (scene.FindObjectOfType<Body>() ? 1 : 0);
    engine.Frame(1.0f / 60.0f);
  }
  benchmark::DoNotOptimize(found);
  state.SetLabel("2000 components; the frame itself included");
}
BENCHMARK(BM_FrameWithChurnAndFourQueries)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
