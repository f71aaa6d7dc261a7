// The game explains itself: the first-minute hints, the tier rows in reach and what a merge
// makes, the prestige preview, the offline card's figures, and in the level mode the
// purchase buttons, the briefing and the nudge for a ship left idle. Played through the
// interface by object name, as a player would.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/idle_session.h"
#include "app/level_session.h"
#include "content/idle_scene.h"
#include "content/level_components.h"
#include "content/level_scene.h"
#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "game/bonuses.h"
#include "game/economy.h"
#include "game/enhancement.h"
#include "game/hints.h"
#include "game/offline_reward.h"
#include "game/upgrade_kinds.h"
#include "game/upgrade_shop.h"
#include "levels/data_module.h"
#include "levels/ships.h"
#include "levels/worlds.h"
#include "platform/engine.h"
#include "platform/local_clock.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/stores.h"
#include "platform/ui.h"
#include "support/files.h"
#include "support/idle_session.h"
#include "support/level_driver.h"

namespace brickfield {
namespace {

using testing::TempDir;

// ---- the idle game

class IdleExplains : public ::testing::Test {
 protected:
  /// Opens the game on the test's folder; `before` runs on the stores first.
  void Open(const std::function<void(Storage&)>& before = {}) {
    if (before) testing::EditStores(dir_->path(), before);
    if (HasFatalFailure()) return;
    RunOptions o;
    o.dataDir = dir_->path().string();
    o.assetsDir = BRICKFIELD_ASSETS_DIR;
    o.seed = 11;
    std::string error;
    int code = 0;
    game_ = IdleSession::Open(o, &error, &code);
    ASSERT_TRUE(game_) << error;
    game_->engine().log().SetVerbose(false);
    if (clock_) game_->engine().clock().Set(*clock_);
    game_->Start();
    Frames(3);
  }
  void Reopen() {
    game_->Stop();
    game_.reset();
    Open();
  }
  Scene& scene() { return *game_->engine().scene(); }
  const IdleAssets& assets() { return game_->content().assets; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) game_->Frame();
  }
  bool Press(const std::string& name) {
    GameObject* o = scene().Find(name);
    auto* events = scene().FindObjectOfType<EventSystem>();
    const bool taken = o && events && events->Press(*o);
    Frames(2);
    return taken;
  }
  std::string TextOf(const std::string& name) {
    GameObject* o = scene().Find(name);
    const Text* t = o ? o->GetComponent<Text>() : nullptr;
    return t ? t->text : "<" + name + " not shown>";
  }
  /// The hint on show (or waiting while an unlock's banner has its place), or "" when the
  /// hints are done.
  std::string Hint() {
    const auto chains = scene().FindObjectsOfType<HintChain>(true);
    const HintChain* chain = chains.empty() ? nullptr : chains.front();
    if (!chain || chain->Current() >= static_cast<int>(chain->_texts.size())) return "";
    return chain->_texts[static_cast<std::size_t>(chain->Current())];
  }
  void Rich() {
    assets().money->SetCount(1e7f);
    Frames(2);
  }
  void TenBallsAndMerge() {
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Press(idle_names::TierAdd(1)));
    ASSERT_TRUE(Press(idle_names::TierUnlock(2)));
  }

  // Declared before game_ and so destroyed after it: the session is gone by the time its folder is
  // removed.
  std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>("explain");
  // Left empty, the engine keeps its own clock.
  std::optional<LocalDateTime> clock_;
  std::unique_ptr<IdleSession> game_;
};

