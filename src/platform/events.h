#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace brickfield {

/// Marks how long a receiver lives. Listeners keep a weak watch on it and are skipped
/// (then dropped) once it has ended, so a long-lived sender never calls a dead receiver.
class Lifetime {
 public:
  Lifetime() : token_(std::make_shared<char>(0)) {}
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  std::weak_ptr<void> Watch() const { return token_; }
  void End() { token_.reset(); }
  bool alive() const { return token_ != nullptr; }

 private:
  std::shared_ptr<char> token_;
};

namespace detail {
template <auto Method>
struct MethodTag {
  static constexpr char tag = 0;
};
template <class R>
concept HasLifetime = requires(const R& r) {
  { r.lifetime() } -> std::convertible_to<const Lifetime&>;
};
}  // namespace detail

/// A list of listeners, used both for callback lists subscribed in code and for
/// configured events wired by content. Listeners run synchronously in the order added,
/// over a snapshot taken when the list is raised: adding or removing during a raise
/// changes only later raises. A listener is identified by (receiver, operation); adding
/// it twice makes it run twice, removing takes away the most recent match.
template <class... Args>
class Callback {
 public:
  using Fn = std::function<void(Args...)>;

  /// Subscribes receiver->Method. A receiver with a lifetime() (every component) is
  /// dropped automatically once it is destroyed.
  template <auto Method, class R>
  void Add(R* receiver) {
    const Lifetime* guard = nullptr;
    if constexpr (detail::HasLifetime<R>) guard = &receiver->lifetime();
    Insert(
        receiver, &detail::MethodTag<Method>::tag, {},
        [receiver](Args... args) { std::invoke(Method, receiver, args...); }, guard);
  }
  template <auto Method, class R>
  void Remove(R* receiver) {
    Erase(receiver, &detail::MethodTag<Method>::tag, {});
  }

  /// Subscribes a function under the name of an operation of `receiver`. As with the
  /// method form, a receiver with a lifetime() is dropped once it is destroyed: the guard
  /// comes from the receiver itself, so it cannot be left out by mistake.
  template <class R>
  void Add(R* receiver, std::string_view op, Fn fn) {
    const Lifetime* guard = nullptr;
    if constexpr (detail::HasLifetime<R>) guard = &receiver->lifetime();
    Insert(receiver, nullptr, op, std::move(fn), guard);
  }
  void Remove(const void* receiver, std::string_view op) { Erase(receiver, nullptr, op); }

  /// Subscribes an anonymous function; it can only be removed by Clear.
  void Add(Fn fn, const Lifetime* guard = nullptr) {
    Insert(nullptr, nullptr, {}, std::move(fn), guard);
  }

  void Invoke(Args... args) const {
    const auto snapshot = entries_;
    if (!snapshot) return;
    for (const Entry& e : *snapshot) {
      if (e.guarded && e.guard.expired()) continue;
      e.fn(args...);
    }
  }
  void operator()(Args... args) const { Invoke(args...); }

  /// Listeners whose receivers are still alive.
  int Count() const {
    int n = 0;
    if (entries_)
      for (const Entry& e : *entries_)
        if (!e.guarded || !e.guard.expired()) ++n;
    return n;
  }
  bool empty() const { return Count() == 0; }
  void Clear() { entries_.reset(); }

 private:
  struct Entry {
    const void* receiver;
    const void* tag;
    std::string op;
    Fn fn;
    std::weak_ptr<void> guard;
    bool guarded;
  };

  void Insert(const void* receiver, const void* tag, std::string_view op, Fn fn,
              const Lifetime* guard) {
    auto next = std::make_shared<std::vector<Entry>>();
    if (entries_) {
      next->reserve(entries_->size() + 1);
      for (const Entry& e : *entries_)
        if (!e.guarded || !e.guard.expired()) next->push_back(e);
    }
    Entry e{receiver, tag, std::string(op), std::move(fn), {}, guard != nullptr};
    if (guard) e.guard = guard->Watch();
    next->push_back(std::move(e));
    entries_ = std::move(next);
  }

  void Erase(const void* receiver, const void* tag, std::string_view op) {
    if (!entries_) return;
    for (auto i = entries_->size(); i-- > 0;) {
      const Entry& e = (*entries_)[i];
      if (e.receiver == receiver && e.tag == tag && e.op == op) {
        auto next = std::make_shared<std::vector<Entry>>(*entries_);
        next->erase(next->begin() + static_cast<std::ptrdiff_t>(i));
        entries_ = std::move(next);
        return;
      }
    }
  }

  // Copy-on-write: a raise holds the list it started with.
  std::shared_ptr<const std::vector<Entry>> entries_;
};

/// Configured events are the same type: content wires them, code may add to them.
template <class... Args>
using Event = Callback<Args...>;

}  // namespace brickfield
