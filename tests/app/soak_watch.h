// What a long run of bot play must keep true, checked on a live headless game, and the hits
// counted on the way. Shared by the soak test and the soak benchmark.
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/idle_session.h"
#include "content/idle_scene.h"
#include "content/idle_templates.h"
#include "framework/data_variables.h"
#include "game/ball_movement.h"
#include "game/balls.h"
#include "game/enhancement.h"
#include "game/prestige.h"
#include "game/upgrade_shop.h"
#include "platform/engine.h"

namespace brickfield::testing {

struct SoakFindings {
  long checks = 0;
  long ballChecks = 0;
  /// Ball centres beyond the inner faces of the walls.
  int outside = 0;
  /// Money, damage, prices, positions or directions that are NaN, infinite or negative.
  int badNumbers = 0;
  /// Directions of moving balls that are not unit vectors.
  int badDirections = 0;
  int errorLines = 0;
  /// The first few problems, for the failure message.
  std::vector<std::string> problems;

  bool clean() const {
    return outside == 0 && badNumbers == 0 && badDirections == 0 && errorLines == 0;
  }
  void Note(double at, const std::string& what) {
    if (problems.size() >= 8) return;
    char when[32];
    std::snprintf(when, sizeof when, "at %.2f s: ", at);
    problems.push_back(when + what);
  }
};

class SoakWatch {
 public:
  // The walls' inner faces: the field is 9 units wide and 8 high about the origin.
  static constexpr float kHalfWidth = idle_world::kFieldHalf.x;
  static constexpr float kHalfHeight = 4.0f;

  explicit SoakWatch(IdleSession& game) : game_(game) {}

  /// After every frame: checks the balls of every tier and follows new ones for the hits.
  void AfterFrame() {
    ++frames_;
    Arrows* arrows = arrows_.get();
    if (!arrows) arrows = Follow();
    if (!arrows) return;
    const double at = Now();
    for (const TierArrowBase* tier : arrows->_tierArrowBases)
      for (const Arrow* ball : tier->AllArrows()) CheckBall(at, ball->Mover(), "ball");
  }

  /// Every invariant: balls (the bonus ball too), currencies, damage, prices, the log.
  void Check() {
    const double at = Now();
    ++f_.checks;
    Scene* scene = game_.engine().scene();
    if (!scene) return;
    for (const MoverPhys* m : scene->FindObjectsOfType<MoverPhys>()) CheckBall(at, m, "mover");

    const IdleAssets& a = game_.content().assets;
    for (const FloatData* v :
         {a.money, a.uncollectedMoney, a.moneyPrestige, a.factorEarn, a.factorDamage,
          a.factorDamagePrestige, a.factorDiscountAdd, a.factorDiscountUpgrade})
      Amount(at, v->name(), v->Count());

    if (auto* arrows = scene->FindObjectOfType<Arrows>()) {
      Amount(at, "all damage", arrows->AllDamage());
      int n = 1;
      for (const TierArrowBase* tier : arrows->_tierArrowBases) {
        const std::string t = "tier " + std::to_string(n++);
        Amount(at, t + " add price", tier->GetPriceAdd());
        Amount(at, t + " level price", tier->GetPriceUpgrade());
        Amount(at, t + " ball damage", tier->GetDamageArrow());
        for (const Arrow* ball : tier->AllArrows()) Amount(at, t + " damage", ball->_damage);
      }
    }
    if (auto* shop = scene->FindObjectOfType<Upgrades>())
      for (const UpgradeNoMono* offer : shop->SelectedUpgrades())
        if (offer && offer->UpgradeType())
          Amount(at, "shop offer price", offer->UpgradeType()->GetPrice(offer->Index()));
    for (const Enhancement* e : a.allEnhancements) Amount(at, e->name() + " price", e->Price());
    if (auto* prestige = scene->FindObjectOfType<Prestige>())
      Amount(at, "spark price", prestige->GetPrice());

    const int errors = game_.Summarize().errors;
    if (errors > f_.errorLines) f_.Note(at, std::to_string(errors) + " error lines logged");
    f_.errorLines = errors;
  }

  long hits() const { return *hits_; }
  const SoakFindings& findings() const { return f_; }

 private:
  double Now() const { return static_cast<double>(frames_) / 60.0; }

  // The controller is made again by every scene load (a prestige): follow the new one and
  // the balls it restored.
  Arrows* Follow() {
    Scene* scene = game_.engine().scene();
    Arrows* arrows = scene ? scene->FindObjectOfType<Arrows>() : nullptr;
    if (!arrows) return nullptr;
    arrows_ = Ref<Arrows>(arrows);
    for (TierArrowBase* tier : arrows->_tierArrowBases)
      for (Arrow* ball : tier->AllArrows()) CountHits(hits_, *ball);
    arrows->onAddArrowAction.Add([hits = hits_](Arrow& ball) { CountHits(hits, ball); },
                                 &arrows->lifetime());
    return arrows;
  }

  // The counter is shared with the listeners, which may outlive the watch.
  static void CountHits(const std::shared_ptr<long>& hits, Arrow& ball) {
    ball.onDamage.Add([hits] { ++*hits; }, &ball.lifetime());
  }

  void CheckBall(double at, const MoverPhys* m, const char* what) {
    if (!m) return;
    ++f_.ballChecks;
    const glm::vec3 p = m->transform().position();
    const glm::vec3 d = m->_direction;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(d.x) || !std::isfinite(d.y)) {
      ++f_.badNumbers;
      f_.Note(at, std::string(what) + " position or direction is not finite");
      return;
    }
    if (std::abs(p.x) > kHalfWidth || std::abs(p.y) > kHalfHeight) {
      ++f_.outside;
      f_.Note(at, std::string(what) + " outside the field at (" + std::to_string(p.x) + ", " +
                      std::to_string(p.y) + ")");
    }
    const float length = std::hypot(d.x, d.y);
    if (length != 0.0f && std::abs(length - 1.0f) > 1e-3f) {
      ++f_.badDirections;
      f_.Note(at, std::string(what) + " direction of length " + std::to_string(length));
    }
  }

  void Amount(double at, const std::string& what, float value) {
    if (std::isfinite(value) && value >= 0) return;
    ++f_.badNumbers;
    f_.Note(at, what + " is " + std::to_string(value));
  }

  IdleSession& game_;
  Ref<Arrows> arrows_;
  std::int64_t frames_ = 0;
  std::shared_ptr<long> hits_ = std::make_shared<long>(0);
  SoakFindings f_;
};

}  // namespace brickfield::testing