// Walks the four hints in order (collect, buy a ball, level up, merge) while doing the second step
// early, then restarts once in the middle and once at the end. The chain must remember steps done
// ahead of their hint, and keep its place in the save.
TEST_F(IdleExplains, TheHintChainFollowsTheRealActionsAndIsShownOnceAcrossARestart) {
  Open();
  EXPECT_NE(Hint().find("COLLECT"), std::string::npos) << Hint();
  // Buying first does not move the chain past the hint on show.
  Rich();
  ASSERT_TRUE(Press(idle_names::TierAdd(1)));
  EXPECT_NE(Hint().find("COLLECT"), std::string::npos) << Hint();
  ASSERT_TRUE(Press(idle_names::kCollect));
  // The ball was bought already: its hint is skipped.
  EXPECT_NE(Hint().find("LEVEL UP"), std::string::npos) << Hint();
  ASSERT_TRUE(Press(idle_names::TierUpgrade(1)));
  EXPECT_NE(Hint().find("merge"), std::string::npos) << Hint();
  // Halfway there on a restart: the same hint again, not the first.
  Reopen();
  EXPECT_NE(Hint().find("merge"), std::string::npos) << Hint();
  Rich();
  // Nine are enough: the ball bought at the start of the test came back with the save, and ten
  // make a merge.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(Press(idle_names::TierAdd(1)));
  ASSERT_TRUE(Press(idle_names::TierUnlock(2)));
  EXPECT_EQ(Hint(), "");
  Reopen();
  EXPECT_EQ(Hint(), "");
  // Four hints, one bit for each, all set: the saved value is 15.
  EXPECT_EQ(game_->engine().scene()->saves().LoadInt(HintChain::kDoneId), 0b1111);
}

// A bought first ball settles both the collect hint and the ball hint, so the chain opens at its
// third step although no hint progress was saved.
TEST_F(IdleExplains, ASaveFromBeforeTheHintsSkipsWhatItsProgressShowsDone) {
  Open([](Storage& s) { s.prefs().SetInt("FirstBall", 1); });
  EXPECT_NE(Hint().find("LEVEL UP"), std::string::npos) << Hint();
}

TEST_F(IdleExplains, TierRowsBeyondTheNextInReachStayHiddenAndLockedRowsSayWhatAMergeMakes) {
  Open();
  // A row counts as shown only if it is both visible and takes presses. One that does not exist or
  // has no CanvasGroup counts as hidden, so the check holds whether a row is left out or faded
  // out.
  auto shown = [&](int tier) {
    GameObject* row = scene().Find(idle_names::TierRow(tier));
    const auto* group = row ? row->GetComponent<CanvasGroup>() : nullptr;
    return group && group->alpha > 0 && group->blocksRaycasts;
  };
  // The cases share one game and run in order, each act building on the state left by the one
  // before. lastShown is the highest tier whose row may be seen.
  struct Case {
    const char* after;
    std::function<void()> act;
    int lastShown;
  };
  const Case cases[] = {
      {"a new game", [] {}, 2},
      {"a merge into tier 2", [&] { TenBallsAndMerge(); }, 3},
  };
  const int tiers = static_cast<int>(game_->content().balance.tiers.size());
  for (const Case& c : cases) {
    Rich();
    c.act();
    Frames(2);
    for (int t = 1; t <= tiers; ++t)
      EXPECT_EQ(shown(t), t <= c.lastShown) << c.after << ", tier " << t;
    // The last row shown is the locked one, so its caption is built from its own number: with
    // lastShown 3 it reads "10 × Tier 2 → Tier 3".
    EXPECT_EQ(TextOf("Tier" + std::to_string(c.lastShown) + "Name"),
              "10 \u00d7 Tier " + std::to_string(c.lastShown - 1) + " \u2192 Tier " +
                  std::to_string(c.lastShown))
        << c.after;
  }
  // Unlocked, the row shows its figures instead; the merge caption is the panel's own.
  EXPECT_EQ(scene().Find("Tier2Name"), nullptr);
  EXPECT_EQ(TextOf(idle_names::TierCount(2)), "1");
  // The merge used up the ten balls of tier 1, so the count towards the next one starts again at
  // zero.
  EXPECT_EQ(TextOf("Tier2AddButtonText"), "merge \n0/10");
  EXPECT_EQ(scene().Find("Tier2MergeTarget"), nullptr);
  // Once the merge can be done the button also names the tier it makes, and stops when the
  // merge is made.
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(Press(idle_names::TierAdd(1)));
  EXPECT_EQ(TextOf("Tier2AddButtonText"), "merge");
  EXPECT_EQ(TextOf("Tier2MergeTarget"), "\u2192 Tier 2");
  // On an unlocked higher tier the add button does the merge itself, taking ten more balls of tier
  // 1: the count goes from 1 to 2 and the progress back to 0/10.
  ASSERT_TRUE(Press(idle_names::TierAdd(2)));
  EXPECT_EQ(TextOf(idle_names::TierCount(2)), "2");
  EXPECT_EQ(TextOf("Tier2AddButtonText"), "merge \n0/10");
  EXPECT_EQ(scene().Find("Tier2MergeTarget"), nullptr);
}

