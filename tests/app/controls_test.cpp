// What a player presses and reads on the idle screen, through the real scene: the prestige
// asks once more, cards close by backing out, keys press the everyday buttons, and the
// screen's messages, captions and amounts never lie on one another.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bot.h"
#include "app/headless.h"
#include "app/idle_session.h"
#include "app/renderer.h"
#include "content/idle_hints.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/achievements.h"
#include "game/balls.h"
#include "game/bonuses.h"
#include "game/confirm_offer.h"
#include "game/hints.h"
#include "game/hit_feedback.h"
#include "game/offline_reward.h"
#include "game/play_field.h"
#include "platform/engine.h"
#include "platform/input.h"
#include "platform/local_clock.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/stores.h"
#include "platform/ui.h"
#include "support/files.h"
#include "support/idle_session.h"

namespace brickfield {
namespace {

using testing::TempDir;
namespace names = idle_names;

class IdleControls : public ::testing::Test {
 public:
  /// Opens the game on the test's folder; `before` runs on the stores first.
  void Open(const std::function<void(Storage&)>& before = {}, bool effects = false) {
    if (before) testing::EditStores(dir_->path(), before);
    if (HasFatalFailure()) return;
    RunOptions o;
    o.dataDir = dir_->path().string();
    o.assetsDir = BRICKFIELD_ASSETS_DIR;
    o.seed = 13;
    o.idle.effects = effects;
    std::string error;
    int code = 0;
    game_ = IdleSession::Open(o, &error, &code);
    ASSERT_TRUE(game_) << error;
    game_->engine().log().SetVerbose(false);
    if (clock_) game_->engine().clock().Set(*clock_);
    game_->Start();
    Frames(3);
  }
  void Close() {
    game_->Stop();
    game_.reset();
  }
  Scene& scene() { return *game_->engine().scene(); }
  Input& input() { return game_->engine().input(); }
  const IdleAssets& assets() { return game_->content().assets; }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) game_->Frame();
  }
  bool Shown(const std::string& name) { return scene().Find(name) != nullptr; }
  bool Press(const std::string& name) {
    std::string why;
    const bool taken = PressNamed(scene(), name, &why);
    Frames(2);
    return taken;
  }
  void Key(int key) {
    input().PressKey(key);
    Frames(1);
    input().ReleaseKey(key);
    Frames(1);
  }
  /// A finger down and up at a screen point, as a tap.
  void Tap(glm::vec2 at) {
    input().TouchBegin(0, at);
    Frames(1);
    input().TouchEnd(0, at);
    Frames(2);
  }
  /// Stores of a run that can prestige: twelve sparks, some money and a stage.
  static void ReadyToPrestige(Storage& s) {
    s.prefs().SetInt(idle_keys::kCountSpark, 12);
    s.prefs().SetInt(idle_keys::kAllCountSpark, 12);
    s.prefs().SetInt("Stage", 9);
  }
  /// A card's rectangle on the screen (canvas and screen pixels agree at 720 × 1280).
  Rect RectOf(const std::string& name) {
    GameObject* o = scene().Find(name);
    return o ? o->GetComponent<RectTransform>()->worldRect() : Rect{};
  }

  std::unique_ptr<TempDir> dir_ = std::make_unique<TempDir>("controls");
  std::optional<LocalDateTime> clock_;
  std::unique_ptr<IdleSession> game_;
};

// ---- the prestige's confirmation

