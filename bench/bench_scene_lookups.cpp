// The scene's costs the idle game meets on every frame and every press: a frame of a
// thousand components of which few override a per-frame hook, a lookup by name among a
// few hundred objects, and a lookup by type on one object.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/engine.h"

namespace {

using namespace brickfield;

class Quiet : public Component {};
class Other : public Component {};
class Busy : public Component {
 public:
  void Update() override { benchmark::DoNotOptimize(this); }
  void FixedUpdate() override { benchmark::DoNotOptimize(this); }
};

// The idle game's mix: about 1,040 components, 34 of them with a per-frame hook.
void BM_FrameWith1040ComponentsOf34Hooked(benchmark::State& state) {
  Engine engine;
  engine.RegisterScene("Bench", [](Scene& s) {
    for (int i = 0; i < 1040; ++i) {
      // Built by append: "o" + std::to_string trips a false -Wrestrict in GCC 12.
      std::string name = "o";
      name += std::to_string(i);
      GameObject& o = s.CreateObject(name);
      if (i % 30 == 0)
        o.AddComponent<Busy>();
      else
        o.AddComponent<Quiet>();
    }
  });
  engine.LoadScene("Bench");
  for (auto _ : state) engine.Frame(1.0f / 60.0f);
}
BENCHMARK(BM_FrameWith1040ComponentsOf34Hooked)->Unit(benchmark::kMicrosecond);

// 410 objects under a few parents, as the interface builds them; the name asked for is
// among the last made.
void BM_FindByNameAmong410(benchmark::State& state) {
  Engine engine;
  engine.RegisterScene("Bench", [](Scene& s) {
    for (int p = 0; p < 10; ++p) {
      GameObject& page = s.CreateObject("Page" + std::to_string(p));
      for (int i = 0; i < 40; ++i)
        s.CreateObject("Row" + std::to_string(p) + "_" + std::to_string(i), &page.transform());
    }
  });
  Scene& scene = engine.LoadScene("Bench");
  GameObject* found = nullptr;
  for (auto _ : state) {
    found = scene.Find("Row9_35");
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(BM_FindByNameAmong410);

// A button-like object of four components; the one asked for is the last.
void BM_GetComponentLastOfFour(benchmark::State& state) {
  Engine engine;
  engine.RegisterScene("Bench", [](Scene& s) {
    GameObject& o = s.CreateObject("Button");
    o.AddComponent<Quiet>();
    o.AddComponent<Other>();
    o.AddComponent<Quiet>();
    o.AddComponent<Busy>();
  });
  Scene& scene = engine.LoadScene("Bench");
  GameObject& o = *scene.Find("Button");
  Busy* found = nullptr;
  for (auto _ : state) {
    found = o.GetComponent<Busy>();
    benchmark::DoNotOptimize(found);
  }
  state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(BM_GetComponentLastOfFour);

}  // namespace

BENCHMARK_MAIN();
