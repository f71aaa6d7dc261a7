#include "app/stop_signals.h"

namespace brickfield {

namespace {

// Set from the handler, read once a frame: the only state a handler may touch.
volatile std::sig_atomic_t gStopSignal = 0;
// Main thread only.
int gDepth = 0;

extern "C" void OnStopSignal(int signal) { gStopSignal = signal; }

}  // namespace

StopSignals::StopSignals() {
  if (gDepth++ > 0) return;
  outermost_ = true;
  gStopSignal = 0;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &old_[i]);
}

StopSignals::~StopSignals() {
  --gDepth;
  if (!outermost_) return;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &old_[i], nullptr);
  gStopSignal = 0;
}

int StopSignals::Received() { return static_cast<int>(gStopSignal); }

}  // namespace brickfield