TEST_F(IdleControls, OnePrestigePressOnlyAsksTheConfirmDoesItAndTheOfferRunsOut) {
  Open(ReadyToPrestige);
  const float factor = assets().factorDamagePrestige->Count();
  assets().money->SetCount(5000);
  Frames(2);
  ASSERT_TRUE(Press(names::kTabButtons[names::kPrestigeTab]));
  // Gone with the scene when it starts over.
  scene().CreateObject("ThisRun");
  auto unchanged = [&](const char* where) {
    SCOPED_TRACE(where);
    EXPECT_TRUE(Shown("ThisRun")) << "the scene was started over";
    EXPECT_EQ(assets().countSpark->Count(), 12);
    EXPECT_FLOAT_EQ(assets().factorDamagePrestige->Count(), factor);
    EXPECT_FLOAT_EQ(assets().money->Count(), 5000);
    EXPECT_EQ(assets().stage->Count(), 9);
  };

  // One press: the question, nothing else.
  ASSERT_TRUE(Press(names::kPrestige));
  Frames(30);
  EXPECT_TRUE(Shown(names::kPrestigeConfirmPanel));
  unchanged("one press");
  // The card lies over the page: the page's button cannot be pressed again through it.
  EXPECT_FALSE(Press(names::kPrestige));

  // Cancel withdraws it.
  ASSERT_TRUE(Press(names::kPrestigeCancel));
  EXPECT_FALSE(Shown(names::kPrestigeConfirmPanel));
  unchanged("cancelled");

  // Left standing, the offer runs out and the card goes.
  ASSERT_TRUE(Press(names::kPrestige));
  auto* offer = scene().FindObjectOfType<ConfirmOffer>();
  ASSERT_NE(offer, nullptr);
  EXPECT_GT(offer->SecondsLeft(), 9.0f);
  EXPECT_NE(scene().Find("PrestigeConfirmCountdown"), nullptr);
  Frames(static_cast<int>(offer->_seconds * 60) + 2);
  EXPECT_FALSE(offer->Offered());
  EXPECT_FALSE(Shown(names::kPrestigeConfirmPanel));
  EXPECT_FALSE(Press(names::kPrestigeConfirm)) << "a confirm with no offer standing";
  offer->Confirm();
  Frames(3);
  unchanged("expired");

  // Asked and confirmed: the prestige, once.
  ASSERT_TRUE(Press(names::kPrestige));
  ASSERT_TRUE(Press(names::kPrestigeConfirm));
  Frames(3);
  EXPECT_FALSE(Shown("ThisRun"));
  EXPECT_EQ(assets().countSpark->Count(), 0);
  EXPECT_FLOAT_EQ(assets().factorDamagePrestige->Count(), factor + 1.2f);
  EXPECT_EQ(assets().stage->Count(), 0);
  EXPECT_EQ(game_->errors(), 0);
}

TEST_F(IdleControls, TheBotConfirmsItsPrestigeInTheFrameItAsks) {
  RunOptions o;
  o.dataDir = dir_->path().string();
  o.assetsDir = BRICKFIELD_ASSETS_DIR;
  o.seed = 13;
  o.bot = true;
  {
    Log log;
    auto storage = Storage::OpenFolder(dir_->path(), log);
    ASSERT_TRUE(storage);
    ReadyToPrestige(*storage);
    storage->Commit();
  }
  std::string error;
  int code = 0;
  game_ = IdleSession::Open(o, &error, &code);
  ASSERT_TRUE(game_) << error;
  game_->engine().log().SetVerbose(false);
  game_->Start();
  game_->Run(60);
  ASSERT_NE(game_->bot(), nullptr);
  EXPECT_GE(game_->bot()->stats().prestiges, 1);
  EXPECT_EQ(assets().countSpark->Count(), 0);
  EXPECT_FALSE(Shown(names::kPrestigeConfirmPanel)) << "an offer left standing";
}

// ---- backing out of cards

