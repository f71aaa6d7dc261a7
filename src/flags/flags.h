#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/object.h"

namespace brickfield {

/// An argument outside a helper's domain, with the failure that caused it, if any.
class ArgumentException : public std::invalid_argument {
 public:
  explicit ArgumentException(const std::string& message, std::exception_ptr inner = nullptr);

  /// The cause; null when there is none.
  const std::exception_ptr& InnerException() const { return inner_; }

 private:
  std::exception_ptr inner_;
};

/// Marks an enumeration as a flags enumeration and names it, since C++ cannot reflect the
/// name. Specialise it with `static constexpr std::string_view name`.
template <class T>
struct FlagsEnumTraits {};

/// An enumeration marked as flags whose values are 32 bits wide.
template <class T>
concept FlagsEnum = std::is_enum_v<T> && sizeof(std::underlying_type_t<T>) == 4 && requires {
  { FlagsEnumTraits<T>::name } -> std::convertible_to<std::string_view>;
};

enum class GameFlag : std::int32_t {
  None = 0,
  Player = 1,
  Enemy = 2,
  Pickup = 4,
  Bullet = 8,
  SplashDamage = 16,
  Health = 32,
  // 64 is deliberately unused.
  Cargo = 128,
  Ore = 256,
  Ship = 512,
  Finish = 1024,
  Rocket = 2048,
};

template <>
struct FlagsEnumTraits<GameFlag> {
  static constexpr std::string_view name = "GameFlag";
};

/// Anything that holds a set of flags of T.
template <FlagsEnum T>
class IFlagsBehaviour {
 public:
  virtual ~IFlagsBehaviour() = default;
  virtual bool HasFlag(T tag) const = 0;
  virtual void AddFlag(T tag) = 0;
  virtual void RemoveFlag(T tag) = 0;
};

/// Bit tests and edits on flags values, and flag edits on the IFlagsBehaviour component of
/// a scene object. Values are read as 32-bit ints; an unsigned value above the int range
/// cannot be, so Has yields false for it and Add and Remove throw ArgumentException.
struct FlagsExtensions {
  /// True when every bit of `value` is set in `self`.
  template <FlagsEnum T>
  static bool Has(T self, T value) noexcept {
    const auto s = ToInt32(self);
    const auto v = ToInt32(value);
    return s && v && (*s & *v) == *v;
  }

  /// `self` OR `value`.
  template <FlagsEnum T>
  static T Add(T self, T value) {
    const auto s = ToInt32(self);
    const auto v = ToInt32(value);
    if (!s || !v) ThrowUnreadable("append", FlagsEnumTraits<T>::name, !s ? Raw(self) : Raw(value));
    return static_cast<T>(*s | *v);
  }

  /// `self` AND NOT `value`.
  template <FlagsEnum T>
  static T Remove(T self, T value) {
    const auto s = ToInt32(self);
    const auto v = ToInt32(value);
    if (!s || !v) ThrowUnreadable("remove", FlagsEnumTraits<T>::name, !s ? Raw(self) : Raw(value));
    return static_cast<T>(*s & ~*v);
  }

  /// False when the object has no IFlagsBehaviour<T> component.
  template <FlagsEnum T>
  static bool HasFlag(const GameObject& object, T flag) {
    const auto* flags = object.GetComponent<IFlagsBehaviour<T>>();
    return flags && flags->HasFlag(flag);
  }
  template <FlagsEnum T>
  static bool HasFlag(const Component& component, T flag) {
    return HasFlag(component.gameObject(), flag);
  }

  /// Does nothing when the object has no IFlagsBehaviour<T> component.
  template <FlagsEnum T>
  static void AddFlag(GameObject& object, T flag) {
    if (auto* flags = object.GetComponent<IFlagsBehaviour<T>>()) flags->AddFlag(flag);
  }
  template <FlagsEnum T>
  static void AddFlag(Component& component, T flag) {
    AddFlag(component.gameObject(), flag);
  }

  /// Does nothing when the object has no IFlagsBehaviour<T> component.
  template <FlagsEnum T>
  static void RemoveFlag(GameObject& object, T flag) {
    if (auto* flags = object.GetComponent<IFlagsBehaviour<T>>()) flags->RemoveFlag(flag);
  }
  template <FlagsEnum T>
  static void RemoveFlag(Component& component, T flag) {
    RemoveFlag(component.gameObject(), flag);
  }

 private:
  template <FlagsEnum T>
  static std::uint32_t Raw(T value) noexcept {
    return static_cast<std::uint32_t>(static_cast<std::underlying_type_t<T>>(value));
  }
  template <FlagsEnum T>
  static std::optional<std::int32_t> ToInt32(T value) noexcept {
    const auto raw = static_cast<std::underlying_type_t<T>>(value);
    if constexpr (std::is_unsigned_v<decltype(raw)>) {
      if (raw > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    }
    return static_cast<std::int32_t>(raw);
  }
  /// Throws the ArgumentException of Add ("append") or Remove ("remove").
  [[noreturn]] static void ThrowUnreadable(std::string_view action, std::string_view typeName,
                                           std::uint32_t value);
};

/// A component holding a set of flags of T. Abstract: attach a concrete kind such as
/// GameFlags.
/// The flags library: the shipped content does not place its components.
template <FlagsEnum T>
class FlagsBehaviour : public Component, public IFlagsBehaviour<T> {
 public:
  /// The configured set.
  T flags{};

  T Flags() const { return flags; }
  void SetFlags(T value) { flags = value; }

  bool HasFlag(T flag) const override { return FlagsExtensions::Has(flags, flag); }
  /// Leaves the set as it is when the flag is already there.
  void AddFlag(T flag) override {
    if (HasFlag(flag)) return;
    flags = FlagsExtensions::Add(flags, flag);
  }
  void RemoveFlag(T flag) override { flags = FlagsExtensions::Remove(flags, flag); }

 protected:
  FlagsBehaviour() = default;
};

extern template class FlagsBehaviour<GameFlag>;

/// The flags of a scene object of the game.
/// The shipped content does not place it.
class GameFlags final : public FlagsBehaviour<GameFlag> {};

}  // namespace brickfield
