#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

#include "platform/coroutine_compat.h"

namespace brickfield {

class Time;

/// A routine that waits frame by frame: a C++20 coroutine driven by the frame loop.
/// Start it with Component::StartRoutine; it runs at once up to its first wait.
class Routine {
 public:
  struct promise_type {
    enum class Wait { None, Frame, Seconds, Until };
    Wait wait = Wait::None;
    double resumeAt = 0;
    std::int64_t suspendedFrame = 0;
    std::function<bool()> until;
    const Time* time = nullptr;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }

  Handle Release() { return std::exchange(h_, {}); }

 private:
  Handle h_;
};

/// Waits until the next frame's routine pass.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

/// Waits the given seconds of game time (at least one frame).
struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

/// Waits until the predicate holds, checked once a frame.
struct WaitUntil {
  std::function<bool()> predicate;
  bool await_ready() const { return predicate(); }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};

/// Identifies a running routine for StopRoutine.
struct RoutineHandle {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
};

}  // namespace brickfield