TEST_F(IdleControls, EscapeBackAndATapBesideACardCloseItAndATapOnItDoesNot) {
  struct Card {
    const char* name;
    const char* panel;
    const char* card;
    std::function<void(IdleControls&)> open;
  };
  const Card cards[] = {
      {"settings", names::kSettingsPanel, "SettingsCard",
       [](IdleControls& t) { ASSERT_TRUE(t.Press(names::kSettingsButton)); }},
      {"statistics", names::kProgressPanel, "ProgressCard",
       [](IdleControls& t) { ASSERT_TRUE(t.Press(names::kTrophy)); }},
      {"prestige question", names::kPrestigeConfirmPanel, "PrestigeConfirmCard",
       [](IdleControls& t) {
         ASSERT_TRUE(t.Press(names::kTabButtons[names::kPrestigeTab]));
         ASSERT_TRUE(t.Press(names::kPrestige));
       }},
  };
  struct Way {
    const char* name;
    std::function<void(IdleControls&)> backOut;
  };
  const Way ways[] = {
      {"Escape", [](IdleControls& t) { t.Key(KeyEscape); }},
      {"back key", [](IdleControls& t) { t.Key(KeyBack); }},
      // The screen's bottom left corner lies beside every card.
      {"tap beside",
       [](IdleControls& t) {
         t.Tap({6, 6});
       }},
  };
  Open(ReadyToPrestige);
  for (const Card& card : cards)
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(card.name) + ", " + way.name);
      card.open(*this);
      ASSERT_TRUE(Shown(card.panel));
      // A tap on the card's own surface (beside its buttons) leaves it open.
      const Rect r = RectOf(card.card);
      Tap({r.x + 8, r.yMax() - 8});
      EXPECT_TRUE(Shown(card.panel)) << "a tap on the card closed it";
      way.backOut(*this);
      EXPECT_FALSE(Shown(card.panel));
    }
  EXPECT_EQ(assets().countSpark->Count(), 12) << "backing out of the question prestiged";
  EXPECT_EQ(game_->errors(), 0);
}

TEST_F(IdleControls, BackingOutOfTheOfflineCardPaysTheRewardAsItsButtonWould) {
  for (int key : {KeyEscape, KeyBack}) {
    SCOPED_TRACE(key);
    dir_ = std::make_unique<TempDir>("controls_offline");
    clock_ = LocalDateTime{2026, 12, 24, 10, 40};
    Open([](Storage& s) {
      s.saves().Save(OfflineReward::kDateTimeId, std::vector<int>{2026, 12, 24, 10, 15});
      s.saves().Save(OfflineReward::kAllDamageId, 12.5f);
      s.saves().Save("IdleGainsMinuteslevel", 3);
      s.saves().Save("IdleGainsMinutescount", 30.0f);
    });
    ASSERT_TRUE(Shown(names::kOfflinePanel));
    const float money = assets().money->Count();
    Key(key);
    EXPECT_FALSE(Shown(names::kOfflinePanel));
    EXPECT_FLOAT_EQ(assets().money->Count(), money + 12.5f * 60 * 25);
    EXPECT_FALSE(scene().saves().Exists(OfflineReward::kOwedId)) << "left owed";
    Close();
  }
}

// ---- keys of the everyday buttons

TEST_F(IdleControls, KeysCollectBoostAndSwitchTabsButNotThroughACard) {
  Open();
  auto* arrows = scene().FindObjectOfType<Arrows>();
  ASSERT_NE(arrows, nullptr);
  assets().uncollectedMoney->SetCount(50);
  // A card over the screen takes the keys: nothing under it is pressed.
  ASSERT_TRUE(Press(names::kSettingsButton));
  const float uncollected = assets().uncollectedMoney->Count();
  ASSERT_GT(uncollected, 0);
  Key('c');
  Key('2');
  EXPECT_FLOAT_EQ(assets().uncollectedMoney->Count(), uncollected);
  EXPECT_TRUE(Shown("BallsPage"));
  Key(KeyEscape);

  Key('c');
  EXPECT_FLOAT_EQ(assets().uncollectedMoney->Count(), 0);
  const char* pages[] = {"BallsPage", "ShopPage", "BoostsPage", "PrestigePage"};
  for (int tab : {2, 3, 4, 1}) {
    Key('0' + tab);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(Shown(pages[i]), i == tab - 1) << "key " << tab << ", page " << pages[i];
  }
  // Space holds BOOST down for as long as it is held.
  input().PressKey(KeySpace);
  Frames(10);
  EXPECT_TRUE(arrows->_accelerated);
  input().ReleaseKey(KeySpace);
  Frames(static_cast<int>(arrows->_speedUpTime * 60) + 30);
  EXPECT_FALSE(arrows->_accelerated);
}

// ---- the screen's messages

