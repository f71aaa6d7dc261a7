#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace brickfield {

class Engine;
struct IdleContent;

/// Appends JSON lines to a file: the idle game's stored figures as opened ("loaded"), the
/// wall-clock moment frames begin ("run"), and for every commit of the stores, before it
/// reaches the file, the figures it commits ("commit", numbered from 1); a commit that fails
/// is followed by a "rollback" line with its number. Each line goes straight to the file,
/// unbuffered, so it survives a kill of the process the moment it is written.
class CommitTrace {
 public:
  /// Creates `file` anew and watches the engine's stores from now on; null with one line in
  /// `error` when it cannot be written.
  static std::unique_ptr<CommitTrace> Open(const std::filesystem::path& file, Engine& engine,
                                           const IdleContent& content, std::string* error);
  virtual ~CommitTrace() = default;

  /// The "loaded" line.
  virtual void Loaded() = 0;
  /// The "run" line, at `gameSeconds` of game time.
  virtual void FramesBegin(double gameSeconds) = 0;
};

}  // namespace brickfield
