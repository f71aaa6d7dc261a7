#include "content/idle_hints.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>
#include <string_view>

#include "content/idle_builders.h"
#include "framework/data_variables.h"
#include "game/achievements.h"
#include "game/bonuses.h"
#include "game/economy.h"
#include "game/enhancement.h"
#include "game/hints.h"
#include "game/offline_reward.h"
#include "game/prestige.h"
#include "game/tier_panel.h"
#include "game/upgrade_kinds.h"
#include "game/upgrade_shop.h"
#include "platform/local_clock.h"
#include "platform/number_text.h"
#include "platform/scene.h"
#include "platform/stores.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

// The tier below alone is not enough: a merge can leave it empty, and after a restart its
// row stays locked while the tiers above it hold balls.
bool TierRowLook::Reachable() const {
  if (_tier <= 1 || !_panel) return true;
  const auto& rows = _panel->_tiersUI;
  for (std::size_t i = static_cast<std::size_t>(_tier - 2); i < rows.size(); ++i)
    if (rows[i] && rows[i]->_unlocked) return true;
  return false;
}

void TierRowLook::LateUpdate() {
  const bool reachable = Reachable();
  const bool unlocked = _row && _row->_unlocked;
  // "merge" alone is the caption the panel writes when the merge can be done.
  const bool mergeReady = unlocked && _mergeTarget && _row->_addButton &&
                          _row->_addButton->interactable && _row->_priceAddT &&
                          _row->_priceAddT->text == "merge";
  const int state = (reachable ? 1 : 0) | (unlocked ? 2 : 0) | (mergeReady ? 4 : 0);
  if (state == shown_) return;
  shown_ = state;
  if (_mergeTarget) {
    _mergeTarget->gameObject().SetActive(mergeReady);
    // The caption moves up to make room; UpperLeft is what a button centres.
    if (_row && _row->_priceAddT)
      _row->_priceAddT->alignment = mergeReady ? TextAnchor::UpperCenter : TextAnchor::UpperLeft;
  }
  if (_group) {
    _group->alpha = reachable ? 1.0f : 0.0f;
    _group->interactable = reachable;
    _group->blocksRaycasts = reachable;
  }
  if (_name) {
    // The figures take the name's place once the tier holds a ball.
    _name->gameObject().SetActive(!unlocked);
    _name->text = _tier == 1 ? "Tier 1"
                             : "10 \u00d7 Tier " + std::to_string(_tier - 1) + " \u2192 Tier " +
                                   std::to_string(_tier);
  }
}

void PrestigePreview::LateUpdate() {
  if (!_prestige) return;
  if (_barText && _moneyPrestige)
    _barText->text =
        "next spark: " + NumberConverter::ConvertShort(scene(), _moneyPrestige->Count()) + " / " +
        NumberConverter::ConvertShort(scene(), _prestige->GetPrice());
  if (_gainText && _prestige->_factorDamagePrestige) {
    const float gain =
        (_prestige->FactorAfterReset() - _prestige->_factorDamagePrestige->Count()) * 100;
    // Below the sparks a prestige needs, the figure is what has been gathered so far. The
    // factors are kept to a tenth, so a tenth of a percent says all of it (80, not 79.99999).
    _gainText->text =
        std::string(_prestige->_canResetGame ? "prestige now: +" : "sparks so far: +") +
        FormatGeneral(RoundHalfEven(static_cast<double>(gain), 1), scene().culture()) + " % damage";
  }
}

void OfflineDetails::LateUpdate() {
  if (!_offline) return;
  const auto minutes = [](float m) {
    return std::to_string(static_cast<long long>(std::floor(std::max(0.0f, m))));
  };
  const float owed = _offline->OwedFromEarlier();
  const bool onlyOwed = owed > 0 && _offline->_reward <= owed;
  if (_awayText)
    _awayText->text = onlyOwed ? std::string("not collected last time")
                               : "away " + minutes(_offline->_rewardMinutes) + " min, cap " +
                                     minutes(_offline->CapMinutes()) + " min";
  if (_amountText) {
    // Only what the card's own figure does not say already.
    std::string amount;
    if (owed > 0 && !onlyOwed) {
      amount = "incl. " + NumberConverter::ConvertShort(scene(), owed) + " from last time";
    } else if (!onlyOwed) {
      amount = NumberConverter::ConvertShort(scene(), _offline->_reward);
      amount = _offline->_moneyText && _offline->_moneyText->text == amount ? "" : "+" + amount;
    }
    _amountText->text = amount;
  }
}

