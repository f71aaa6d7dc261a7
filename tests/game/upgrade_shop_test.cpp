/*
 * Checks the upgrade shop, which keeps a queue of ten offers drawn from several kinds in order of
 * price and sells the one at its head. MakeContent creates the data assets, StartShop loads a
 * scene that points at them, and Init then fills the queue, so listeners for the start must be
 * added between the two. Assets belong to the engine and outlive a scene reload; a restart makes
 * new ones, and the shop is rebuilt from the saved number of purchases. The last tests wire a
 * panel to the shop and check what its slots show and when they refresh.
 */
#include "game/upgrade_shop.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "framework/data_variables.h"
#include "game/balls.h"
#include "platform/ui.h"
#include "support/engine_fixture.h"
#include "support/files.h"

namespace brickfield {
namespace {

/// The shop's assets as the app makes them at start: money and the shop's two saved
/// variables; the kinds with their variables at their start values (loading off).
struct ShopContent {
  // These pointers refer to assets of one engine and must not be used after that engine is
  // destroyed.
  FloatData* money;
  IntData* purchases;
  BoolData* firstUpgrade;
  std::vector<UpgradeType*> kinds;
};

struct KindDef {
  enum class Family { Credits, Damage, PriceAdd } family;
  const char* label;
  // Read differently by each family, with k = index + 1. Credits and Damage take a base and a
  // ratio: 10 x 1.5^k gives 15, then 22.5. PriceAdd takes polynomial coefficients: 100 + 50k +
  // 5k^2 gives 155, then 220. A single coefficient is therefore a constant price.
  std::vector<float> priceFactors;
};

UpgradeType& MakeKind(Engine& engine, const KindDef& def) {
  Assets& assets = engine.assets();
  const std::string name = def.label;
  UpgradeType* kind = nullptr;
  switch (def.family) {
    case KindDef::Family::Credits:
      kind = &assets.Create<CreditsEarnType>(name);
      break;
    case KindDef::Family::Damage:
      kind = &assets.Create<DamageType>(name);
      break;
    case KindDef::Family::PriceAdd:
      kind = &assets.Create<PriceAddType>(name);
      break;
  }
  kind->_label = def.label;
  kind->_description = "more";
  kind->_ico = name + "Icon";
  kind->_priceFactors = def.priceFactors;
  // Two counters per kind: offers bought, and offers ever put in the queue. The second includes
  // the first, so their difference is what still waits in the queue.
  kind->_curIndex = &assets.Create<IntData>(name + "Count");
  kind->_selectedIndex = &assets.Create<IntData>(name + "Selected");
  FloatData& factor = assets.Create<FloatData>(name + "Factor");
  // Upgrades multiply the factor, so it starts at the neutral 1. The start value is set as well,
  // because a rebuild has to begin from it and not from a factor already raised.
  factor._count = factor._startCount = 1;
  kind->_factor = &factor;
  return *kind;
}

ShopContent MakeContent(Engine& engine, const std::vector<KindDef>& kinds) {
  Assets& assets = engine.assets();
  ShopContent c{&assets.Create<FloatData>("money"),
                &assets.Create<IntData>("shopPurchases"),
                &assets.Create<BoolData>("firstUpgrade"),
                {}};
  // Money and the purchase count have to survive a restart. The kinds get no such flags: their
  // state follows from the purchase count, and loading it too would apply upgrades twice.
  c.money->_saveActivated = c.money->_loadActivated = true;
  c.purchases->_saveActivated = c.purchases->_loadActivated = true;
  for (const KindDef& def : kinds) c.kinds.push_back(&MakeKind(engine, def));
  return c;
}

// Credits: 15, 22.5, 33.8, 50.6, 75.9, 113.9, 170.9, ...; Damage: 20, 40, 80, 160, ...;
// Cheaper: 155, 220, 295, ...
const std::vector<KindDef> kThreeKinds{
    {KindDef::Family::Credits, "Credits", {10, 1.5f}},
    {KindDef::Family::Damage, "Damage", {10, 2}},
    {KindDef::Family::PriceAdd, "Cheaper", {100, 50, 5}},
};

/// Loads a scene with the shop and a ball controller without tiers, then runs the shop's
/// start as the run start does.
Upgrades& StartShop(Engine& engine, const ShopContent& c, bool init = true) {
  // The scene builder is kept by the engine and runs again on a reload, after this function has
  // returned. It therefore captures the content by value; a reference could dangle.
  engine.RegisterScene("Shop", [c](Scene& s) {
    Arrows& arrows = s.CreateObject("Arrows").AddComponent<Arrows>();
    Upgrades& shop = s.CreateObject("Shop").AddComponent<Upgrades>();
    shop._curIndex = c.purchases;
    shop._arrows = &arrows;
    shop._money = c.money;
    shop._types = c.kinds;
    shop._firstUpgrade = c.firstUpgrade;
  });
  Upgrades& shop = *engine.LoadScene("Shop").FindObjectOfType<Upgrades>();
  // Without init the caller gets a shop with an empty queue and can still subscribe before the
  // first fill.
  if (init) shop.Init();
  return shop;
}

// Names each offer by label and zero-based index, so "Credits0" is the first Credits offer. The
// panel shows the same offer as "Credits 1".
std::vector<std::string> Queue(const Upgrades& shop) {
  std::vector<std::string> out;
  for (const UpgradeNoMono* offer : shop.SelectedUpgrades())
    out.push_back(offer->UpgradeType()->Label() + std::to_string(offer->Index()));
  return out;
}

std::vector<std::string> Head(const Upgrades& shop, std::size_t n) {
  std::vector<std::string> all = Queue(shop);
  // A queue shorter than n is padded with empty strings, so the comparison fails and does not pass
  // on a shortened list.
  all.resize(n);
  return all;
}

struct KindState {
  int bought;
  int queued;
  float factor;
  // Compares the factor exactly, without tolerance. Expected values such as 1.2f must be the very
  // float the shop stores.
  bool operator==(const KindState&) const = default;
  // GoogleTest finds this by argument-dependent lookup and prints the fields in failure messages
  // instead of raw bytes.
  friend void PrintTo(const KindState& k, std::ostream* os) {
    *os << "{bought " << k.bought << ", queued " << k.queued << ", factor " << k.factor << "}";
  }
};

// Keeps the order of the kinds list, so index 0 is the first kind passed to MakeContent.
std::vector<KindState> Kinds(const ShopContent& c) {
  std::vector<KindState> out;
  for (const UpgradeType* k : c.kinds)
    out.push_back({k->CurIndex()->Count(), k->SelectedIndex()->Count(), k->Factor()->Count()});
  return out;
}

class UpgradeShopTest : public testing::EngineTest {};

TEST_F(UpgradeShopTest, QueueRunsThroughTheKindsInOrderOfPrice) {
  ShopContent c = MakeContent(engine, {kThreeKinds[0], kThreeKinds[1]});
  int updates = 0;
  Upgrades& shop = StartShop(engine, c, false);
  shop.onUpdate.Add([&] { ++updates; });
  shop.Init();
  // The two price lists merge as 15, 20, 22.5, 33.8, 40, 50.6, 75.9, 80, 113.9, 160. The next
  // Credits offer at 170.9 no longer fits into the ten places.
  EXPECT_EQ(Queue(shop),
            (std::vector<std::string>{"Credits0", "Damage0", "Credits1", "Credits2", "Damage1",
                                      "Credits3", "Credits4", "Damage2", "Credits5", "Damage3"}));
  // Queued counts run ahead of the bought counts by the offers waiting.
  EXPECT_EQ(Kinds(c), (std::vector<KindState>{{0, 6, 1.0f}, {0, 4, 1.0f}}));
  // Filling ten places raises the event once, not once per offer.
  EXPECT_EQ(updates, 1);
}

TEST_F(UpgradeShopTest, EqualPricesGoToTheEarlierKindFirst) {
  const KindDef first{KindDef::Family::Credits, "First", {10, 2}};
  const KindDef second{KindDef::Family::Damage, "Second", {10, 2}};
  ShopContent c = MakeContent(engine, {first, second});
  Upgrades& shop = StartShop(engine, c);
  EXPECT_EQ(Head(shop, 4), (std::vector<std::string>{"First0", "Second0", "First1", "Second1"}));

  // The order of the list decides, not the kind.
  c.kinds = {c.kinds[1], c.kinds[0]};
  // Starts again over the same assets. The offers begin at index 0 once more, so the queued counts
  // of the first start do not carry over.
  Upgrades& reversed = StartShop(engine, c);
  EXPECT_EQ(Head(reversed, 4),
            (std::vector<std::string>{"Second0", "First0", "Second1", "First1"}));
}

TEST_F(UpgradeShopTest, APurchaseNeedsStrictlyMoreMoneyThanThePrice) {
  struct Case {
    float money;
    bool bought;
    float moneyAfter;
  };
  // The price 99.5 is exact in binary floating point, so the middle case is a true tie and not a
  // rounding accident.
  const Case cases[] = {{100.0f, true, 0.5f}, {99.5f, false, 99.5f}, {99.4f, false, 99.4f}};
  for (const Case& k : cases) {
    // A new engine per case, so that the purchase count, the first-purchase flag and the recorded
    // events of one case cannot leak into the next.
    Engine e(EngineConfig{.captureLog = true});
    ShopContent c = MakeContent(e, {{KindDef::Family::PriceAdd, "Flat", {99.5f}}});
    c.money->_count = 0;
    Upgrades& shop = StartShop(e, c);
    c.money->SetCount(k.money);
    // The button's check accepts equal money while the purchase refuses it; the two rules differ
    // on purpose in this test and must not be merged into one.
    EXPECT_TRUE(shop.SelectedUpgrades()[0]->CheckCanBuy(99.5f)) << "equal money enables";
    shop.Upgrade(0);
    EXPECT_EQ(c.money->Count(), k.moneyAfter) << k.money;
    EXPECT_EQ(c.kinds[0]->CurIndex()->Count(), k.bought ? 1 : 0) << k.money;
    EXPECT_EQ(c.purchases->Count(), k.bought ? 1 : 0) << k.money;
    EXPECT_EQ(c.firstUpgrade->Value(), k.bought) << k.money;
    const auto& events = static_cast<RecordingAnalytics&>(e.analytics()).events;
    EXPECT_EQ(events,
              k.bought ? std::vector<std::string>{"buy_first_upgrade"} : std::vector<std::string>{})
        << k.money;
  }
}

TEST_F(UpgradeShopTest, BuyingAppliesTheHeadRefreshesTheBallsAndMovesTheQueueUp) {
  ShopContent c = MakeContent(engine, kThreeKinds);
  Upgrades& shop = StartShop(engine, c);
  Arrows& arrows = *scene().FindObjectOfType<Arrows>();
  std::vector<float> factorAtRefresh;
  // Records the factor as seen by the balls' refresh. Reading 1.2 there shows that the upgrade is
  // applied before the balls are refreshed; the other order would leave them on the old factor.
  arrows.onUpdateAllArrows.Add([&] { factorAtRefresh.push_back(c.kinds[0]->Factor()->Count()); });
  std::vector<std::string> queueAtUpdate;
  // Likewise takes the queue as a listener sees it: by the time the event is raised the head must
  // be gone and the new offer appended.
  shop.onUpdate.Add([&] { queueAtUpdate = Queue(shop); });
  const std::vector<std::string> before = Queue(shop);
  UpgradeNoMono* head = shop.SelectedUpgrades()[0];
  c.money->SetCount(1000);

  shop.Upgrade(7);  // the slot is ignored: the head is bought

  EXPECT_EQ(c.money->Count(), 985.0f);
  // One Credits offer is bought but its queued count stays at 6, since the free place went to
  // Damage. The factor's 25% step gives 1.25, which is held to one decimal as 1.2.
  EXPECT_EQ(Kinds(c)[0], (KindState{1, 6, 1.2f}));
  EXPECT_EQ(factorAtRefresh, std::vector<float>{1.2f});
  // Read straight after the purchase, with no frame in between: the count is written at once.
  EXPECT_EQ(engine.prefs().GetInt("shopPurchases"), 1);
  std::vector<std::string> expected(before.begin() + 1, before.end());
  expected.push_back("Damage3");  // 160: below Credits6 at 170.9 and Cheaper1 at 220
  EXPECT_EQ(Queue(shop), expected);
  EXPECT_EQ(queueAtUpdate, expected);
  EXPECT_EQ(shop.SelectedUpgrades().size(), 10u);

  // The bought offer is gone at the end of the frame.
  Ref<UpgradeNoMono> bought(head);
  // Destruction takes effect at the end of a frame. From here on the raw head pointer must not be
  // used; the Ref can still be asked.
  RunFrames(1);
  EXPECT_FALSE(bought.alive());

  shop.Upgrade(0);
  EXPECT_EQ(c.money->Count(), 965.0f);
  EXPECT_EQ(Kinds(c)[1], (KindState{1, 4, 1.2f}));
  // The second purchase adds no event.
  EXPECT_EQ(analytics().events, std::vector<std::string>{"buy_first_upgrade"});
}

TEST_F(UpgradeShopTest, TheFirstPurchaseIsLoggedBeforeItsUpgradeApplies) {
  ShopContent c = MakeContent(engine, kThreeKinds);
  Upgrades& shop = StartShop(engine, c);
  // Holds the number of events already recorded at the moment the factor changes. A 1 means the
  // log entry came first, a 0 would mean the upgrade did.
  std::vector<std::size_t> loggedAtApply;
  // The head offer's kind multiplies its factor when the offer applies.
  c.kinds[0]->Factor()->onChanged.Add(
      [&](float) { loggedAtApply.push_back(analytics().events.size()); });
  c.money->SetCount(1000);
  shop.Upgrade(0);
  EXPECT_EQ(loggedAtApply, std::vector<std::size_t>{1});
  EXPECT_TRUE(c.firstUpgrade->Value());
}

/// A state of the whole shop to compare across restarts.
struct ShopState {
  std::vector<KindState> kinds;
  std::vector<std::string> queue;
  int purchases;
  bool operator==(const ShopState&) const = default;
};

ShopState StateOf(const Upgrades& shop, const ShopContent& c) {
  return {Kinds(c), Queue(shop), c.purchases->Count()};
}

class UpgradeShopRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.path();
    storeLog_.SetCapture(true);
  }
  /// A new run of the app over the same data folder: new engine, new data assets.
  std::unique_ptr<Engine> StartApp() {
    auto storage = Storage::OpenFolder(dir_, storeLog_);
    // Not an ASSERT, because those macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_NE(storage, nullptr);
    return std::make_unique<Engine>(
        EngineConfig{.storage = std::move(storage), .captureLog = true});
  }