TEST_F(IdleControls, OneMessageAtATimeInOnePlaceClearOfTheChipsAndTheStageBar) {
  Open();
  auto* toast = scene().FindObjectOfType<AchievementToast>();
  ASSERT_NE(toast, nullptr);
  ASSERT_TRUE(Shown("HintPanel"));
  const Rect hint = RectOf("HintPanel");
  // Two unlocks and a note come at once: they queue, and the hint waits behind them.
  toast->Post("Achievement unlocked", "First");
  toast->Post("Achievement unlocked", "Second");
  toast->Post("A note", "Third", 1);
  Frames(1);
  std::vector<std::string> seen;
  for (int frame = 0; frame < 60 * 10; ++frame) {
    const bool banner = Shown(names::kAchievementToast);
    ASSERT_FALSE(banner && Shown("HintPanel")) << "two messages at once, frame " << frame;
    if (banner) {
      EXPECT_EQ(RectOf(names::kAchievementToast).center(), hint.center()) << "not in one place";
      if (seen.empty() || seen.back() != toast->Showing()) seen.push_back(toast->Showing());
    }
    Frames(1);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"First", "Second", "Third"}));
  EXPECT_TRUE(Shown("HintPanel")) << "the hint did not come back";

  // The place lies in the field, clear of the chips, the stage bar and the pickups.
  const Rect field = RectOf("FieldOverlay");
  EXPECT_TRUE(field.Contains(hint.min()) && field.Contains(hint.max()));
  std::vector<std::string> others = {"BallBonusPanel", "DoubleBonusPanel", "StageBar"};
  for (const char* p : names::kPickups) others.emplace_back(p);
  for (const std::string& name : others) {
    GameObject* o = nullptr;
    for (RectTransform* rt : scene().FindObjectsOfType<RectTransform>(true))
      if (rt->gameObject().name() == name) o = &rt->gameObject();
    ASSERT_NE(o, nullptr) << name;
    const Rect r = o->GetComponent<RectTransform>()->worldRect();
    const bool apart =
        r.xMax() <= hint.x || r.x >= hint.xMax() || r.yMax() <= hint.y || r.y >= hint.yMax();
    EXPECT_TRUE(apart) << name << " lies under the messages";
  }
}

TEST_F(IdleControls, PickupsFloatingAtOnceShowTheirCaptionsInTurn) {
  Open();
  auto* turns = scene().FindObjectOfType<CaptionTurns>();
  ASSERT_NE(turns, nullptr);
  ASSERT_EQ(turns->_entries.size(), 4u);
  for (BonusBase* bonus : scene().FindObjectsOfType<BonusBase>()) bonus->Drop();
  Frames(1);
  std::vector<int> order;
  for (int frame = 0; frame < static_cast<int>(turns->_seconds * 60 * 5); ++frame) {
    int captions = 0;
    for (const CaptionTurns::Entry& e : turns->_entries) {
      ASSERT_TRUE(e.owner->activeInHierarchy());
      captions += e.caption->activeInHierarchy() ? 1 : 0;
    }
    ASSERT_EQ(captions, 1) << "frame " << frame;
    if (order.empty() || order.back() != turns->Current()) order.push_back(turns->Current());
    Frames(1);
  }
  // Every caption had its turn, in order.
  ASSERT_GE(order.size(), 4u);
  for (std::size_t i = 1; i < order.size(); ++i) EXPECT_EQ(order[i], (order[i - 1] + 1) % 4);
  // Alone, a pickup's caption stays.
  scene().Find(names::kPickups[1])->SetActive(false);
  scene().Find(names::kPickups[2])->SetActive(false);
  scene().Find(names::kPickups[3])->SetActive(false);
  Frames(static_cast<int>(turns->_seconds * 60 * 2));
  EXPECT_EQ(turns->Current(), 0);
  EXPECT_TRUE(turns->_entries[0].caption->activeInHierarchy());
}