void QueuedOfferTag::LateUpdate() {
  if (!_upgrades || !_text) return;
  const auto& queue = _upgrades->SelectedUpgrades();
  const auto slot = static_cast<std::size_t>(_slot);
  std::string shown;
  if (slot < queue.size() && queue[slot] && queue[slot]->UpgradeType())
    shown = NumberConverter::ConvertShort(
        scene(), queue[slot]->UpgradeType()->GetPrice(queue[slot]->Index()));
  if (shown != _text->text) _text->text = std::move(shown);
}

float BonusChipClock::SecondsLeft() const {
  if (!_bonus || !_bonus->Activated()) return 0;
  // It stops at the tick that leaves no minute, and at the next tick at the latest (a
  // restart with one minute left leaves 0 to run out).
  const float ticks = std::max(1.0f, std::ceil(_bonus->_restTime));
  const float sinceTick = scene().time().time() - _bonus->_lastTime;
  return std::max(0.0f, ticks * _bonus->_durationMinute - sinceTick);
}

void BonusChipClock::LateUpdate() {
  if (!_text || !_minutes) return;
  const float left = SecondsLeft();
  std::string shown = _minutes->text;
  if (_bonus && _bonus->Activated() && left < 60)
    shown = std::to_string(static_cast<int>(std::max(1.0f, std::ceil(left)))) + " sec";
  if (shown != _text->text) _text->text = std::move(shown);
}

void EnhancementInfo::OnEnable() {
  pressed_ = false;
  Show();
}

void EnhancementInfo::Select(int index) {
  if (index < 0 || index >= static_cast<int>(_descriptions.size())) return;
  selected_ = index;
  pressed_ = true;
  Show();
}

void EnhancementInfo::LateUpdate() {
  const bool hint = !pressed_ && _offlineMinutes && _offlineMinutes->Count() <= 0;
  if (hint != hinting_) Show();
}

void EnhancementInfo::Show() {
  // Until a row is pressed, a player whose time away pays nothing reads how to change it.
  hinting_ = !pressed_ && _offlineMinutes && _offlineMinutes->Count() <= 0;
  if (_offlineHint) _offlineHint->SetActive(hinting_);
  if (_source) _source->SetActive(!pressed_ && !hinting_);
  for (std::size_t i = 0; i < _descriptions.size(); ++i)
    if (_descriptions[i]) _descriptions[i]->SetActive(pressed_ && static_cast<int>(i) == selected_);
  for (std::size_t i = 0; i < _marks.size(); ++i)
    if (_marks[i]) _marks[i]->SetActive(pressed_ && static_cast<int>(i) == selected_);
}

void CaptionTurns::LateUpdate() {
  const int n = static_cast<int>(_entries.size());
  const auto floating = [this](int i) {
    const Entry& e = _entries[static_cast<std::size_t>(i)];
    return e.owner && e.caption && e.owner->activeInHierarchy();
  };
  // The next one floating after the current, the current itself last.
  const auto next = [&] {
    for (int step = 1; step <= n; ++step) {
      const int i = ((current_ < 0 ? -1 : current_) + step + n) % n;
      if (floating(i)) return i;
    }
    return -1;
  };
  shownFor_ += scene().time().deltaTime();
  int show = current_;
  if (show < 0 || !floating(show) || shownFor_ >= _seconds) show = next();
  if (show != current_) shownFor_ = 0;
  current_ = show;
  for (int i = 0; i < n; ++i) {
    GameObject* caption = _entries[static_cast<std::size_t>(i)].caption;
    if (caption && caption->activeSelf() != (i == current_)) caption->SetActive(i == current_);
  }
}

void AwayNote::LateUpdate() {
  if (checked_) return;
  checked_ = true;
  if (!_offline || !_toast || scene().prefs().GetInt(kShownKey) != 0) return;
  // Only for a player the enhancement would have paid: balls that earn, a date saved before.
  const auto& saved = _offline->_data;
  if (_offline->CapMinutes() > 0 || _offline->_allDamage <= 0 || saved[0] == 0) return;
  const LocalDateTime now = scene().clock().Now();
  const bool sameDay = now.year == saved[0] && now.month == saved[1] && now.day == saved[2];
  // A clock set back within the day is no time away.
  const bool away =
      !sameDay || now.hour > saved[3] || (now.hour == saved[3] && now.minute > saved[4]);
  if (!away) return;
  _toast->Post(_caption, _text, _seconds);
  scene().prefs().SetInt(kShownKey, 1);
}