  testing::TempDir temp_{"shop"};
  std::filesystem::path dir_;
  Log storeLog_;  // outlives every storage opened with it
};

TEST_F(UpgradeShopRestartTest, ARestartAfterThreePurchasesRebuildsTheSameShop) {
  ShopState beforeRestart;
  std::vector<std::string> firstQueue;
  {
    // The scope ends the first run: its engine and storage are destroyed before the second run
    // opens the same folder. Only plain values are carried out of it, as the asset pointers die
    // with the engine.
    auto app = StartApp();
    ShopContent c = MakeContent(*app, kThreeKinds);
    c.money->SetCount(1000);
    Upgrades& shop = StartShop(*app, c);
    firstQueue = Queue(shop);
    // Buys Credits0, Damage0 and Credits1 for 15, 20 and 22.5. The places they free go to Damage3
    // at 160, Credits6 at 170.9 and Cheaper1 at 220.
    for (int i = 0; i < 3; ++i) shop.Upgrade(0);
    beforeRestart = StateOf(shop, c);
  }
  // Credits went from 1 to 1.2 and then to 1.2 x 1.25 = 1.5, so rounding happens at each step.
  // Rounding only at the end would give 1.6.
  EXPECT_EQ(beforeRestart.kinds,
            (std::vector<KindState>{{2, 7, 1.5f}, {1, 4, 1.2f}, {0, 2, 1.0f}}));

  auto app = StartApp();
  ShopContent c = MakeContent(*app, kThreeKinds);
  c.money->LoadData();  // as the money's owner does when enabled
  std::vector<float> factorsAtRefresh;
  // Init is held back so that the listener below also sees the refresh it causes.
  Upgrades& shop = StartShop(*app, c, false);
  app->scene()->FindObjectOfType<Arrows>()->onUpdateAllArrows.Add([&] {
    factorsAtRefresh = {c.kinds[0]->Factor()->Count(), c.kinds[1]->Factor()->Count()};
  });
  shop.Init();

  // The new kinds start with nothing bought and factor 1. Init reaches the old state by going
  // through the first three offers in price order again, so a change to prices or tie-breaking
  // would alter what an existing save restores to.
  EXPECT_EQ(StateOf(shop, c), beforeRestart);
  // The queue resumes at the fourth offer of the order the first run had.
  EXPECT_EQ(Head(shop, 7), std::vector<std::string>(firstQueue.begin() + 3, firstQueue.end()));
  // The balls are refreshed once, with the rebuilt factors.
  EXPECT_EQ(factorsAtRefresh, (std::vector<float>{1.5f, 1.2f}));
  EXPECT_EQ(c.money->Count(), 1000.0f - 15.0f - 20.0f - 22.5f);

  // The first purchase was reported in the first run only.
  shop.Upgrade(0);
  // The first-purchase flag has to be known in the new run as well, otherwise this purchase would
  // be reported again.
  EXPECT_TRUE(static_cast<RecordingAnalytics&>(app->analytics()).events.empty());
  EXPECT_EQ(c.purchases->Count(), 4);
}

