#pragma once
// Shared by the long simulated-play benchmarks: memory read-outs and the one-shot runner.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace brickfield::bench {

/// A field of /proc/self/status ("VmRSS:", "VmHWM:") in MiB; 0 without /proc.
inline double StatusMiB(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0)
      return std::strtod(line.c_str() + field.size(), nullptr) / 1024.0;
  return 0;
}

/// Peak resident memory so far in MiB (VmHWM, or getrusage without /proc).
inline double PeakMiB() {
  if (const double hwm = StatusMiB("VmHWM:"); hwm > 0) return hwm;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

/// Takes --sim_hours=H and --seed=S off the command line (the rest go to the benchmark
/// library) and runs `fn` once, timed in real seconds.
inline int RunOnce(const char* name, void (*fn)(benchmark::State&), int argc, char** argv,
                   double* hours, std::uint64_t* seed) {
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.rfind("--sim_hours=", 0) == 0)
      *hours = std::strtod(argv[i] + 12, nullptr);
    else if (arg.rfind("--seed=", 0) == 0)
      *seed = std::strtoull(argv[i] + 7, nullptr, 10);
    else
      argv[kept++] = argv[i];
  }
  argc = kept;
  benchmark::RegisterBenchmark(name, fn)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace brickfield::bench