TEST_F(IdleExplains, ATierAboveOneMergedAwayStaysInReachAfterARestart) {
  Open();
  // Ten merges fill tier 2, the eleventh empties it into tier 3; two balls are left in tier 1.
  for (int merge = 1; merge <= 11; ++merge) {
    SCOPED_TRACE(merge);
    Rich();
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Press(idle_names::TierAdd(1)));
    ASSERT_TRUE(Press(merge == 1 ? idle_names::TierUnlock(2) : idle_names::TierAdd(2)));
  }
  ASSERT_TRUE(Press(idle_names::TierUnlock(3)));
  Rich();
  ASSERT_TRUE(Press(idle_names::TierAdd(1)));
  ASSERT_TRUE(Press(idle_names::TierAdd(1)));
  ASSERT_EQ(TextOf(idle_names::TierCount(2)), "0");

  Reopen();
  auto shown = [&](int tier) {
    const auto* group = scene().Find(idle_names::TierRow(tier))->GetComponent<CanvasGroup>();
    return group->alpha > 0 && group->blocksRaycasts;
  };
  // Up to one beyond tier 3, the emptied tier 2 among them.
  for (int t = 1; t <= 4; ++t) EXPECT_TRUE(shown(t)) << "tier " << t;
  EXPECT_FALSE(shown(5));
  EXPECT_EQ(TextOf("Tier2Name"), "10 \u00d7 Tier 1 \u2192 Tier 2");
  EXPECT_EQ(TextOf(idle_names::TierCount(3)), "1");
  Rich();
  ASSERT_TRUE(Press(idle_names::TierUpgrade(3)));
  EXPECT_EQ(TextOf("Tier3Level"), "level 2");
}

TEST_F(IdleExplains, ThePrestigePreviewIsWhatAPrestigeThenGives) {
  struct Case {
    int sparks;
    float factor;
  };
  for (const Case c : {Case{12, 1.0f}, Case{13, 1.7f}}) {
    SCOPED_TRACE(c.sparks);
    dir_ = std::make_unique<TempDir>("explain_prestige");
    Open([&](Storage& s) {
      s.prefs().SetInt(idle_keys::kCountSpark, c.sparks);
      s.prefs().SetInt(idle_keys::kAllCountSpark, c.sparks);
      s.prefs().SetFloat(idle_keys::kFactorDamagePrestige, c.factor);
    });
    ASSERT_TRUE(Press(idle_names::kTabButtons[idle_names::kPrestigeTab]));
    const std::string preview = TextOf("PrestigeGain");
    const std::string prefix = "prestige now: +";
    ASSERT_EQ(preview.rfind(prefix, 0), 0u) << preview;
    const float shown = std::stof(preview.substr(prefix.size()));
    EXPECT_NE(TextOf("SparkBarText").find("next spark: "), std::string::npos);
    const float before = assets().factorDamagePrestige->Count();
    ASSERT_TRUE(Press(idle_names::kPrestige));
    ASSERT_TRUE(Press(idle_names::kPrestigeConfirm));
    Frames(3);
    EXPECT_NEAR(shown, (assets().factorDamagePrestige->Count() - before) * 100, 1e-3) << preview;
    EXPECT_EQ(assets().countSpark->Count(), 0);
    game_->Stop();
    game_.reset();
  }
  // Too few sparks for a prestige: the same figure, said as what has been gathered.
  dir_ = std::make_unique<TempDir>("explain_prestige");
  Open([&](Storage& s) {
    s.prefs().SetInt(idle_keys::kCountSpark, 3);
    s.prefs().SetInt(idle_keys::kAllCountSpark, 3);
  });
  ASSERT_TRUE(Press(idle_names::kTabButtons[idle_names::kPrestigeTab]));
  // (1.3 - 1) x 100 in floats is not 30 exactly: the caption says what it rounds to.
  EXPECT_EQ(TextOf("PrestigeGain"), "sparks so far: +30 % damage");
  Press(idle_names::kPrestige);
  Frames(3);
  EXPECT_EQ(assets().countSpark->Count(), 3) << "no prestige below its sparks";
}

