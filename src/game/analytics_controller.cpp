/*
 * Logs one-time milestone events and asks the analytics service, once at start, whether it can be
 * used. The answer arrives in a callback that either keeps the service or logs an error.
 */
#include "game/analytics_controller.h"

#include <memory>
#include <string>

#include "framework/data_variables.h"
#include "platform/log.h"
#include "platform/scene.h"

namespace brickfield {

namespace {
std::string_view StatusName(AnalyticsSink::Status status) {
  switch (status) {
    case AnalyticsSink::Status::Available:
      return "Available";
    case AnalyticsSink::Status::Unavailable:
      return "Unavailable";
  }
  // Reached only by a value outside the enumerators above.
  return "Unknown";
}
}  // namespace

bool LogEventOnce(const Scene& scene, BoolData& flag, std::string_view eventName) {
  // A set flag ends the call before anything is logged, so a repeat touches neither the service
  // nor the flag.
  if (flag.Value()) return false;
  scene.analytics().LogEvent(eventName);
  flag.SetValue(true);
  return true;
}

void AnalyticsController::Start() {
  // The check completes on a later frame, when this component may already be gone.
  std::weak_ptr<void> alive = lifetime().Watch();
  scene().analytics().CheckDependencies([this, alive](AnalyticsSink::Status status) {
    if (!alive.expired()) OnDependencies(status);
  });
}

void AnalyticsController::OnDependencies(AnalyticsSink::Status status) {
  if (status == AnalyticsSink::Status::Available) {
    _analyticsApp = &scene().analytics();
    _init = true;
  } else {
    scene().log().Error("Could not resolve all analytics dependencies: " +
                        std::string(StatusName(status)));
  }
}

}  // namespace brickfield