TEST_F(UpgradeShopTest, AReloadOfTheSceneKeepsTheAssetsAndStillAppliesEachPurchaseOnce) {
  ShopContent c = MakeContent(engine, kThreeKinds);
  c.money->SetCount(1000);
  Upgrades& shop = StartShop(engine, c);
  for (int i = 0; i < 3; ++i) shop.Upgrade(0);
  const ShopState before = StateOf(shop, c);

  Ref<Upgrades> old(shop);
  // Unlike a restart, this keeps the assets with their raised values. Init must reset them before
  // it rebuilds; multiplying on top of the kept 1.5 would apply the same purchases twice.
  engine.ReloadScene();  // as the prestige reset does
  RunFrames(1);
  ASSERT_FALSE(old.alive());
  Upgrades& again = *scene().FindObjectOfType<Upgrades>();
  again.Init();
  EXPECT_EQ(StateOf(again, c), before);
}

TEST_F(UpgradeShopTest, KindVariablesThatLoadAreReported) {
  ShopContent c = MakeContent(engine, kThreeKinds);
  c.kinds[1]->Factor()->_loadActivated = true;
  StartShop(engine, c);
  EXPECT_TRUE(log().ContainsError("Damage: upgrade kind variables must not load saved values"));
  // One flagged variable gives one error, and the other kinds stay silent.
  EXPECT_EQ(ErrorsBesidesUnwired(), 1);
}

