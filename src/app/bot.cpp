#include "app/bot.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "content/idle_scene.h"
#include "game/bulk_buy.h"
#include "game/play_field.h"
#include "platform/input.h"
#include "platform/physics_colliders.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

namespace names = idle_names;

namespace {

// The pages the bot looks at, in turn: mostly the balls, now and then the others.
constexpr int kSchedule[] = {names::kBallsTab, names::kBallsTab, names::kShopTab,
                             names::kBallsTab, names::kBallsTab, names::kBoostsTab,
                             names::kBallsTab, names::kBallsTab, names::kPrestigeTab};
constexpr int kScheduleLength = sizeof(kSchedule) / sizeof(kSchedule[0]);

Button* FindButton(Scene& scene, const std::string& name) {
  GameObject* o = scene.Find(name);
  return o ? o->GetComponent<Button>() : nullptr;
}

const Text* FindText(Scene& scene, const std::string& name) {
  GameObject* o = scene.Find(name);
  return o ? o->GetComponent<Text>() : nullptr;
}

std::optional<float> CaptionPrice(Button* button) {
  if (!button) return std::nullopt;
  for (Transform* child : button->transform().children())
    if (const auto* t = child->gameObject().GetComponent<Text>()) return Bot::ParsePrice(t->text);
  return std::nullopt;
}

bool Usable(const Button* b) { return b && b->IsInteractable(); }

std::string CaptionOf(Button* button) {
  if (!button) return {};
  for (Transform* child : button->transform().children())
    if (const auto* t = child->gameObject().GetComponent<Text>()) return t->text;
  return {};
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A finger the window never uses, so a tap of the bot is never taken for the mouse.
constexpr int kTapFinger = 7;

}  // namespace

std::optional<float> Bot::ParsePrice(std::string_view caption) {
  // The last run of digits (with one decimal separator of either kind) and what follows.
  const auto digit = [&](std::size_t i) {
    return std::isdigit(static_cast<unsigned char>(caption[i])) != 0;
  };
  std::size_t end = caption.size();
  while (end > 0 && !digit(end - 1)) --end;
  if (end == 0) return std::nullopt;
  const std::string_view suffix = caption.substr(end);
  // A scientific or engineering amount, "1.23e6": the digits were its exponent.
  std::size_t expBegin = end;
  while (expBegin > 0 && digit(expBegin - 1)) --expBegin;
  int exponent = 0;
  const bool scientific = expBegin >= 2 && caption[expBegin - 1] == 'e' && digit(expBegin - 2);
  if (scientific) {
    exponent = std::atoi(std::string(caption.substr(expBegin, end - expBegin)).c_str());
    end = expBegin - 1;
  }
  std::size_t begin = end;
  bool separator = false;
  while (begin > 0) {
    const char c = caption[begin - 1];
    if (digit(begin - 1)) {
      --begin;
    } else if ((c == '.' || c == ',') && !separator) {
      separator = true;
      --begin;
    } else {
      break;
    }
  }
  std::string digits(caption.substr(begin, end - begin));
  for (char& c : digits)
    if (c == ',') c = '.';
  const bool negative = begin > 0 && caption[begin - 1] == '-';
  double value = std::strtod(digits.c_str(), nullptr);
  if (scientific) {
    value *= std::pow(10.0, exponent);
    return static_cast<float>(negative ? -value : value);
  }
  struct Scale {
    std::string_view letters;
    double factor;
  };
  static constexpr Scale kScales[] = {{"Qn", 1e18}, {"Qd", 1e15}, {"T", 1e12},
                                      {"B", 1e9},   {"M", 1e6},   {"K", 1e3}};
  bool scaled = false;
  for (const Scale& sc : kScales)
    if (suffix.substr(0, sc.letters.size()) == sc.letters) {
      value *= sc.factor;
      scaled = true;
      break;
    }
  // The short notation's two letters after T: "aa" is 10^15, "ab" 10^18, and so on.
  const auto lower = [&](std::size_t i) { return suffix[i] >= 'a' && suffix[i] <= 'z'; };
  if (!scaled && suffix.size() >= 2 && lower(0) && lower(1) &&
      (suffix.size() == 2 || !std::isalpha(static_cast<unsigned char>(suffix[2])))) {
    const int group = 5 + (suffix[0] - 'a') * 26 + (suffix[1] - 'a');
    value *= std::pow(10.0, 3 * group);
  }
  return static_cast<float>(negative ? -value : value);
}

void Bot::Step(Scene& scene) {
  const double now = scene.time().timeAsDouble();
  if (now < nextAct_) return;
  nextAct_ = now + options_.actEvery;
  Act(scene);
}

bool Bot::Press(Scene& scene, Button& button) {
  auto* events = scene.FindObjectOfType<EventSystem>();
  // A button under a card is not tapped: the tap would land on the card's overlay.
  if (!events || !events->Reaches(button.gameObject())) return false;
  ++stats_.presses;
  return events->Press(button.gameObject());
}

bool PressNamed(Scene& scene, std::string_view name, std::string* why) {
  GameObject* o = scene.Find(name);
  Button* b = o ? o->GetComponent<Button>() : nullptr;
  auto* events = scene.FindObjectOfType<EventSystem>();
  const char* problem = !o                                ? "no such object"
                        : !b                              ? "not a button"
                        : !Usable(b)                      ? "not interactable"
                        : !events                         ? "the scene has no event system"
                        : !events->Reaches(*o)            ? "covered by what is drawn over it"
                        : !events->Press(b->gameObject()) ? "the press was not taken"
                                                          : nullptr;
  if (problem && why) *why = problem;
  return !problem;
}

bool Bot::TryPress(Scene& scene, const std::string& name) {
  Button* b = FindButton(scene, name);
  if (!Usable(b)) return false;
  return Press(scene, *b);
}

void Bot::Act(Scene& scene) {
  const double now = scene.time().timeAsDouble();
  // The offline reward's card lies over everything: take it first.
  if (TryPress(scene, names::kOfflineCollect)) return;
  for (const char* pickup : names::kPickups)
    if (TryPress(scene, pickup)) {
      ++stats_.pickups;
      return;
    }
  TryPress(scene, names::kCollect);
  if (options_.taps) TapBlock(scene);
  // Unlocks come with prestiges: a look at the settings after each is enough. The card is
  // closed again at once, so the rest of the act goes on as it would have.
  if (lookAtAutomation_ && LookAtAutomation(scene)) lookAtAutomation_ = false;

  if (ActOnPage(scene, page_) && page_ == names::kPrestigeTab) {
    ++stats_.prestiges;
    if (stats_.firstPrestigeAt < 0) stats_.firstPrestigeAt = now;
    lookAtAutomation_ = true;
    // The scene reloads at the end of this frame and starts on its first page.
    page_ = names::kBallsTab;
    schedule_ = 0;
    return;
  }
  schedule_ = (schedule_ + 1) % kScheduleLength;
  const int next = kSchedule[schedule_];
  if (next != page_ && TryPress(scene, names::kTabButtons[next])) page_ = next;
}

bool Bot::LookAtAutomation(Scene& scene) {
  if (!TryPress(scene, names::kSettingsButton)) return false;
  bool* noted[] = {nullptr, &autoMerge_, &autoBuy_};
  const char* switches[] = {names::kSettingsAutoCollect, names::kSettingsAutoMerge,
                            names::kSettingsAutoBuy};
  for (int i = 0; i < 3; ++i) {
    Button* b = FindButton(scene, switches[i]);
    if (Usable(b) && EndsWith(CaptionOf(b), "OFF") && Press(scene, *b)) ++stats_.switchesOn;
    if (noted[i]) *noted[i] = Usable(b) && EndsWith(CaptionOf(b), "ON");
  }
  TryPress(scene, names::kSettingsClose);
  return true;
}

void Bot::TapBlock(Scene& scene) {
  Camera* camera = Camera::main(scene);
  if (!camera) return;
  for (Area* area : scene.FindObjectsOfType<Area>()) {
    if (!area->_collider || !area->_collider->enabled()) continue;
    const glm::vec3 p = camera->WorldToScreenPoint(area->transform().position());
    scene.input().TouchBegin(kTapFinger, {p.x, p.y});
    scene.input().TouchEnd(kTapFinger, {p.x, p.y});
    ++stats_.taps;
    return;
  }
}

bool Bot::ActOnPage(Scene& scene, int page) {
  const double now = scene.time().timeAsDouble();
  switch (page) {
    case names::kBallsTab: {
      // Ten at a time, as a player who has found the step does: a merge takes ten balls.
      if (const auto* bulk = scene.FindObjectOfType<BulkBuy>();
          bulk && bulk->Step() != bulk_steps::kTen && TryPress(scene, names::kBulkSteps[1]))
        return true;
      int tiers = 0;
      while (scene.Find(names::TierRow(tiers + 1))) ++tiers;
      // Switched on, the helpers merge and buy; the bot leaves those to them.
      if (autoMerge_ && autoBuy_) return false;
      // Merges first: ten balls of a tier become one of the next.
      for (int t = autoMerge_ ? 1 : tiers; t >= 2; --t)
        if (TryPress(scene, names::TierUnlock(t)) || TryPress(scene, names::TierAdd(t))) {
          ++stats_.merges;
          if (stats_.firstMergeAt < 0) stats_.firstMergeAt = now;
          return true;
        }
      // The best tier to level up: the highest one that holds balls.
      Button* level = nullptr;
      for (int t = tiers; t >= 1 && !level; --t) {
        const Text* count = FindText(scene, names::TierCount(t));
        const std::optional<float> n = count ? ParsePrice(count->text) : std::nullopt;
        if (n && *n > 0) level = FindButton(scene, names::TierUpgrade(t));
      }
      if (autoBuy_) return false;
      Button* ball = FindButton(scene, names::TierAdd(1));
      // Saves for whichever is cheaper, the next ball or that level.
      // A full first tier reads "Full": no price, so levels come first.
      const std::optional<float> ballPrice = CaptionPrice(ball);
      const std::optional<float> levelPrice = level ? CaptionPrice(level) : std::nullopt;
      const bool ballFirst = ballPrice && (!levelPrice || *ballPrice <= *levelPrice);
      if (ballFirst) {
        if (Usable(ball) && Press(scene, *ball)) {
          ++stats_.balls;
          if (stats_.firstBallAt < 0) stats_.firstBallAt = now;
          return true;
        }
        return false;
      }
      if (Usable(level) && Press(scene, *level)) {
        ++stats_.levelUps;
        return true;
      }
      // A full first tier waits for its merge; meanwhile levels are the only purchase.
      return false;
    }
    case names::kShopTab:
      if (TryPress(scene, names::kShopBuy)) {
        ++stats_.shopBuys;
        return true;
      }
      return false;
    case names::kBoostsTab: {
      // The cheapest enhancement it can afford, so that every kind grows.
      Button* best = nullptr;
      float bestPrice = 0;
      for (int i = 0;; ++i) {
        Button* buy = FindButton(scene, names::EnhancementBuy(i));
        if (!buy) break;
        const Text* price = FindText(scene, names::EnhancementPrice(i));
        const std::optional<float> p = price ? ParsePrice(price->text) : std::nullopt;
        if (Usable(buy) && p && (!best || *p < bestPrice)) {
          best = buy;
          bestPrice = *p;
        }
      }
      if (best && Press(scene, *best)) {
        ++stats_.enhancements;
        return true;
      }
      return false;
    }
    case names::kPrestigeTab:
      // The button only asks; the answer comes in the same frame, as a quick player's would.
      return TryPress(scene, names::kPrestige) && TryPress(scene, names::kPrestigeConfirm);
    default:
      return false;
  }
}

}  // namespace brickfield