TEST_F(IdleControls, AmountsOfHitsBesideTheWallsStayInsideTheField) {
  Open({}, /*effects=*/true);
  auto* fx = scene().FindObjectOfType<HitFeedback>();
  ASSERT_NE(fx, nullptr);
  fx->_amountInterval = 0;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 720, 1280, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  {
    Renderer renderer(sdl, game_->engine().log());
    const Rect field = RectOf("FieldOverlay");
    const float top = field.yMax() / idle_world::kPixelsPerUnit;
    for (float amount : {7.0f, 123456.7f, 12345678.0f, 3.4e12f, 1.2e30f})
      for (float x : {-4.5f, 4.5f}) {
        SCOPED_TRACE(std::to_string(amount) + (x < 0 ? " left" : " right"));
        // A hit on the wall's side of the outermost column, at the top row.
        fx->OnHit({nullptr, {x, top, 0}, amount, false});
        const auto newest =
            std::find_if(fx->_amounts.begin(), fx->_amounts.end(),
                         [](const HitFeedback::FloatingAmount& a) { return a.age == 0; });
        ASSERT_NE(newest, fx->_amounts.end());
        const Text& t = *newest->text;
        const Rect box = t.rectTransform()->worldRect();
        const TextLayout layout = renderer.LayOutText(t, {box.width, box.height}, 1.0f);
        ASSERT_FALSE(layout.widths.empty());
        const float half = static_cast<float>(layout.widths[0]) / 2 + 3;  // with its shadow
        EXPECT_GE(box.center().x - half, field.x) << t.text;
        EXPECT_LE(box.center().x + half, field.xMax()) << t.text;
        Frames(1);
      }
  }
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(surface);
}

// ---- time away that pays nothing

TEST_F(IdleControls, BackFromTimeAwayWithoutNightShiftSaysWhyOnce) {
  clock_ = LocalDateTime{2026, 12, 24, 10, 40};
  auto away = [](Storage& s) {
    s.saves().Save(OfflineReward::kDateTimeId, std::vector<int>{2026, 12, 24, 9, 15});
    s.saves().Save(OfflineReward::kAllDamageId, 12.5f);
    // Past the first return, which pays minutes of its own.
    s.prefs().SetInt(OfflineReward::kFirstReturnShownKey, 1);
  };
  Open(away);
  auto* toast = scene().FindObjectOfType<AchievementToast>();
  ASSERT_NE(toast, nullptr);
  EXPECT_FALSE(Shown(names::kOfflinePanel));
  EXPECT_EQ(toast->Showing(), "buy Night shift in Crystals");
  EXPECT_EQ(scene().Find("AchievementToastCaption")->GetComponent<Text>()->text,
            "Time away pays nothing yet:");
  EXPECT_EQ(scene().prefs().GetInt(AwayNote::kShownKey), 1);
  Close();
  // Once for good: the next time away says nothing.
  Open(away);
  EXPECT_NE(scene().FindObjectOfType<AchievementToast>()->Showing(), "buy Night shift in Crystals");
  Close();

  // No note for a first start, for a clock set back, or once the enhancement pays (a card).
  struct Case {
    const char* name;
    std::function<void(Storage&)> stores;
  };
  const Case quiet[] = {
      {"a first start", [](Storage&) {}},
      {"clock set back",
       [](Storage& s) {
         s.saves().Save(OfflineReward::kDateTimeId, std::vector<int>{2026, 12, 24, 10, 50});
         s.saves().Save(OfflineReward::kAllDamageId, 12.5f);
       }},
      {"the first return, which pays its own minutes (a card)",
       [](Storage& s) {
         s.saves().Save(OfflineReward::kDateTimeId, std::vector<int>{2026, 12, 24, 9, 15});
         s.saves().Save(OfflineReward::kAllDamageId, 12.5f);
       }},
      {"night shift bought",
       [&away](Storage& s) {
         away(s);
         s.saves().Save("IdleGainsMinuteslevel", 1);
         s.saves().Save("IdleGainsMinutescount", 10.0f);
       }},
  };
  for (const Case& c : quiet) {
    SCOPED_TRACE(c.name);
    dir_ = std::make_unique<TempDir>("controls_away");
    Open(c.stores);
    EXPECT_EQ(scene().prefs().GetInt(AwayNote::kShownKey), 0);
    EXPECT_NE(scene().FindObjectOfType<AchievementToast>()->Showing(),
              "buy Night shift in Crystals");
    Close();
  }
}

}  // namespace
}  // namespace brickfield
