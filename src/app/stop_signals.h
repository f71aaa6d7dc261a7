#pragma once

#include <csignal>
#include <iterator>

namespace brickfield {

/// A polite kill, Ctrl+C or the terminal closing ends a run as its last frame would: the
/// stores are committed, the summary printed or the window closed. While one of these lives,
/// SIGTERM, SIGHUP and SIGINT only note the signal; the previous handlers come back when the
/// outermost goes. Nested ones (the program's own, then a run's) share the outermost's
/// handlers and what it noted, so a signal that came during start-up is not forgotten.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  /// The signal received since the outermost was made, or 0. Read it once a frame.
  static int Received();

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
  struct sigaction old_[std::size(kSignals)]{};
  bool outermost_ = false;
};

}  // namespace brickfield
