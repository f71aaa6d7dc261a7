#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/number_text.h"

namespace brickfield {

class Session;

/// Runs the started session in a window until it closes, calling its AfterFrame after every
/// frame; returns the exit code. The window front end provides it.
using LevelWindowLoop = std::function<int(Session& session)>;

/// The command line's choices: what both games take, then a part for each mode.
struct RunOptions {
  /// --data-dir; unset falls back as ResolveDataDir says.
  std::optional<std::string> dataDir;
  /// Where balance.json, layouts/ and levels.json live.
  std::filesystem::path assetsDir;
  std::uint64_t seed = 1;
  /// Without a window, at a fixed 60 frames a second as fast as the machine allows.
  bool headless = false;
  /// The idle game's bot, or the level mode's pilot.
  bool bot = false;
  /// Seconds of game time headless, at 60 frames a second.
  double seconds = 60;
  /// Written from the last frame when set (the same drawing as the window).
  std::string screenshot;
  int screenshotWidth = 720;
  int screenshotHeight = 1280;
  /// Buttons pressed by name after the run, a quarter second of game time apart, so a
  /// screenshot can show any page.
  std::vector<std::string> press;
  /// The number symbols of the game's current-culture texts (TakeDeviceLocale).
  Culture culture;

  /// The idle game's own choices.
  struct Idle {
    bool json = false;
    /// Game time runs at most this many times as fast as wall time; 0 runs unpaced.
    double realtimeFactor = 0;
    /// When set, every commit of the stores is traced to this file (IdleSession::TraceCommits).
    std::string traceCommits;
    /// The summary carries IdleSession::StateHash().
    bool hash = false;
    /// When set, the balance report of the run is drawn to this PNG.
    std::string report;
    /// The run is drawn (a window, a page): the drawing-only effects are built. A screenshot
    /// asks for them too.
    bool effects = false;
    /// The bot also taps the blocks now and then (its seeded game changes with it).
    bool botTaps = false;
    /// --set "path=value" overrides of balance.json, applied before it is read.
    std::vector<std::string> balanceOverrides;
  } idle;

  /// The level mode's own choices.
  struct Levels {
    /// Stop once this many level results have been shown and left (0: run the seconds).
    int levels = 0;
    /// Where the result lines go; null is standard output.
    std::ostream* out = nullptr;
    /// Keep the stores in memory instead of the data folder (tests).
    bool inMemory = false;
    /// The window; without it a windowed run is refused.
    LevelWindowLoop runWindow;
  } levels;
};

/// Takes the device's locale for the process, once at start, and returns its number symbols
/// for the game's current-culture texts. The program's own summaries, files and parsing keep
/// the "C" number form.
Culture TakeDeviceLocale();

}  // namespace brickfield
