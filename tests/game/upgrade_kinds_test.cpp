/*
 * Checks the arithmetic of upgrades in three families: the kinds, the single upgrades that point
 * at a kind, and the scene components with a count and factor of their own. In each family a
 * purchase raises a bought count, and the power at that count feeds the description and, where the
 * member changes it, the factor. Prices come from an exponential or a polynomial over the level.
 * The fixtures build on each other, so the later families reuse MakeKind. Expected tables are
 * written out in full because one-decimal rounding feeds each result into the next.
 */
#include "game/upgrade_kinds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/data_variables.h"
#include "support/engine_fixture.h"

namespace brickfield {
namespace {

// Shared base of the three fixtures. It needs an engine for the assets but no scene, since kinds
// are plain assets.
class UpgradeKindsTest : public testing::EngineTest {
 protected:
  /// A kind with the creation powers, its own three variables and the factor at 1.
  template <class Kind>
  Kind& MakeKind(const std::string& name, std::vector<float> priceFactors = {10, 1.5f}) {
    // The variables are named after the kind. Those names double as the keys of saved values,
    // which the loading test relies on, so names must differ within a test.
    Kind& kind = engine.assets().Create<Kind>(name);
    kind._curIndex = &engine.assets().Create<IntData>(name + "Count");
    kind._selectedIndex = &engine.assets().Create<IntData>(name + "Selected");
    FloatData& factor = engine.assets().Create<FloatData>(name + "Factor");
    // The start value is set along with the current one because LoadData returns to it when
    // loading is off; a start value of 0 would leave a product stuck at 0.
    factor._count = factor._startCount = 1;
    kind._factor = &factor;
    kind._priceFactors = std::move(priceFactors);
    kind._description = "damage";
    return kind;
  }

  // Buys for real: count and factor of the kind are changed afterwards. Entry i is the factor
  // after purchase i + 1.
  static std::vector<float> FactorsAfterPurchases(UpgradeType& kind, int purchases) {
    std::vector<float> out;
    for (int i = 0; i < purchases; ++i) {
      kind.Apply();
      out.push_back(kind.Factor()->Count());
    }
    return out;
  }