// Only the head of the shop's queue is for sale: the offers behind it show their price on a
// tag, with no button that could be mistaken for an unaffordable one.
TEST_F(IdleExplains, QueuedShopOffersShowAPriceTagAndNoButton) {
  Open();
  ASSERT_TRUE(Press(idle_names::kTabButtons[idle_names::kShopTab]));
  Frames(2);
  GameObject* head = scene().Find(idle_names::kShopBuy);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(TextOf(idle_names::kShopBuy + std::string("Text")).rfind("UPGRADE", 0), 0u);
  const auto* upgrades = scene().FindObjectOfType<Upgrades>();
  ASSERT_NE(upgrades, nullptr);
  const auto& queue = upgrades->SelectedUpgrades();
  ASSERT_GE(queue.size(), 2u);
  for (std::size_t i = 1; i < queue.size() && i < 5; ++i) {
    const std::string slot = "ShopSlot" + std::to_string(i + 1);
    SCOPED_TRACE(slot);
    const GameObject* row = scene().Find(slot);
    ASSERT_NE(row, nullptr);
    for (const Button* b : row->GetComponentsInChildren<Button>(true))
      EXPECT_FALSE(b->gameObject().activeInHierarchy()) << "a button is drawn on a queued row";
    EXPECT_EQ(TextOf(slot + "Price"),
              NumberConverter::ConvertShort(scene(),
                                            queue[i]->UpgradeType()->GetPrice(queue[i]->Index())));
  }
}

// A double bonus restored with its last minute left still runs for that minute: its chip
// counts the seconds instead of reading "0 min".
TEST_F(IdleExplains, TheDoubleBonusChipCountsSecondsInItsLastMinute) {
  const std::string kind = idle_names::kBonusKinds[2];
  struct Case {
    float rest;
    const char* atStart;
    const char* after20s;
  };
  for (const Case c : {Case{1, "60 sec", "40 sec"}, Case{3, "2 min", "2 min"}}) {
    SCOPED_TRACE(c.rest);
    dir_ = std::make_unique<TempDir>("explain_chip");
    Open([&](Storage& s) {
      s.prefs().SetFloat(kind + "rest", c.rest);
      s.prefs().SetInt(kind + "state", 1);
    });
    GameObject* chip = scene().Find("DoubleBonusPanel");
    ASSERT_TRUE(chip && chip->activeInHierarchy());
    EXPECT_EQ(TextOf("DoubleBonusPanelClock"), c.atStart);
    // The bonus's own label keeps its whole minutes (a restart cost one).
    const auto* bonus = scene().FindObjectOfType<DoubleEarnAndDamageBonus>();
    ASSERT_TRUE(bonus && bonus->_restTimeText);
    EXPECT_EQ(bonus->_restTimeText->text, std::to_string(static_cast<int>(c.rest) - 1) + " min");
    Frames(20 * 60);
    EXPECT_EQ(TextOf("DoubleBonusPanelClock"), c.after20s);
    game_->Stop();
    game_.reset();
  }
}

