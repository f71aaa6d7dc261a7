/*
 * Plays the level game by itself through button presses and touches. Step looks at the name of the
 * current state's object and hands control to Fly, Menu or Hangar, or presses the launch and
 * result buttons itself. Menus act once per pause, while flying steers on every call. The steps
 * share a little memory: the run of losses and the wish to visit the hangar, set around the result
 * screen and used up in the menu, and the fingers held down, which must be lifted when play ends.
 */
#include "app/pilot.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <vector>

#include "content/level_assets.h"
#include "content/level_components.h"
#include "content/level_scene.h"
#include "framework/game_state.h"
#include "framework/input_controls.h"
#include "levels/ships.h"
#include "platform/input.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

namespace names = level_names;
using namespace level_world;

namespace {

// The finger ids differ so that the throttle and a thruster can be held at the same time.
constexpr int kThrottleFinger = 11;
constexpr int kLossesBeforeReplay = 3;
constexpr int kLeftFinger = 12;
constexpr int kRightFinger = 13;
constexpr LayerMask kSolid = LayerToMask(kWallLayer) | LayerToMask(kTurretLayer);

std::optional<glm::vec2> ScreenCentre(GameObject& o) {
  auto* rt = o.GetComponent<RectTransform>();
  Canvas* canvas = rt ? rt->canvas() : nullptr;
  if (!rt || !canvas) return std::nullopt;
  return canvas->CanvasToScreenPoint(rt->worldRect().center());
}

// The last whole number in a label ("$ 120", "40$").
int NumberIn(const Text* text) {
  if (!text) return -1;
  const std::string& s = text->text;
  // Each run of digits replaces the one before, so "3/40" gives 40. A missing label or one without
  // digits gives -1, which callers can tell from a real 0.
  int value = -1;
  for (std::size_t i = 0; i < s.size();) {
    if (std::isdigit(static_cast<unsigned char>(s[i]))) {
      int v = 0;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        v = v * 10 + (s[i++] - '0');
      value = v;
    } else {
      ++i;
    }
  }
  return value;
}

Text* LabelOf(Scene& scene, const char* name) {
  GameObject* o = scene.Find(name);
  return o ? o->GetComponent<Text>() : nullptr;
}

}  // namespace

bool Pilot::Press(Scene& scene, Button& button) {
  auto* events = scene.FindObjectOfType<EventSystem>();
  if (!events || !button.IsInteractable()) return false;
  if (!events->Press(button.gameObject())) return false;
  ++stats_.presses;
  return true;
}

bool Pilot::TryPress(Scene& scene, const std::string& name) {
  GameObject* o = scene.Find(name);
  auto* button = o ? o->GetComponent<Button>() : nullptr;
  return button && Press(scene, *button);
}

void Pilot::ReleaseAll(Scene& scene) {
  Input& input = scene.input();
  // A touch left down would carry over into the next screen. Push with 0 lifts whichever thruster
  // is held.
  if (throttleDown_) input.TouchEnd(kThrottleFinger, throttleFinger_);
  throttleDown_ = false;
  Push(scene, 0);
}

void Pilot::Step(Scene& scene) {
  auto* game = scene.FindObjectOfType<Game>();
  if (!game || !game->_curState) return;
  const std::string& state = game->_curState->gameObject().name();
  const double now = scene.time().timeAsDouble();
  // A new state also restarts the pause, so the first press waits until the screen has stood for
  // that long.
  if (state != state_) {
    if (state_ == names::kPlayState) ReleaseAll(scene);
    // Set on leaving the result screen, win or loss, and used at the next visit to the menu.
    if (state_ == names::kResultState) wantHangar_ = options_.upgrade;
    state_ = state;
    enteredAt_ = now;
    nextAct_ = now + options_.pause;
  }
  if (state == names::kPlayState) {
    Fly(scene);
    return;
  }
  if (now < nextAct_) return;
  nextAct_ = now + options_.pause;
  if (state == names::kMenuState) {
    Menu(scene);
  } else if (state == names::kHangarState) {
    Hangar(scene);
  } else if (state == names::kPrepareState) {
    if (TryPress(scene, names::kLaunch)) ++stats_.launches;
  } else if (state == names::kResultState) {
    // The buttons show once the result has been paid. After a win it looks at the map
    // (and the hangar); a loss it tries again at once.
    if (scene.Find(names::kResultNext)) {
      losses_ = 0;
      // Losses one and two retry at once. The third goes to the menu with the count kept, since
      // Menu reads it to choose a won level instead.
      TryPress(scene, names::kResultMenu);
    } else if (++losses_ >= kLossesBeforeReplay) {
      TryPress(scene, names::kResultMenu);
    } else {
      TryPress(scene, names::kResultRetry);
    }
  }
}