  // Quotes levels 0 to levels - 1 without buying, so the kind stays as it was.
  static std::vector<float> Prices(const UpgradeType& kind, int levels) {
    std::vector<float> out;
    for (int level = 0; level < levels; ++level) out.push_back(kind.GetPrice(level));
    return out;
  }
};

TEST_F(UpgradeKindsTest, PowerIsTheBonusAtEveryPositiveMultipleOfTen) {
  auto& kind = MakeKind<DamageType>("damage");
  // Starts at 0, which is a multiple of ten but gets the normal 25, and ends at 21 to see the
  // bonus fall away after the second hit.
  for (int count = 0; count <= 21; ++count) {
    kind._curIndex->_count = count;
    const float expected = count == 10 || count == 20 ? 100.0f : 25.0f;
    EXPECT_EQ(kind.GetPower(), expected) << "bought " << count;
  }
}

TEST_F(UpgradeKindsTest, RaisingKindsMultiplyTheirFactorWithOneDecimalRounding) {
  // Each entry is the rounded previous one times 1.25: 1.25 gives 1.2, then 1.5, then 1.875 gives
  // 1.9. The tenth purchase has power 100 and doubles 7.5 to 15. Rounding only at the end would
  // give other numbers.
  const std::vector<float> expected{1.2f, 1.5f, 1.9f, 2.4f,  3.0f,  3.8f,
                                    4.8f, 6.0f, 7.5f, 15.0f, 18.8f, 23.5f};
  auto& credits = MakeKind<CreditsEarnType>("credits");
  auto& damage = MakeKind<DamageType>("damage");
  EXPECT_EQ(FactorsAfterPurchases(credits, 12), expected);
  EXPECT_EQ(FactorsAfterPurchases(damage, 12), expected);
  EXPECT_EQ(credits.CurIndex()->Count(), 12);
}

TEST_F(UpgradeKindsTest, LoweringKindsReachZeroAtTheTenthPurchaseAndStayThere) {
  // Each step multiplies by 0.75 and rounds: 0.75 gives 0.8, then 0.6. At 0.2 the factor sticks,
  // since 0.15 rounds back to 0.2, until the tenth purchase takes off 100 percent. From 0 no
  // multiplication leads away.
  const std::vector<float> expected{0.8f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f,
                                    0.2f, 0.2f, 0.2f, 0.0f, 0.0f, 0.0f};
  auto& add = MakeKind<PriceAddType>("add");
  auto& upgrade = MakeKind<PriceUpgradeType>("upgrade");
  EXPECT_EQ(FactorsAfterPurchases(add, 12), expected);
  EXPECT_EQ(FactorsAfterPurchases(upgrade, 12), expected);
}

TEST_F(UpgradeKindsTest, PurchaseUsesThePowerAtTheNewCountWhileTheOfferShowsTheOldOne) {
  auto& kind = MakeKind<DamageType>("damage");
  // One short of the bonus, so the old and the new count give different powers.
  kind._curIndex->_count = 9;
  EXPECT_EQ(kind.GetDescription(), "+25% damage");
  // Apply raises the count to 10 before it reads the power, so this purchase doubles the factor
  // although the offer said 25. The next one, at count 11, is back to 25 percent: 2 x 1.25 = 2.5.
  kind.Apply();
  EXPECT_EQ(kind.Factor()->Count(), 2.0f);
  EXPECT_EQ(kind.GetDescription(), "+100% damage");
  kind.Apply();
  EXPECT_EQ(kind.Factor()->Count(), 2.5f);
}

TEST_F(UpgradeKindsTest, PricesByKind) {
  struct Case {
    const char* what;
    std::vector<float> expected;
  };
  auto& credits = MakeKind<CreditsEarnType>("credits", {10, 1.5f});
  auto& damage = MakeKind<DamageType>("damage", {10, 1.5f});
  // The exponent becomes 2 (L + 1), so level 0 costs 10 x 1.5^2 = 22.5.
  damage._powFactor = 2;
  auto& add = MakeKind<PriceAddType>("add", {100, 50, 5});
  auto& upgrade = MakeKind<PriceUpgradeType>("upgrade", {100, 50, 5});
  auto& scaled = MakeKind<CreditsEarnType>("scaled", {10, 2, 99});  // extra factor ignored
  // Multiplies the finished price: level 0 is 1.5 x 10 x 2 = 30. The exponential reads two price
  // factors, so the 99 has no effect.
  scaled._finalFactor = 1.5f;
  auto& constant = MakeKind<PriceAddType>("constant", {7.25f});
  constant._finalFactor = 2;

  // The length of each expected list also sets how many levels are quoted.
  const std::vector<std::pair<const UpgradeType*, Case>> cases{
      {&credits,
       {"credits: 33.75 and 50.625 round half to even", {15, 22.5f, 33.8f, 50.6f, 75.9f}}},
      {&damage, {"damage with the exponent doubled", {22.5f, 50.6f, 113.9f}}},
      {&add, {"add: 100 + 50 (L+1) + 5 (L+1)^2", {155, 220, 295, 380}}},
      {&upgrade, {"upgrade: the same polynomial", {155, 220, 295, 380}}},
      {&scaled, {"final factor times the exponential", {30, 60, 120}}},
      {&constant, {"a single coefficient is a constant", {14.5f, 14.5f}}},
  };
  for (const auto& [kind, c] : cases)
    EXPECT_EQ(Prices(*kind, static_cast<int>(c.expected.size())), c.expected) << c.what;
}

TEST_F(UpgradeKindsTest, CurrentPriceAndCheckCanBuyFollowTheBoughtCount) {
  auto& kind = MakeKind<CreditsEarnType>("credits", {10, 1.5f});
  kind._selectedIndex->_count = 5;  // queued offers do not move the current price
  EXPECT_EQ(kind.GetCurPrice(), 15.0f);
  // Two purchases move the current price to level 2: 10 x 1.5^3 = 33.75, rounded to 33.8.
  kind.Apply();
  kind.Apply();
  EXPECT_EQ(kind.GetCurPrice(), 33.8f);
  // Money equal to the price is enough for this check.
  EXPECT_TRUE(kind.CheckCanBuy(33.8f));
  EXPECT_FALSE(kind.CheckCanBuy(33.7f));
}

TEST_F(UpgradeKindsTest, DescriptionsCarryTheSignOfTheirDirectionInTheDeviceCulture) {
  auto& credits = MakeKind<CreditsEarnType>("credits");
  auto& damage = MakeKind<DamageType>("damage");
  auto& add = MakeKind<PriceAddType>("add");
  auto& upgrade = MakeKind<PriceUpgradeType>("upgrade");
  add._description = "ball price";
  upgrade._description = "level price";
  // The power of this kind at a count that is no positive multiple of ten. A fraction is needed to
  // make the decimal separator visible.
  credits._baseCount = 12.5f;
  EXPECT_EQ(damage.GetDescription(), "+25% damage");
  EXPECT_EQ(add.GetDescription(), "-25% ball price");
  EXPECT_EQ(upgrade.GetDescription(), "-25% level price");
  EXPECT_EQ(credits.GetDescription(), "+12.5% damage");
  // Takes effect on a kind that already exists, so the text is formatted at each call and not
  // stored.
  engine.culture() = Culture{',', '.'};
  EXPECT_EQ(credits.GetDescription(), "+12,5% damage");
}

TEST_F(UpgradeKindsTest, LoadDataQueuesFromTheBoughtCount) {
  auto& kind = MakeKind<DamageType>("damage");
  kind._curIndex->_startCount = 0;
  kind._curIndex->_count = 7;  // left over from an earlier run in this app session
  // Deliberately ahead of the bought count. LoadData must overwrite it, as the queued count
  // restarts from the bought one in both passes below.
  kind._selectedIndex->_count = 12;
  kind._factor->_count = 9.9f;

  kind.LoadData();  // loading off: the start values
  EXPECT_EQ(kind.CurIndex()->Count(), 0);
  EXPECT_EQ(kind.Factor()->Count(), 1.0f);
  EXPECT_EQ(kind.SelectedIndex()->Count(), 0);

  // The selected index gets no load flag: its 3 can only come from the bought count.
  kind._curIndex->_loadActivated = kind._factor->_loadActivated = true;
  engine.prefs().SetInt("damageCount", 3);
  engine.prefs().SetFloat("damageFactor", 1.9f);
  kind.LoadData();
  EXPECT_EQ(kind.CurIndex()->Count(), 3);
  EXPECT_EQ(kind.Factor()->Count(), 1.9f);
  EXPECT_EQ(kind.SelectedIndex()->Count(), 3);

  // Select queues without buying, so the bought count stays at 3 while the queued one runs ahead
  // to 5.
  kind.Select();
  kind.Select();
  EXPECT_EQ(kind.SelectedIndex()->Count(), 5);
  EXPECT_EQ(kind.CurIndex()->Count(), 3);
}

TEST_F(UpgradeKindsTest, TooFewPriceFactorsGiveAnUnaffordablePriceAndOneErrorLine) {
  // One factor short for the exponential, which needs two; the polynomial below gets none at all.
  auto& exponential = MakeKind<DamageType>("damage", {10});
  auto& polynomial = MakeKind<PriceAddType>("add", {});
  EXPECT_TRUE(std::isinf(exponential.GetPrice(0)));
  EXPECT_TRUE(std::isinf(exponential.GetCurPrice()));
  // Close to the largest float, yet still less than infinity, so no finite amount of money can buy
  // a misconfigured kind.
  EXPECT_FALSE(exponential.CheckCanBuy(3.4e38f));
  EXPECT_TRUE(std::isinf(polynomial.GetPrice(2)));
  // Three price requests on the first kind and one on the second give one line each: the error is
  // logged once per kind, not per call.
  EXPECT_EQ(log().ErrorCount(), 2);
  EXPECT_TRUE(log().ContainsError("damage: price needs 2 price factors, has 1"));
}

// --- the single-upgrade family ---

class SingleUpgradeTest : public UpgradeKindsTest {
 protected:
  template <class U>
  U& MakeUpgrade(UpgradeType& kind, int index = 0) {
    // Several upgrades may share a kind, so the running number keeps their asset names apart.
    U& u = engine.assets().Create<U>(kind.name() + "Upgrade" + std::to_string(made_++));
    u._upgradeType = &kind;
    u.Index = index;
    return u;
  }
  // Hides the base fixture's Prices for kinds inside this class; here the quotes come from an
  // upgrade.
  static std::vector<float> Prices(const Upgrade& u, int levels) {
    std::vector<float> out;
    for (int level = 0; level < levels; ++level) out.push_back(u.GetPrice(level));
    return out;
  }
  int made_ = 0;
};

TEST_F(SingleUpgradeTest, PricesByMember) {
  auto& credits = MakeKind<CreditsEarnType>("credits", {10, 1.5f});
  auto& damage = MakeKind<DamageType>("damage", {10, 1.5f});
  damage._powFactor = 2;
  // One kind serves three upgrade types below. The upgrade type picks the formula and the kind
  // supplies the coefficients.
  auto& poly = MakeKind<PriceAddType>("poly", {100, 50, 5});

  EXPECT_EQ(Prices(MakeUpgrade<CreditsEarnUpgrade>(credits), 5),
            (std::vector<float>{15, 22.5f, 33.8f, 50.6f, 75.9f}));
  EXPECT_EQ(Prices(MakeUpgrade<DamageUpgrade>(damage), 3),
            (std::vector<float>{22.5f, 50.6f, 113.9f}));
  // The level itself, not level + 1.
  EXPECT_EQ(Prices(MakeUpgrade<EmptyUpgrade>(poly), 4), (std::vector<float>{100, 155, 220, 295}));
  EXPECT_EQ(Prices(MakeUpgrade<PriceAddUpgrade>(poly), 4),
            (std::vector<float>{155, 220, 295, 380}));
  EXPECT_EQ(Prices(MakeUpgrade<PriceUpgradeUpgrade>(poly), 4),
            (std::vector<float>{155, 220, 295, 380}));
}

TEST_F(SingleUpgradeTest, CurrentPriceIsAtTheIndexExceptForTheEmptyUpgrade) {
  auto& credits = MakeKind<CreditsEarnType>("credits", {10, 1.5f});
  auto& poly = MakeKind<PriceAddType>("poly", {100, 50, 5});
  // The counts differ from the indices used below, so a price taken from the wrong one shows. By
  // count, the third credits upgrade would cost 75.9 and not 33.8.
  poly._curIndex->_count = 1;
  credits._curIndex->_count = 4;
  auto& third = MakeUpgrade<CreditsEarnUpgrade>(credits, 2);
  EXPECT_EQ(third.GetCurPrice(), 33.8f);
  EXPECT_TRUE(third.CheckCanBuy(33.8f));
  EXPECT_FALSE(third.CheckCanBuy(33.7f));
  EXPECT_EQ(MakeUpgrade<PriceAddUpgrade>(poly, 2).GetCurPrice(), 295.0f);
  // The exception: this one prices at the kind's bought count, 1, and ignores its index, 3. Its
  // formula uses the level itself: 100 + 50 + 5 = 155.
  EXPECT_EQ(MakeUpgrade<EmptyUpgrade>(poly, 3).GetCurPrice(), 155.0f);
}

TEST_F(SingleUpgradeTest, ApplyChangesTheKindsCountAndFactorInTheMembersDirection) {
  auto& damage = MakeKind<DamageType>("damage");
  auto& price = MakeKind<PriceAddType>("price");
  price._description = "ball price";
  auto& raise = MakeUpgrade<DamageUpgrade>(damage);
  auto& empty = MakeUpgrade<EmptyUpgrade>(damage, 1);
  auto& lower = MakeUpgrade<PriceUpgradeUpgrade>(price);

  EXPECT_EQ(raise.GetDescription(), "+25% damage");
  EXPECT_EQ(lower.GetDescription(), "-25% ball price");
  raise.Apply();
  // Shares the damage kind with the upgrade before it, so the steps add up: count 2 and factor 1.2
  // x 1.25 = 1.5.
  empty.Apply();
  lower.Apply();
  EXPECT_EQ(damage.CurIndex()->Count(), 2);
  EXPECT_EQ(damage.Factor()->Count(), 1.5f);
  EXPECT_EQ(price.CurIndex()->Count(), 1);
  EXPECT_EQ(price.Factor()->Count(), 0.8f);
  EXPECT_EQ(raise.UpgradeType(), &damage);
}

TEST_F(SingleUpgradeTest, UpdateIndicesNumbersTheListFromZero) {
  auto& kind = MakeKind<DamageType>("damage");
  auto& list = engine.assets().Create<UpgradesList>("list");
  // The preset indices are out of order and leave gaps. The position in the list decides, not the
  // old values.
  list._upgrades = {&MakeUpgrade<DamageUpgrade>(kind, 7), &MakeUpgrade<DamageUpgrade>(kind, 3),
                    &MakeUpgrade<EmptyUpgrade>(kind, 9)};
  list.UpdateIndices();
  std::vector<int> indices;
  for (const Upgrade* u : list.Upgrades()) indices.push_back(u->Index);
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 2}));
}