TEST_F(UpgradeShopTest, AShopWithoutKindsReportsAndStaysEmpty) {
  ShopContent c = MakeContent(engine, {});
  Upgrades& shop = StartShop(engine, c);
  // With no offers there is no head, so the call has to return without touching the queue.
  shop.Upgrade(0);
  EXPECT_TRUE(log().ContainsError("Need upgrade types!"));
  EXPECT_TRUE(shop.SelectedUpgrades().empty());
}

// --- the panel ---

class UpgradesPanelTest : public UpgradeShopTest {
 protected:
  struct Slot {
    UpgradeUI* ui;
    Image* icon;
    Text* name;
    Text* description;
    Text* caption;
    Button* button;
  };

  /// The shop and a panel of `slots` slots, wired as configuration does.
  void Build(int slots, bool panelActive = true) {
    content = MakeContent(engine, {kThreeKinds[0], kThreeKinds[1]});
    shop = &StartShop(engine, content, false);
    GameObject& panelObject = scene().CreateObject("Panel");
    // Inactive while it is being built, so that the panel's first enable finds the shop, the money
    // and the slots already wired.
    panelObject.SetActive(false);
    panel = &panelObject.AddComponent<UpgradesUI>();
    panel->_upgrades = shop;
    panel->_money = content.money;
    for (int i = 0; i < slots; ++i) {
      GameObject& o = scene().CreateObject("Slot" + std::to_string(i), &panelObject.transform());
      Slot s{&o.AddComponent<UpgradeUI>(), &o.AddComponent<Image>(), &o.AddComponent<Text>(),
             &o.AddComponent<Text>(),      &o.AddComponent<Text>(),  &o.AddComponent<Button>()};
      s.ui->_icoImage = s.icon;
      s.ui->_nameUpgrade = s.name;
      s.ui->_description = s.description;
      s.ui->_upgradeButtonT = s.caption;
      s.ui->_upgradeButton = s.button;
      panel->_upgradesUI.push_back(s.ui);
      // The parameter hides the member of the same name, hence this->.
      this->slots.push_back(s);
    }
    // Subscribed here and not by enabling the panel, so updates arrive while it is inactive too.
    shop->onUpdate.Add<&UpgradesUI::UpdateData>(panel);
    if (panelActive) panelObject.SetActive(true);
  }

