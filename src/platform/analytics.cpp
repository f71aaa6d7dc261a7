#include "platform/analytics.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/log.h"

namespace brickfield {

void AnalyticsSink::CheckDependencies(std::function<void(Status)> done) {
  pending_.push_back(std::move(done));
}

// A check completes at the second Poll after it was started, so it never completes in the
// frame that started it, wherever the engine's Poll falls in that frame.
void AnalyticsSink::Poll() {
  auto due = std::move(started_);
  started_ = std::move(pending_);
  pending_.clear();
  for (auto& done : due)
    if (done) done(Status::Available);
}

FileAnalytics::FileAnalytics(std::filesystem::path file, Log& log)
    : file_(std::move(file)), log_(log) {
  errno = 0;
  out_.open(file_, std::ios::out | std::ios::app);
  if (!out_)
    log_.Error("cannot open analytics file " + file_.string() + ": " +
               (errno ? std::strerror(errno) : "unknown error") + "; events are dropped");
}

void FileAnalytics::LogEvent(std::string_view name) {
  if (!out_) return;
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  nlohmann::ordered_json line;
  line["time"] = seconds;
  line["event"] = name;
  // Flushed at once: milestones are rare and should survive a crash.
  out_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  out_.flush();
  if (!out_) log_.Error("cannot write analytics file " + file_.string() + "; events are dropped");
}

int RecordingAnalytics::Count(std::string_view name) const {
  return static_cast<int>(std::count(events.begin(), events.end(), name));
}

}  // namespace brickfield