// --- the component family ---

class UpgradeBaseTest : public UpgradeKindsTest {
 protected:
  void SetUp() override {
    // An empty scene is enough: components need objects to live on, and MakeBase creates those
    // itself.
    LoadScene([](Scene&) {});
  }

  template <class U>
  U& MakeBase(const std::string& name) {
    U& u = scene().CreateObject(name).AddComponent<U>();
    u._curIndex = &engine.assets().Create<IntData>(name + "Count");
    FloatData& factor = engine.assets().Create<FloatData>(name + "Factor");
    factor._count = factor._startCount = 1;
    u._factor = &factor;
    // The kind has variables of its own under other names, so buying through the component leaves
    // them alone. The description text is what these tests take from it.
    u._upgradeType = &MakeKind<DamageType>(name + "Kind");
    u._priceFactors = {100, 50, 5};
    return u;
  }
};

TEST_F(UpgradeBaseTest, RelativeIndicesAndPricesCountFromTheBoughtCount) {
  auto& u = MakeBase<UpgradePriceAdd>("add");
  u._curIndex->_count = 2;
  // Each call returns the bought count plus a running offset and then moves that offset on; the
  // reset sets it back to 0.
  EXPECT_EQ(u.GetRelativeIndex(), 2);
  EXPECT_EQ(u.GetRelativeIndex(), 3);
  EXPECT_EQ(u.GetRelativeIndex(), 4);
  u.ResetRelativeIndex();
  EXPECT_EQ(u.GetRelativeIndex(), 2);
  // (L + 1) with L = offset + bought count: 3, then 4.
  EXPECT_EQ(u.GetPrice(), 295.0f);
  EXPECT_EQ(u.GetPrice(1), 380.0f);
}

