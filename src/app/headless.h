#pragma once

#include <cstdio>

#include "app/run_options.h"

namespace brickfield {

/// The program's idle game without a window: runs the session for the options' seconds at
/// a fixed 60 frames a second, makes the presses, the screenshot and the report asked for,
/// prints the summary (a line, or JSON) to `out`, and returns the exit code: 0, 1 when an
/// error line was logged or an output could not be made, 2 when it could not start.
int RunHeadless(const RunOptions& options, std::FILE* out);

/// The program's level mode: headless (as fast as it goes, printing a line per level
/// played and a summary), or in the options' window. Returns 0, 1 when an error line was
/// logged, 2 when it could not start.
int RunLevelMode(const RunOptions& options);

}  // namespace brickfield
