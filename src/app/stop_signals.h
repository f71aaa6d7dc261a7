#pragma once

#include <csignal>
#include <iterator>

namespace brickfield {

/// A polite kill (or the terminal closing) ends a headless run as its last frame would:
/// the stores are committed and the summary printed. While one of these lives, SIGTERM,
/// SIGHUP and SIGINT only note the signal; the previous handlers come back after.
class StopSignals {
 public:
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  /// The signal received since construction, or 0. Read it once a frame.
  static int Received();

 private:
  static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
  struct sigaction old_[std::size(kSignals)]{};
};

}  // namespace brickfield