  ShopContent content{};
  Upgrades* shop = nullptr;
  UpgradesUI* panel = nullptr;
  std::vector<Slot> slots;
};

TEST_F(UpgradesPanelTest, SlotsShowIconNameDescriptionAndShortPrice) {
  Build(3);
  EXPECT_TRUE(panel->initialized);  // enabled before the shop had offers: nothing shown
  EXPECT_EQ(slots[0].name->text, "");
  shop->Init();

  const char* names[] = {"Credits 1", "Damage 1", "Credits 2"};
  // Prices are shortened to one decimal at most: 15 has none, and 33.75 appears as 33.8 below.
  const char* captions[] = {"UPGRADE \n15", "UPGRADE \n20", "UPGRADE \n22.5"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(slots[i].name->text, names[i]);
    EXPECT_EQ(slots[i].caption->text, captions[i]);
    EXPECT_EQ(slots[i].description->text, "+25% more");
  }
  EXPECT_EQ(slots[0].icon->sprite, "CreditsIcon");
  EXPECT_EQ(slots[1].icon->sprite, "DamageIcon");

  content.money->SetCount(100);
  shop->Upgrade(0);
  EXPECT_EQ(slots[0].name->text, "Damage 1");
  EXPECT_EQ(slots[1].name->text, "Credits 2");
  EXPECT_EQ(slots[2].name->text, "Credits 3");
  EXPECT_EQ(slots[2].caption->text, "UPGRADE \n33.8");
}