TEST_F(IdleExplains, TheOfflineCardShowsTimeAwayCapAndAmountInTheGamesNumberText) {
  struct Case {
    const char* name;
    std::vector<int> saved;
    int minutes;
    float damage;
    const char* away;
    const char* amount;
    float owed = 0;
    const char* label = nullptr;
  };
  // 30 minutes bought; the clock at 10:40 on 2026-12-24. The amount line says only what the
  // card's whole-number figure does not.
  const Case cases[] = {
      {"25 minutes", {2026, 12, 24, 10, 15}, 30, 12.5f, "away 25 min, cap 30 min", ""},
      {"another day", {2026, 12, 23, 10, 15}, 30, 1000.0f, "away 30 min, cap 30 min", "+1.8M"},
      // Beyond the 32-bit range the card's figure is the game's amount text itself.
      {"beyond the 32-bit range",
       {2026, 12, 23, 10, 15},
       30,
       5e6f,
       "away 30 min, cap 30 min",
       "",
       0,
       "9B"},
      {"only what was not collected last time",
       {2026, 12, 24, 10, 40},
       30,
       12.5f,
       "not collected last time",
       "",
       22680},
      {"25 minutes and what was not collected",
       {2026, 12, 24, 10, 15},
       30,
       12.5f,
       "away 25 min, cap 30 min",
       "incl. 5000 from last time",
       5000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_ = std::make_unique<TempDir>("explain_offline");
    clock_ = LocalDateTime{2026, 12, 24, 10, 40};
    Open([&](Storage& s) {
      s.saves().Save(OfflineReward::kDateTimeId, c.saved);
      s.saves().Save(OfflineReward::kAllDamageId, c.damage);
      s.saves().Save("IdleGainsMinuteslevel", 3);
      s.saves().Save("IdleGainsMinutescount", static_cast<float>(c.minutes));
      if (c.owed > 0) s.saves().Save(OfflineReward::kOwedId, c.owed);
    });
    GameObject* panel = scene().Find(idle_names::kOfflinePanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(TextOf("OfflineAwayText"), c.away);
    EXPECT_EQ(TextOf("OfflineAmountText"), c.amount);
    if (c.label) {
      const auto* offline = scene().FindObjectOfType<OfflineReward>();
      ASSERT_TRUE(offline && offline->_moneyText);
      EXPECT_EQ(offline->_moneyText->text, c.label);
    }
    game_->Stop();
    game_.reset();
  }
}

TEST_F(IdleExplains, APlayerWithNoTimeAwayYetIsToldHowToGetIt) {
  Open();
  ASSERT_TRUE(Press(idle_names::kTabButtons[idle_names::kBoostsTab]));
  EXPECT_NE(TextOf("EnhancementOfflineHint").find("Night shift"), std::string::npos);
  EXPECT_EQ(scene().Find("Enhancement1Desc"), nullptr);
  // No row is marked while no row is described.
  const auto marked = [this] {
    std::vector<int> rows;
    for (std::size_t i = 1; i <= assets().allEnhancements.size(); ++i)
      if (scene().Find("Enhancement" + std::to_string(i) + "Mark"))
        rows.push_back(static_cast<int>(i));
    return rows;
  };
  EXPECT_EQ(marked(), std::vector<int>{});
  // A row pressed shows its description in the same line, and is the one marked.
  ASSERT_TRUE(Press("Enhancement2Row"));
  EXPECT_EQ(scene().Find("EnhancementOfflineHint"), nullptr);
  EXPECT_EQ(TextOf("Enhancement2Desc"), assets().allEnhancements[1]->Desc());
  EXPECT_EQ(marked(), std::vector<int>{2});
  ASSERT_TRUE(Press("Enhancement8Row"));
  EXPECT_EQ(scene().Find("Enhancement2Desc"), nullptr);
  EXPECT_EQ(TextOf("Enhancement8Desc"), assets().allEnhancements[7]->Desc());
  EXPECT_EQ(marked(), std::vector<int>{8});
  // Opened again, the page starts from its hint.
  ASSERT_TRUE(Press(idle_names::kTabButtons[idle_names::kBallsTab]));
  ASSERT_TRUE(Press(idle_names::kTabButtons[idle_names::kBoostsTab]));
  EXPECT_NE(TextOf("EnhancementOfflineHint").find("Night shift"), std::string::npos);
  EXPECT_EQ(marked(), std::vector<int>{});
}

// Once time away pays, the page opens on where crystals come from; a row pressed is
// described and marked.
TEST_F(IdleExplains, OnceTimeAwayPaysTheCrystalPageSaysWhereCrystalsComeFrom) {
  Open([](Storage& s) {
    s.saves().Save("IdleGainsMinuteslevel", 1);
    s.saves().Save("IdleGainsMinutescount", 10.0f);
  });
  ASSERT_TRUE(Press(idle_names::kTabButtons[idle_names::kBoostsTab]));
  EXPECT_EQ(scene().Find("EnhancementOfflineHint"), nullptr);
  EXPECT_EQ(TextOf("EnhancementSource"), "Crystals drop as blue pickups on the field");
  EXPECT_EQ(scene().Find("Enhancement1Desc"), nullptr);
  EXPECT_EQ(scene().Find("Enhancement1Mark"), nullptr);
  ASSERT_TRUE(Press("Enhancement1Row"));
  EXPECT_EQ(scene().Find("EnhancementSource"), nullptr);
  EXPECT_EQ(TextOf("Enhancement1Desc"), assets().allEnhancements[0]->Desc());
  EXPECT_NE(scene().Find("Enhancement1Mark"), nullptr) << "the described row is marked";
}

// ---- the level mode

namespace names = level_names;

class LevelExplains : public ::testing::Test {
 protected:
  void Open(bool bot) {
    const RunOptions o = testing::HeadlessLevelOptions(bot);
    std::string error;
    session_ = LevelSession::Open(o, &error);
    ASSERT_TRUE(session_) << error;
    session_->engine().log().SetVerbose(false);
    session_->Start();
    ASSERT_TRUE(RunUntil([&] { return State() == names::kMenuState; }, 2));
    session_->Frame();
  }
  Scene& scene() { return session_->scene(); }
  const LevelAssets& assets() { return session_->content().assets; }
  std::string State() { return testing::LevelState(scene()); }
  bool RunUntil(const std::function<bool()>& done, double seconds) {
    return testing::RunFramesUntil(*session_, done, seconds);
  }
  bool Press(const std::string& name) {
    const bool taken = testing::PressNamed(scene(), name);
    session_->Frame();
    return taken;
  }
  std::string TextOf(const std::string& name) {
    GameObject* o = scene().Find(name);
    const Text* t = o ? o->GetComponent<Text>() : nullptr;
    return t ? t->text : "<" + name + " not shown>";
  }

  std::unique_ptr<LevelSession> session_;
};

TEST_F(LevelExplains, AnUnaffordableUpgradeIsDisabledAndSaysWhatIsMissing) {
  Open(false);
  ASSERT_TRUE(Press(names::kHangar));
  GameObject* slot = scene().Find("UpgradeSlot");
  ASSERT_NE(slot, nullptr);
  // This pointer serves only up to the purchase below, after which the button must be looked up
  // anew.
  auto* up = scene().Find(names::kUpgrade)->GetComponent<Button>();
  const UpgradeSlotUI* ui = slot->GetComponent<UpgradeSlotUI>();
  const int price = ui->DataModule->GetCurPrice();
  // With a price of 1 the case "price - 1" would be the same as the case of no money at all.
  ASSERT_GT(price, 1);
  struct Case {
    int money;
    bool usable;
    std::string missing;
  };
  const Case cases[] = {{0, false, "need " + std::to_string(price) + "$ more"},
                        {price - 1, false, "need 1$ more"},
                        {price, true, ""}};
  for (const Case& c : cases) {
    assets().money->SetCount(c.money);
    session_->Frame();
    EXPECT_EQ(up->interactable, c.usable) << c.money;
    EXPECT_EQ(TextOf("Missing"), c.missing) << c.money;
  }
  // The page makes its rows anew after a purchase: the module outlives them.
  const DataModule* module = ui->DataModule;
  const int level = module->Level();
  // The last case left exactly the price in the purse, so the purchase must bring the money to
  // zero.
  ASSERT_TRUE(Press(names::kUpgrade));
  EXPECT_EQ(module->Level(), level + 1);
  EXPECT_EQ(assets().money->Count(), 0);

  // A locked ship unlocks only for more than its price.
  ASSERT_TRUE(Press(names::kShipNext));
  auto* unlock = scene().Find(names::kShipUnlock)->GetComponent<Button>();
  const ShipData* ship = assets().ships[1];
  const int shipPrice = ship->PriceUnlock();
  // Unlike the upgrade, the exact price is refused here and one more is accepted, which is also
  // why the message says "more than" instead of naming a missing sum.
  for (const Case& c : {Case{shipPrice, false, "need more than " + std::to_string(shipPrice) + "$"},
                        Case{shipPrice + 1, true, ""}}) {
    assets().money->SetCount(c.money);
    session_->Frame();
    EXPECT_EQ(unlock->interactable, c.usable) << c.money;
    EXPECT_EQ(TextOf("ShipMissing"), c.missing) << c.money;
  }
  ASSERT_TRUE(Press(names::kShipUnlock));
  EXPECT_TRUE(ship->Unlocked());
}

TEST_F(LevelExplains, AClosedWorldSaysHowManyStarsItStillNeeds) {
  Open(false);
  // The list counts from 0 and the button names from 1, so worlds[1] and WorldUnlock(2) are the
  // same world.
  const WorldData& world = *assets().worlds[1];
  ASSERT_FALSE(world.WorldIsOpen());
  const int price = world.PriceUnlock();
  ASSERT_GT(price, 1);
  auto* unlock = scene().Find(names::WorldUnlock(2))->GetComponent<Button>();
  struct Case {
    int stars;
    bool usable;
    std::string missing;
  };
  const Case cases[] = {{0, false, "need " + std::to_string(price) + "\u2605 more"},
                        {price - 1, false, "need 1\u2605 more"},
                        {price, true, ""}};
  for (const Case& c : cases) {
    assets().stars->SetCount(c.stars);
    session_->Frame();
    EXPECT_EQ(unlock->interactable, c.usable) << c.stars;
    EXPECT_EQ(TextOf("StarsMissing"), c.missing) << c.stars;
  }
  ASSERT_TRUE(Press(names::WorldUnlock(2)));
  EXPECT_TRUE(world.WorldIsOpen());
  EXPECT_EQ(assets().stars->Count(), 0);
}

TEST_F(LevelExplains, TheBriefingNamesTheControlsAndTheRewardAWinPays) {
  Open(true);
  ASSERT_TRUE(RunUntil([&] { return State() == names::kPrepareState; }, 5));
  // Copied before the flight, because the reward can only be compared once the level is over and
  // the briefing has gone.
  const std::string brief = TextOf("BriefText");
  EXPECT_NE(brief.find("\u2191/\u2193"), std::string::npos) << brief;
  EXPECT_NE(brief.find("A/D"), std::string::npos) << brief;
  ASSERT_TRUE(RunUntil([&] { return session_->finished() >= 1; }, 120));
  const LevelResult r = session_->results()[0];
  ASSERT_TRUE(r.won) << r.Line();
  // "Reward A$ (B$ at 3 stars, C$ at 5 stars)": the one for the rating won.
  std::vector<int> figures;
  // Goes from one '$' to the next after "Reward " and walks back over the digits in front of it.
  // The star numbers are followed by a space and not by '$', so they are not picked up; exactly
  // three figures must remain.
  for (std::size_t at = brief.find('$', brief.find("Reward ")); at != std::string::npos;
       at = brief.find('$', at + 1)) {
    std::size_t begin = at;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(brief[begin - 1]))) --begin;
    figures.push_back(std::stoi(brief.substr(begin, at - begin)));
  }
  ASSERT_EQ(figures.size(), 3u) << brief;
  // Ratings of 3 and 4 share the middle figure, 5 takes the last, anything lower the first.
  const int expected = r.stars >= 5 ? figures[2] : r.stars >= 3 ? figures[1] : figures[0];
  EXPECT_EQ(r.reward, expected) << brief << "\n" << r.Line();
  // The run began with no money and one level has paid, so the purse equals that single reward.
  EXPECT_EQ(assets().money->Count(), r.reward);
}

TEST_F(LevelExplains, AShipLeftIdleGetsANudgeThatGoesWithThrust) {
  Open(false);
  session_->Frame();
  ASSERT_TRUE(Press(names::Slot(1, 1)));
  ASSERT_TRUE(Press(names::kLaunch));
  ASSERT_EQ(State(), names::kPlayState);
  EXPECT_EQ(scene().Find("IdleNudge"), nullptr);
  ASSERT_TRUE(RunUntil([&] { return scene().Find("IdleNudge") != nullptr; }, 6));
  // Sets the throttle on the controls directly, standing in for a held key; one frame must be
  // enough for the nudge to go.
  scene().FindObjectOfType<ShipControls>()->SetThrottle(0.5f);
  session_->Frame();
  EXPECT_EQ(scene().Find("IdleNudge"), nullptr);
}

}  // namespace
}  // namespace brickfield