void Pilot::Menu(Scene& scene) {
  const int stars = NumberIn(LabelOf(scene, "MenuStars"));
  const int money = NumberIn(LabelOf(scene, "MenuMoney"));
  if (wantHangar_) {
    // Cleared before the attempt, so the hangar is tried once per result. If the press fails, the
    // choice of a level goes on below.
    wantHangar_ = false;
    if (money > 0 && TryPress(scene, names::kHangar)) return;
  }
  // From the last world back: open one that the stars pay for; else play the earliest open
  // level not yet rated, else the highest open level of the last open world.
  auto starsShown = [](GameObject& slot) {
    // A slot without an "Open" child counts zero stars and so passes as unrated.
    Transform* open = slot.transform().Find("Open");
    int n = 0;
    for (int i = 1; open && i <= 5; ++i)
      if (Transform* star = open->Find("Star" + std::to_string(i)))
        n += star->gameObject().activeSelf() ? 1 : 0;
    return n;
  };
  std::string fresh, highest, replay;
  for (int w = 8; w >= 1; --w) {
    if (GameObject* unlock = scene.Find(names::WorldUnlock(w))) {
      Transform* price = unlock->transform().Find("Price");
      const int cost = price ? NumberIn(price->gameObject().GetComponent<Text>()) : -1;
      // An unreadable price is -1 and must not pass as free. A world still closed has its slots
      // skipped, whether or not it could be paid for.
      if (cost >= 0 && stars >= cost && TryPress(scene, names::WorldUnlock(w))) {
        ++stats_.worldsOpened;
        return;
      }
      continue;
    }
    for (int l = 8; l >= 1; --l) {
      GameObject* slot = scene.Find(names::Slot(w, l));
      if (!slot) continue;
      Transform* lock = slot->transform().Find("Lock");
      if (lock && lock->gameObject().activeSelf()) continue;
      // Suppose levels 1 to 3 of one world are open and 1 and 2 have stars. The scan meets 3, 2,
      // 1: `highest` and `replay` keep their first match, 3 and 2, while `fresh` is overwritten
      // each time and ends at 3.
      if (highest.empty()) highest = names::Slot(w, l);
      if (replay.empty() && starsShown(*slot) > 0) replay = names::Slot(w, l);
      // The scan runs backwards: the last unrated slot found is the earliest one.
      if (starsShown(*slot) == 0) fresh = names::Slot(w, l);
    }
  }
  // Stuck on a level: the latest won one pays for the upgrades that get through.
  if (losses_ >= kLossesBeforeReplay && !replay.empty()) {
    // Resetting the count limits this to one replay; the next visit goes on with new levels.
    losses_ = 0;
    if (TryPress(scene, replay)) return;
  }
  if (!fresh.empty() && TryPress(scene, fresh)) return;
  if (!highest.empty()) TryPress(scene, highest);
}

void Pilot::Hangar(Scene& scene) {
  const int money = NumberIn(LabelOf(scene, "HangarMoney"));
  // What matters most for getting through: a bigger battery, a tougher hull, more thrust.
  static constexpr std::array<const char*, 7> kWanted{
      "Battery", "Durability", "Engine power", "Armour", "Thrusters", "Speed", "Consumption"};
  std::vector<UpgradeSlotUI*> slots = scene.FindObjectsOfType<UpgradeSlotUI>();
  // Buys the first wanted upgrade that is affordable, not the first wanted one: with 100 money, a
  // Battery at 150 is passed over for Durability at 80. It buys one per call, so money and prices
  // are read afresh before the next.
  for (const char* wanted : kWanted) {
    for (UpgradeSlotUI* slot : slots) {
      if (slot->gameObject().destroyRequested() || !slot->_nameText ||
          slot->_nameText->text != wanted)
        continue;
      const int price = NumberIn(slot->_priceText);
      Transform* button = slot->transform().Find(names::kUpgrade);
      auto* b = button ? button->gameObject().GetComponent<Button>() : nullptr;
      if (price > 0 && money >= price && b && Press(scene, *b)) {
        ++stats_.upgrades;
        return;
      }
    }
  }
  TryPress(scene, names::kHangarBack);
}

