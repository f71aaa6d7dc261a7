/*
 * Tests flag-style enums at three levels: which enum types the flag functions accept, checked at
 * compile time; the bit arithmetic of Has, Add and Remove on plain values; and the calls that go
 * through components and game objects. The enums declared here each probe one acceptance rule, and
 * the static_asserts stop the build if a rule changes. The value tests run from tables of cases,
 * while the object tests share a fixture with one object that carries flags and one that does not.
 */
#include "flags/flags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/engine_fixture.h"

namespace brickfield {
namespace {

// 32 bits wide, but its top bit cannot be read as a 32-bit int.
enum class WideFlags : std::uint32_t { None = 0, Low = 1, Top = 0x80000000u };
enum class OtherFlags : std::int32_t { None = 0, A = 1 };
enum class Unmarked : std::int32_t { A = 1 };
// Narrow and Long get names below just as the accepted enums do, so it is their width, 16 and 64
// bits, that gets them rejected.
enum class Narrow : std::int16_t { A = 1 };
enum class Long : std::int64_t { A = 1 };

}  // namespace

// The unnamed namespace is closed around these specializations because they must sit in the
// namespace of the primary template. They also have to come before the first FlagsEnum check on
// their type. The name given here is the one the exception messages quote.
template <>
struct FlagsEnumTraits<WideFlags> {
  static constexpr std::string_view name = "WideFlags";
};
template <>
struct FlagsEnumTraits<OtherFlags> {
  static constexpr std::string_view name = "OtherFlags";
};
template <>
struct FlagsEnumTraits<Narrow> {
  static constexpr std::string_view name = "Narrow";
};
template <>
struct FlagsEnumTraits<Long> {
  static constexpr std::string_view name = "Long";
};

namespace {

// Turns a call that would not compile into false, so that a rejected type can be asserted instead
// of breaking the build.
template <class T>
concept CanAdd = requires(T a) {
  FlagsExtensions::Add(a, a);
};
template <class T>
concept CanHasFlag = requires(GameObject& o, T a) {
  FlagsExtensions::HasFlag(o, a);
};

static_assert(FlagsEnum<GameFlag>);
static_assert(FlagsEnum<WideFlags>);
static_assert(!FlagsEnum<int>);
static_assert(!FlagsEnum<Unmarked>);  // no name, so not marked as flags
static_assert(!FlagsEnum<Narrow>);
static_assert(!FlagsEnum<Long>);
static_assert(CanAdd<GameFlag> && CanHasFlag<GameFlag>);
static_assert(!CanAdd<int> && !CanAdd<Unmarked> && !CanAdd<Long>);
static_assert(!CanHasFlag<Unmarked> && !CanHasFlag<Narrow>);

// A scoped enum has no built-in | operator, so the bits are joined as integers and cast back.
constexpr GameFlag Both(GameFlag a, GameFlag b) {
  return static_cast<GameFlag>(static_cast<std::int32_t>(a) | static_cast<std::int32_t>(b));
}

using enum GameFlag;
const GameFlag kPlayerEnemy = Both(Player, Enemy);
const GameFlag kSixtyFour = static_cast<GameFlag>(64);

// A combined value needs all its bits: Player alone does not have kPlayerEnemy. None asks for no
// bits, so even None has it. Health and Cargo together make 160, which is 128 + 32, so 64 is
// absent although it is smaller than the whole; a comparison by size would get this wrong.
TEST(FlagsExtensionsTest, HasNeedsEveryBitOfTheValue) {
  struct Case {
    GameFlag self, value;
    bool has;
  };
  const Case cases[] = {
      {None, None, true},
      {Rocket, None, true},
      {Player, Player, true},
      {kPlayerEnemy, Player, true},
      {kPlayerEnemy, Enemy, true},
      {Player, kPlayerEnemy, false},
      {Enemy, kPlayerEnemy, false},
      {kPlayerEnemy, kPlayerEnemy, true},
      {Player, Enemy, false},
      {None, Player, false},
      {Both(Health, Cargo), kSixtyFour, false},
      {kSixtyFour, kSixtyFour, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FlagsExtensions::Has(c.self, c.value), c.has)
        << static_cast<int>(c.self) << " has " << static_cast<int>(c.value);
}

TEST(FlagsExtensionsTest, AddAndRemoveEditBits) {
  struct Case {
    GameFlag (*op)(GameFlag, GameFlag);
    GameFlag self, value, result;
  };
  // Naming the template argument picks one instantiation, whose address fits the op field, so both
  // operations can share a table.
  const auto add = &FlagsExtensions::Add<GameFlag>;
  const auto remove = &FlagsExtensions::Remove<GameFlag>;
  const Case cases[] = {
      {add, None, Player, Player},
      {add, Player, Player, Player},
      {add, Player, None, Player},
      {add, Player, Enemy, kPlayerEnemy},
      {add, Health, Cargo, static_cast<GameFlag>(160)},
      {add, Rocket, kPlayerEnemy, static_cast<GameFlag>(2051)},
      {remove, kPlayerEnemy, Player, Enemy},
      {remove, Player, Enemy, Player},  // not set: unchanged
      {remove, Player, None, Player},
      {remove, kPlayerEnemy, kPlayerEnemy, None},
      {remove, Both(Ore, Ship), Both(Ship, Finish), Ore},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.op(c.self, c.value), c.result)
        << (c.op == add ? "add " : "remove ") << static_cast<int>(c.value) << " to "
        << static_cast<int>(c.self);
}

// The exception Add or Remove throws, checked for type and cause.
template <class F>
std::string ArgumentMessage(F op) {
  // An exception of another type leaves this function and fails the test in the caller. The cause
  // is rethrown because an exception_ptr does not reveal its type otherwise.
  try {
    op();
  } catch (const ArgumentException& e) {
    EXPECT_TRUE(e.InnerException());
    EXPECT_THROW(std::rethrow_exception(e.InnerException()), std::out_of_range);
    return e.what();
  }
  // Reached when op returns normally. The empty string returned next also fails the caller's
  // comparison with the expected message.
  ADD_FAILURE() << "no ArgumentException";
  return {};
}

// Top is 2147483648, one more than a 32-bit int can hold. Has answers false when either side is
// unreadable, even for Top against itself or None, whereas Add and Remove throw, whichever
// argument holds the value.
TEST(FlagsExtensionsTest, ValuesBeyondTheIntRangeCannotBeRead) {
  using W = WideFlags;
  EXPECT_TRUE(FlagsExtensions::Has(W::Low, W::Low));
  EXPECT_FALSE(FlagsExtensions::Has(W::Top, W::Top));
  EXPECT_FALSE(FlagsExtensions::Has(W::Top, W::None));
  EXPECT_FALSE(FlagsExtensions::Has(W::Low, W::Top));
  EXPECT_EQ(FlagsExtensions::Add(W::None, W::Low), W::Low);
  EXPECT_EQ(FlagsExtensions::Remove(W::Low, W::Low), W::None);

  EXPECT_EQ(ArgumentMessage([] { FlagsExtensions::Add(W::Low, W::Top); }),
            "Could not append value from enumerated type 'WideFlags'.");
  EXPECT_EQ(ArgumentMessage([] { FlagsExtensions::Add(W::Top, W::None); }),
            "Could not append value from enumerated type 'WideFlags'.");
  EXPECT_EQ(ArgumentMessage([] { FlagsExtensions::Remove(W::Top, W::Low); }),
            "Could not remove value from enumerated type 'WideFlags'.");
  EXPECT_THROW(FlagsExtensions::Remove(W::Low, W::Top), std::invalid_argument);
}

class Marker : public Component {};

// The pointers are filled while the scene loads and the fixture never deletes them. The rock has a
// Marker but no GameFlags, which gives the helpers a component whose object has no flags.
class FlagsOnObjectsTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    LoadScene([this](Scene& s) {
      ship = &s.CreateObject("Ship");
      flags = &ship->AddComponent<GameFlags>();
      flags->flags = Player;
      marker = &ship->AddComponent<Marker>();
      rock = &s.CreateObject("Rock");
      rockMarker = &rock->AddComponent<Marker>();
    });
  }

