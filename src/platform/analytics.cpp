#include "platform/analytics.h"

#include <fcntl.h>
#include <unistd.h>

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
  fd_ = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0)
    log_.Error("cannot open analytics file " + file_.string() + ": " + std::strerror(errno) +
               "; events are dropped");
}

FileAnalytics::~FileAnalytics() {
  if (fd_ >= 0) ::close(fd_);
}

void FileAnalytics::LogEvent(std::string_view name) {
  if (fd_ < 0) return;
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
  nlohmann::ordered_json line;
  line["time"] = seconds;
  line["event"] = name;
  // Written at once, in one call: milestones are rare and should survive a crash.
  const std::string text =
      line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      log_.Error("cannot write analytics file " + file_.string() + ": " + std::strerror(errno) +
                 "; events are dropped");
      ::close(fd_);
      fd_ = -1;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

int RecordingAnalytics::Count(std::string_view name) const {
  return static_cast<int>(std::count(events.begin(), events.end(), name));
}

}  // namespace brickfield