float Pilot::Clearance(Scene& scene, float x, float y, float reach) const {
  Physics2D& physics = scene.physics();
  float best = reach;
  // Three rays half a unit apart cover the ship's width, and the shortest decides. Hits at 6 and
  // 4.5 with one miss give 4.5; no hit at all gives `reach`.
  for (float dx : {-0.5f, 0.0f, 0.5f}) {
    const glm::vec2 from{x + dx, y};
    if (physics.OverlapPoint(from, kSolid)) return 0;
    if (auto hit = physics.Raycast(from, {0, 1}, reach, kSolid))
      best = std::min(best, hit->distance);
  }
  return best;
}

bool Pilot::SideClear(Scene& scene, glm::vec2 from, float toX) const {
  const float dx = toX - from.x;
  if (std::abs(dx) < 0.05f) return true;
  const glm::vec2 dir{dx > 0 ? 1.0f : -1.0f, 0.0f};
  for (float dy : {-0.5f, 0.0f, 0.5f}) {
    // Start from the ship's side, not its centre.
    const glm::vec2 start = from + glm::vec2(dir.x * 0.5f, dy);
    // The ray ends half a unit past the target column, where the ship's side would be. Moving 2
    // units, it starts at 0.5 and runs 2, ending at 2.5. Short moves still look at least 0.5
    // ahead.
    if (scene.physics().Raycast(start, dir, std::max(0.0f, std::abs(dx) - 0.5f) + 0.5f, kSolid))
      return false;
  }
  return true;
}

void Pilot::Fly(Scene& scene) {
  GameObject* ship = scene.FindWithTag(kPlayerTag);
  GameObject* pad = scene.FindWithTag(kFinishTag);
  if (!ship || !pad || ship->destroyRequested()) {
    ReleaseAll(scene);
    return;
  }
  auto* body = ship->GetComponent<Rigidbody2D>();
  if (!body) return;
  const glm::vec2 pos = body->position();
  const glm::vec2 vel = body->velocity();
  glm::vec2 goal = glm::vec2(pad->transform().position());
  bool toCrate = false;
  for (CargoLatch* crate : scene.FindObjectsOfType<CargoLatch>())
    if (!crate->_latched && !crate->gameObject().destroyRequested()) {
      // An open crate takes the place of the pad as the goal; with several, the last one listed
      // wins.
      goal = glm::vec2(crate->transform().position());
      toCrate = true;
    }

  // Where to go sideways: the column with the longest free run up the shaft, close by, or
  // the goal's own column once nothing stands between.
  constexpr float kReach = 14;
  const float toGoal = goal.y - pos.y;
  float targetX = pos.x;
  float bestScore = -1e9f;
  // The margin of 0.6 keeps the ship's sides off the shaft walls, and the small extra lets
  // rounding in the repeated 0.2 steps still reach the last column.
  for (float x = -kHalfWidth + 0.6f; x <= kHalfWidth - 0.6f + 1e-3f; x += 0.2f) {
    if (!SideClear(scene, pos, x)) continue;
    const float free = Clearance(scene, x, pos.y, kReach);
    // A free run of 10 at 2 units away scores 9 and beats 8 straight ahead. A column open up to
    // the goal's height scores 24 less 2 per unit from the goal, so within 5 units it beats or
    // equals the 14 that others can reach.
    float score = free - 0.5f * std::abs(x - pos.x);
    if (toGoal > 0 && free >= toGoal) score = kReach + 10 - 2 * std::abs(x - goal.x);
    if (score > bestScore) {
      bestScore = score;
      targetX = x;
    }
  }

  // Speed up the shaft: slow where a wall is near ahead or the goal is close.
  const float ahead = Clearance(scene, pos.x, pos.y, kReach);
  const float sideError = std::abs(targetX - pos.x);
  // Steady rather than fast: an upgraded engine would only hit the walls harder.
  float wantVy = std::min(4.0f, 0.9f * (ahead - 1.3f));
  // Still more than half a unit off its column, the ship climbs more slowly, and not at all with
  // less than 1.8 free.
  if (sideError > 0.5f) wantVy = std::min(wantVy, 0.6f * std::max(0.0f, ahead - 1.8f));
  // Two units below the goal this allows 1.8 for a crate and 2.4 for the pad, so crates are
  // approached more gently.
  if (toGoal > 0) wantVy = std::min(wantVy, 0.8f * toGoal + (toCrate ? 0.2f : 0.8f));
  float throttle = 0;
  // 0.45 is the setting when the speed is already right. Wanting 3 at a speed of 2 gives 0.85; a
  // wish of 0.15 or less cuts the throttle.
  if (wantVy > 0.15f) throttle = std::clamp(0.45f + 0.4f * (wantVy - vel.y), 0.0f, 1.0f);
  Throttle(scene, throttle);

  const float wantVx = std::clamp(1.8f * (targetX - pos.x), -3.0f, 3.0f);
  const float err = wantVx - vel.x;
  // The dead band of 0.3 either way keeps the thrusters from flickering around the wanted speed.
  Push(scene, err > 0.3f ? 1 : err < -0.3f ? -1 : 0);
}

