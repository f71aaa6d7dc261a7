#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brickfield {

class Log;

/// Where analytics events go. The game only needs LogEvent(name).
class AnalyticsSink {
 public:
  enum class Status { Available, Unavailable };
  virtual ~AnalyticsSink() = default;
  virtual void LogEvent(std::string_view name) = 0;
  /// Starts the dependency check; `done` is called on a later frame (Poll).
  virtual void CheckDependencies(std::function<void(Status)> done);
  /// Completes checks started on earlier frames; called once a frame by the engine.
  void Poll();

 private:
  std::vector<std::function<void(Status)>> pending_, started_;
};

/// Appends one JSON line {"time": seconds since the epoch, "event": name} a call.
class FileAnalytics : public AnalyticsSink {
 public:
  /// Never follows a link at `file`: events are written in the data folder or not at all.
  FileAnalytics(std::filesystem::path file, Log& log);
  ~FileAnalytics() override;
  FileAnalytics(const FileAnalytics&) = delete;
  FileAnalytics& operator=(const FileAnalytics&) = delete;
  void LogEvent(std::string_view name) override;

 private:
  std::filesystem::path file_;
  int fd_ = -1;
  Log& log_;
};

/// Keeps the events in memory (tests, in-memory runs).
class RecordingAnalytics : public AnalyticsSink {
 public:
  void LogEvent(std::string_view name) override { events.emplace_back(name); }
  int Count(std::string_view name) const;
  std::vector<std::string> events;
};

}  // namespace brickfield
