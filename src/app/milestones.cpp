/*
 * Turns a running game into a list of times at which each milestone was first seen to hold.
 * PacingState::Read copies the game's state into plain numbers, and the table in PacingMilestones
 * holds named predicates that look only at such a copy. MilestoneTracker joins the two: on every
 * 60th Observe call it takes a fresh copy, tests the milestones still open and stamps the current
 * second on those that hold. MilestoneTimes carries the result out as JSON and back in.
 */
#include "app/milestones.h"

#include <algorithm>
#include <cmath>

#include "app/idle_session.h"
#include "content/idle_scene.h"
#include "framework/data_variables.h"
#include "game/achievements.h"
#include "game/automation.h"
#include "game/balls.h"
#include "game/enhancement.h"
#include "game/layout_families.h"
#include "game/statistics.h"
#include "platform/engine.h"
#include "platform/scene.h"

namespace brickfield {

PacingState PacingState::Read(IdleSession& game) {
  const IdleAssets& a = game.content().assets;
  PacingState s;
  s.stage = a.stage->Count();
  s.crystals = a.crystalls->Count();
  s.crystalsEarned = static_cast<float>(s.crystals);
  for (const Enhancement* e : a.allEnhancements) {
    s.enhancementLevels += e->Level();
    // Level l cost priceBase + deltaPrice x l.
    const auto levels = static_cast<float>(e->Level());
    // Sums the price of levels 1 to n in closed form. With base 10, step 5 and three levels that
    // is 15 + 20 + 25 = 60, the same as 3 * 10 + 5 * 3 * 4 / 2.
    s.crystalsEarned += levels * e->_priceBase + e->_deltaPrice * levels * (levels + 1) / 2;
    // Zero doubles as "none found yet", so the first enhancement below its maximum is taken
    // whatever it costs.
    if (!e->CheckMax() && (s.cheapestEnhancement == 0 || e->Price() < s.cheapestEnhancement))
      s.cheapestEnhancement = e->Price();
  }
  s.offlineLevel = a.idleGainsDuraction->Level();
  // Without a scene, or without one of these components in it, the matching fields keep their
  // defaults and their milestones simply do not hold.
  if (Scene* scene = game.engine().scene()) {
    if (const auto* arrows = scene->FindObjectOfType<Arrows>())
      for (const TierArrowBase* tier : arrows->_tierArrowBases)
        s.ballsPerTier.push_back(tier->GetCount());
    if (const auto* stats = scene->FindObjectOfType<Statistics>()) {
      s.merges = stats->merges;
      s.prestiges = stats->prestiges;
    }
    if (const auto* families = scene->FindObjectOfType<LayoutFamilies>())
      s.layoutFamiliesSeen = families->Seen();
    if (const auto* achievements = scene->FindObjectOfType<Achievements>())
      s.achievementsEarned = achievements->UnlockedCount();
    if (const auto* helpers = scene->FindObjectOfType<Automation>()) {
      s.autoCollectUnlocked = helpers->AutoCollectUnlocked();
      s.autoMergeUnlocked = helpers->AutoMergeUnlocked();
      s.autoBuyUnlocked = helpers->AutoBuyUnlocked();
    }
  }
  return s;
}

const std::vector<Milestone>& PacingMilestones() {
  static const std::vector<Milestone> kMilestones = [] {
    std::vector<Milestone> m;
    // The helper may hold `m` by reference because it is gone once the table is built. The
    // predicates outlive it, so they must copy `n`.
    const auto stage = [&m](int n) {
      m.push_back(
          {"stage " + std::to_string(n), [n](const PacingState& s) { return s.stage >= n; }});
    };
    const auto tier = [&m](int t) {
      // Tier t sits at index t - 1. The size test comes first because the vector is empty when the
      // scene has no Arrows.
      m.push_back({"tier " + std::to_string(t), [t](const PacingState& s) {
                     return static_cast<int>(s.ballsPerTier.size()) >= t &&
                            s.ballsPerTier[static_cast<std::size_t>(t - 1)] > 0;
                   }});
    };
    m.push_back({"first merge", [](const PacingState& s) { return s.merges > 0; }});
    stage(10);
    for (int t = 2; t <= 4; ++t) tier(t);
    stage(50);
    m.push_back({"first prestige", [](const PacingState& s) { return s.prestiges >= 1; }});
    m.push_back({"second prestige", [](const PacingState& s) { return s.prestiges >= 2; }});
    // A boost bought between two polls was affordable too.
    m.push_back({"first boost affordable", [](const PacingState& s) {
                   // The test for a price above 0 matters: 0 means nothing is left to buy, and
                   // holding 0 crystals would otherwise pass as enough.
                   return s.enhancementLevels > 0 ||
                          (s.cheapestEnhancement > 0 &&
                           static_cast<float>(s.crystals) >= s.cheapestEnhancement);
                 }});
    m.push_back(
        {"first boost bought", [](const PacingState& s) { return s.enhancementLevels > 0; }});
    m.push_back({"offline boost bought", [](const PacingState& s) { return s.offlineLevel > 0; }});
    m.push_back(
        {"100 crystals earned", [](const PacingState& s) { return s.crystalsEarned >= 100; }});
    stage(100);
    for (int t = 5; t <= 8; ++t) tier(t);
    stage(150);
    stage(200);
    for (int n : {5, 10, 20, 30, 40})
      m.push_back({"prestige " + std::to_string(n),
                   [n](const PacingState& s) { return s.prestiges >= n; }});
    m.push_back(
        {"auto-collect unlocked", [](const PacingState& s) { return s.autoCollectUnlocked; }});
    m.push_back({"auto-merge unlocked", [](const PacingState& s) { return s.autoMergeUnlocked; }});
    m.push_back({"auto-buy unlocked", [](const PacingState& s) { return s.autoBuyUnlocked; }});
    // The first family is open from the start; each later one is a new sight.
    for (int f = 2; f <= 9; ++f)
      m.push_back({"layout family " + std::to_string(f),
                   [f](const PacingState& s) { return s.layoutFamiliesSeen >= f; }});
    for (int n : {5, 10, 15, 20})
      m.push_back({"achievements " + std::to_string(n),
                   [n](const PacingState& s) { return s.achievementsEarned >= n; }});
    return m;
  }();
  return kMilestones;
}

std::optional<double> MilestoneTimes::At(const std::string& name) const {
  for (const auto& [n, at] : times)
    if (n == name) return at;
  return std::nullopt;
}

nlohmann::json MilestoneTimes::Json() const {
  nlohmann::json reached = nlohmann::json::object();
  // A JSON object keeps its keys sorted by name, so the table's order is lost here. Readers have
  // to look milestones up by name, as At does.
  for (const auto& [name, at] : times) reached[name] = at ? nlohmann::json(*at) : nullptr;
  return {{"seed", seed}, {"seconds", seconds}, {"milestones", reached}, {"prestiges", prestiges}};
}

bool MilestoneTimes::FromJson(const nlohmann::json& j, MilestoneTimes* out, std::string* why) {
  auto fail = [&](const std::string& reason) {
    if (why) *why = reason;
    return false;
  };
  if (!j.is_object()) return fail("not a JSON object");
  const auto seed = j.find("seed");
  const auto seconds = j.find("seconds");
  const auto reached = j.find("milestones");
  const auto prestiges = j.find("prestiges");
  // Only a non-negative integer passes; -1 or 1.0 is refused.
  if (seed == j.end() || !seed->is_number_unsigned()) return fail("no \"seed\"");
  if (seconds == j.end() || !seconds->is_number()) return fail("no \"seconds\"");
  if (reached == j.end() || !reached->is_object()) return fail("no \"milestones\" object");
  if (prestiges == j.end() || !prestiges->is_array()) return fail("no \"prestiges\" array");
  // Filled on the side and moved to `out` at the end, so a failure halfway leaves the caller's
  // object as it was.
  MilestoneTimes t;
  t.seed = seed->get<std::uint64_t>();
  t.seconds = seconds->get<double>();
  for (const auto& [name, at] : reached->items()) {
    if (!at.is_null() && !at.is_number()) return fail("milestone \"" + name + "\" is not a time");
    t.times.emplace_back(name, at.is_null() ? std::nullopt : std::optional(at.get<double>()));
  }
  for (const auto& at : *prestiges) {
    if (!at.is_number()) return fail("a prestige is not a time");
    t.prestiges.push_back(at.get<double>());
  }
  *out = std::move(t);
  return true;
}

MilestoneTracker::MilestoneTracker(IdleSession& game) : game_(game) {
  // One entry per milestone, in table order: Poll uses the same index for both lists.
  for (const Milestone& m : PacingMilestones()) times_.times.emplace_back(m.name, std::nullopt);
  // Must be read before the first Poll, or prestiges a loaded game already has would be logged as
  // new at second 0. Milestones that already hold do get time 0.
  lastPrestiges_ = PacingState::Read(game_).prestiges;
  Poll(0);
}

void MilestoneTracker::Observe() {
  ++frames_;
  // Sixty frames make one simulated second, so frame 180 polls with time 3.
  if (frames_ % 60 == 0) Poll(static_cast<double>(frames_) / 60.0);
}

void MilestoneTracker::Poll(double now) {
  const PacingState state = PacingState::Read(game_);
  times_.seconds = now;
  const auto& milestones = PacingMilestones();
  // The test asks whether a time is present, not whether it is above zero, so a milestone stamped
  // 0 keeps its stamp, and one that stops holding later keeps its time too.
  for (std::size_t i = 0; i < milestones.size(); ++i)
    if (!times_.times[i].second && milestones[i].reached(state)) times_.times[i].second = now;
  // More than one a second cannot happen: each reloads the scene.
  for (; lastPrestiges_ < state.prestiges; ++lastPrestiges_) times_.prestiges.push_back(now);
}

}  // namespace brickfield