void Pilot::Throttle(Scene& scene, float goal) {
  throttleGoal_ = goal;
  GameObject* trackO = scene.Find(names::kThrottle);
  GameObject* handleO = scene.Find(names::kThrottleHandle);
  auto* slider = trackO ? trackO->GetComponent<SliderUI>() : nullptr;
  if (!slider || !handleO) return;
  Input& input = scene.input();
  if (!throttleDown_) {
    // The first call only puts the finger on the handle's centre; dragging starts with the next
    // one.
    const auto at = ScreenCentre(*handleO);
    if (!at) return;
    throttleFinger_ = *at;
    input.TouchBegin(kThrottleFinger, throttleFinger_);
    throttleDown_ = true;
    return;
  }
  // The handle's travel in screen pixels, as the eye sees it.
  auto* canvas = slider->_target ? slider->_target->canvas() : nullptr;
  const float scale = canvas ? canvas->effectiveScaleFactor() : 1.0f;
  // Turns the missing part of the slider's range into pixels: from 0.5 to 0.8 with a travel of 100
  // and scale 2 is 60, cut to 30 per call. The slider's own value is read each time, so the rest
  // follows in later calls.
  float dy = (goal - slider->_curValue) * slider->_maxDistance * scale;
  dy = std::clamp(dy, -30.0f, 30.0f);
  if (std::abs(dy) < 0.5f) dy = 0;
  throttleFinger_.y += dy;
  input.TouchMove(kThrottleFinger, throttleFinger_);
}

void Pilot::Push(Scene& scene, int side) {
  // Touches are sent only when the side changes; a held thruster needs no repeat.
  if (side == push_) return;
  Input& input = scene.input();
  auto lift = [&](int finger, const char* name) {
    GameObject* b = scene.Find(name);
    const auto at = b ? ScreenCentre(*b) : std::nullopt;
    // The touch ends even if the button is gone, at the origin if need be, so the finger does not
    // stay down.
    input.TouchEnd(finger, at.value_or(glm::vec2(0.0f)));
  };
  auto hold = [&](int finger, const char* name) {
    GameObject* b = scene.Find(name);
    if (const auto at = b ? ScreenCentre(*b) : std::nullopt) input.TouchBegin(finger, *at);
  };
  // The old side is lifted before the new one is pressed, so both thrusters are not held together.
  if (push_ < 0) lift(kLeftFinger, names::kThrustLeft);
  if (push_ > 0) lift(kRightFinger, names::kThrustRight);
  if (side < 0) hold(kLeftFinger, names::kThrustLeft);
  if (side > 0) hold(kRightFinger, names::kThrustRight);
  push_ = side;
}

}  // namespace brickfield