TEST_F(UpgradeBaseTest, OnlyTheDamageMemberMultipliesItsFactorOnNext) {
  auto& damage = MakeBase<UpgradeDamage>("damage");
  damage._curIndex->_count = 9;
  damage.Next();
  EXPECT_EQ(damage._curIndex->Count(), 10);
  EXPECT_EQ(damage._factor->Count(), 2.0f);  // the power at the new count, 10
  EXPECT_EQ(damage.GetDescription(), "+100% damage");

  auto& credits = MakeBase<UpgradeCreditsEarn>("credits");
  // Advances the count and leaves the factor at 1, although the description still quotes a power.
  credits.Next();
  EXPECT_EQ(credits._curIndex->Count(), 1);
  EXPECT_EQ(credits._factor->Count(), 1.0f);
  EXPECT_EQ(credits.GetDescription(), "+25% damage");
}

TEST_F(UpgradeBaseTest, LoweringMembersDescribeThemselvesWithAMinus) {
  auto& empty = MakeBase<UpgradeEmpty>("empty");
  auto& add = MakeBase<UpgradePriceAdd>("add");
  auto& level = MakeBase<UpgradePriceUpgrade>("level");
  for (UpgradeBase* u : std::vector<UpgradeBase*>{&empty, &add, &level}) {
    // The component's own power, not the kind's 25: the description reads -10 percent.
    u->_baseCount = 10;
    u->Next();
    EXPECT_EQ(u->CurIndex()->Count(), 1);
    EXPECT_EQ(u->_factor->Count(), 1.0f);
    EXPECT_EQ(u->GetDescription(), "-10% damage");
  }
}

}  // namespace
}  // namespace brickfield