TEST_F(UpgradesPanelTest, OnlyTheHeadButtonFollowsTheMoneyEveryFrame) {
  Build(2);
  shop->Init();
  slots[1].button->interactable = false;
  struct Case {
    float money;
    bool interactable;
  };
  for (const Case& k : {Case{14.9f, false}, Case{15.0f, true}, Case{15.1f, true}}) {
    content.money->SetCount(k.money);
    // The head button is set in the panel's frame update, so a new amount shows only after a frame
    // has run.
    RunFrames(1);
    EXPECT_EQ(slots[0].button->interactable, k.interactable) << k.money;
    EXPECT_FALSE(slots[1].button->interactable);
  }
  // At money equal to the price the button is on, yet a press buys nothing.
  content.money->SetCount(15);
  shop->Upgrade(0);
  EXPECT_EQ(content.money->Count(), 15.0f);
}

TEST_F(UpgradesPanelTest, FirstEnableRefreshesLaterEnablesDoNot) {
  // Built inactive, so the first enable has not happened yet when the shop fills its queue.
  Build(1, false);
  shop->Init();  // onUpdate reaches the inactive panel too
  // A marker text: if it is still there after the enable, no refresh took place.
  slots[0].name->text = "stale";
  panel->gameObject().SetActive(true);
  EXPECT_TRUE(panel->initialized);
  EXPECT_EQ(slots[0].name->text, "Credits 1");

  slots[0].name->text = "stale";
  panel->gameObject().SetActive(false);
  panel->gameObject().SetActive(true);
  EXPECT_EQ(slots[0].name->text, "stale");
}

TEST_F(UpgradesPanelTest, MoreSlotsThanOffersIsReportedAndTheExtraSlotsStayEmpty) {
  Build(11);
  shop->Init();
  EXPECT_TRUE(log().ContainsError("More upgrade slots than offers: 11 slots, 10 offers"));
  // The tenth and last offer is Damage3, shown with a count one above its index.
  EXPECT_EQ(slots[9].name->text, "Damage 4");
  EXPECT_EQ(slots[10].name->text, "");
}

}  // namespace
}  // namespace brickfield