  GameObject* ship = nullptr;
  GameFlags* flags = nullptr;
  Marker* marker = nullptr;
  GameObject* rock = nullptr;
  Marker* rockMarker = nullptr;
};

// The steps build on each other: Player, then both flags after adding Enemy, then Enemy alone once
// Player is removed. Adding a flag twice or removing one that is not set changes nothing.
TEST_F(FlagsOnObjectsTest, BehaviourAddsOnlyMissingFlagsAndRemovesWithoutTest) {
  flags->AddFlag(None);
  EXPECT_EQ(flags->Flags(), Player);
  EXPECT_TRUE(flags->HasFlag(None));

  EXPECT_FALSE(flags->HasFlag(kPlayerEnemy));
  flags->AddFlag(Enemy);
  EXPECT_TRUE(flags->HasFlag(kPlayerEnemy));
  flags->AddFlag(Enemy);
  EXPECT_EQ(flags->Flags(), kPlayerEnemy);

  flags->RemoveFlag(Pickup);
  EXPECT_EQ(flags->Flags(), kPlayerEnemy);
  flags->RemoveFlag(Player);
  EXPECT_EQ(flags->Flags(), Enemy);

  flags->SetFlags(None);
  EXPECT_TRUE(flags->HasFlag(None));
  EXPECT_FALSE(flags->HasFlag(Enemy));
}

// The marker and the ship lead to the same GameFlags, so an edit made through one is visible
// through the other.
TEST_F(FlagsOnObjectsTest, HelpersReachTheFlagsOfTheObject) {
  FlagsExtensions::AddFlag(*marker, Ore);
  EXPECT_EQ(flags->Flags(), Both(Player, Ore));
  EXPECT_TRUE(FlagsExtensions::HasFlag(*ship, Both(Player, Ore)));
  EXPECT_TRUE(FlagsExtensions::HasFlag(*marker, Ore));

  FlagsExtensions::RemoveFlag(*ship, Player);
  EXPECT_EQ(flags->Flags(), Ore);
  FlagsExtensions::AddFlag(*ship, Cargo);
  FlagsExtensions::RemoveFlag(*marker, Ore);
  EXPECT_EQ(flags->Flags(), Cargo);
  EXPECT_FALSE(FlagsExtensions::HasFlag(*flags, Ore));
}

TEST_F(FlagsOnObjectsTest, ObjectsWithoutFlagsHaveNoneAndIgnoreEdits) {
  // Having no flags component differs from having an empty one: None is not found here, though a
  // GameFlags set to None does report it.
  EXPECT_FALSE(FlagsExtensions::HasFlag(*rock, None));
  EXPECT_FALSE(FlagsExtensions::HasFlag(*rockMarker, Player));
  FlagsExtensions::AddFlag(*rock, Player);
  FlagsExtensions::AddFlag(*rockMarker, Player);
  FlagsExtensions::RemoveFlag(*rock, Player);
  FlagsExtensions::RemoveFlag(*rockMarker, Player);
  EXPECT_FALSE(FlagsExtensions::HasFlag(*rock, Player));
  // AddFlag must not have created the component it failed to find.
  EXPECT_EQ(rock->GetComponent<GameFlags>(), nullptr);

  // Flags of another enumeration are another component.
  EXPECT_FALSE(FlagsExtensions::HasFlag(*ship, OtherFlags::None));
  FlagsExtensions::AddFlag(*ship, OtherFlags::A);
  EXPECT_EQ(flags->Flags(), Player);
}

}  // namespace
}  // namespace brickfield