namespace idle_build {

using namespace layout;
namespace colors = ui_colors;

void BuildHints(Scene& s, UiBuilder& ui, Transform& root, const IdleContent& c, Built& k) {
  const IdleAssets& a = c.assets;
  // In the place of the messages, where nothing is pressed: it takes no presses itself.
  Image& panel = ui.Panel("HintPanel", root, FieldPlace(kMessageX, kMessageY, kMessageW, kMessageH),
                          Color::FromBytes(14, 16, 30, 235));
  panel.raycastTarget = false;
  Text& text =
      ui.Label("HintText", panel.transform(), Place::Fill(6), "", colors::kMinFont, colors::kGold);
  text.lineSpacing = 0.9f;
  auto& chain = panel.gameObject().AddComponent<HintChain>();
  k.hints = &chain;
  chain._texts = {"Tap COLLECT to bank what the balls earned",
                  "Buy a ball: ADD ONE on the first row",
                  "LEVEL UP makes a tier's balls hit harder",
                  "Ten balls of a tier merge into one ball\nof the next tier: MERGE at 10/10"};
  chain._text = &text;
  chain._panel = &panel.gameObject();
  const std::vector<TierArrowBase*> tiers = k.tiers;
  chain._alreadyDone = [&a, tiers] {
    int done = 0;
    if (a.firstBall && a.firstBall->Value()) done |= 0b0011;
    for (TierArrowBase* t : tiers)
      if (t && t->GetLevel() > 1) done |= 0b0100;
    if (a.merge[0] && a.merge[0]->Value()) done |= 0b1111;
    return done;
  };
  auto on = [&chain](Button* b, int step) {
    if (b) OnClick(*b, chain, "Done", [h = &chain, step] { h->Done(step); });
  };
  if (GameObject* collect = s.Find(idle_names::kCollect)) on(collect->GetComponent<Button>(), 0);
  // The rows are still hidden: they are reached through the panel, not by name.
  if (ArrowsTiersUI* panel = k.control->_arrowsTiersUI)
    for (ArrowsTierUI* row : panel->_tiersUI) {
      on(row->_upgradeButton, 2);
      if (row->_firstTier) {
        on(row->_addButton, 1);
      } else {
        on(row->_addButton, 3);
        on(row->_unlockButton, 3);
      }
    }

  // What each pickup gives, under it while it floats.
  const BonusesBalance& b = c.balance.bonuses;
  const auto whole = [](float v) { return std::to_string(static_cast<int>(std::lround(v))); };
  // Appended rather than "literal" + string: GCC 12 warns falsely on the latter's insert.
  const auto join = [](std::initializer_list<std::string_view> parts) {
    std::string s;
    for (std::string_view p : parts) s += p;
    return s;
  };
  const std::string captions[] = {
      join({"+", std::to_string(b.crystalCount), " crystals"}),
      join({"+1 ball for ", whole(b.ballSeconds), " s"}),
      join({"\u00d72 money and\ndamage for ", whole(b.doubleMinutes), " min"}),
      join({"+", std::to_string(b.offlineMinutes), " min away"})};
  GameObject* pickups[] = {k.crystal->_bonusGO.get(), k.ballBonus->_bonusGO.get(),
                           k.doubleBonus->_bonusGO.get(), k.afkBonus->_bonusGO.get()};
  // Side by side their boxes would overlap: pickups floating at once show theirs in turn.
  GameObject* overlay = s.Find("FieldOverlay");
  auto* turns = overlay ? &overlay->AddComponent<CaptionTurns>() : nullptr;
  for (int i = 0; i < 4; ++i) {
    GameObject* pickup = pickups[i];
    if (!pickup) continue;
    // Centred over the pickup, clamped inside the field.
    const float x = 48 + 150.0f * static_cast<float>(i) + 48;
    const float w = 300;
    const float left = std::clamp(x - w / 2, 0.0f, 9 * idle_world::kPixelsPerUnit - w);
    Image& back =
        ui.Panel(std::string(idle_names::kPickups[i]) + "Caption", pickup->transform(),
                 Place::At({left - (x - 48), 100}, {w, 76}), Color::FromBytes(14, 16, 30, 235));
    back.raycastTarget = false;
    ui.Label(std::string(idle_names::kPickups[i]) + "CaptionText", back.transform(), Place::Fill(4),
             captions[i], colors::kMinFont, colors::kText)
        .lineSpacing = 0.9f;
    if (turns) {
      back.gameObject().SetActive(false);
      turns->_entries.push_back({pickup, &back.gameObject()});
    }
  }
}

}  // namespace idle_build

}  // namespace brickfield
