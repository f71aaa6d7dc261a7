#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <optional>
#include <string>

namespace brickfield {

class Button;
class GameObject;
class Scene;

/// A scripted player of the level mode. It acts through the interface and the input as a
/// person would: it presses buttons by name (only while they are shown and interactable),
/// drags the throttle handle with one finger and holds the thruster buttons with two
/// others. To steer it may look at the ship, the crate and the destination, and at the
/// walls ahead (ray casts, as eyes would).
///
/// In the menu it opens a world it can pay for, else plays the highest open level of the
/// last open world; after a win with money to spare it visits the hangar and upgrades.
class Pilot {
 public:
  struct Options {
    /// Spend money on upgrades between levels.
    bool upgrade = true;
    /// Seconds a person takes to react to a new page.
    float pause = 0.4f;
  };
  struct Stats {
    int presses = 0;
    int launches = 0;
    int upgrades = 0;
    int worldsOpened = 0;
  };

  Pilot() : Pilot(Options{}) {}
  explicit Pilot(Options options) : options_(options) {}

  /// Called once a frame, before the frame runs.
  void Step(Scene& scene);
  /// Lifts every finger it has down (as when it leaves the flight page).
  void ReleaseAll(Scene& scene);
  const Stats& stats() const { return stats_; }
  /// The throttle it aimed at in the last flight frame, and the side it pushed (-1, 0, 1).
  float throttleGoal() const { return throttleGoal_; }
  int push() const { return push_; }

 private:
  void Menu(Scene& scene);
  void Hangar(Scene& scene);
  void Fly(Scene& scene);
  /// Presses `name` if it is a shown, interactable button; true when pressed.
  bool TryPress(Scene& scene, const std::string& name);
  bool Press(Scene& scene, Button& button);
  void Throttle(Scene& scene, float goal);
  void Push(Scene& scene, int side);
  /// Free distance up the shaft from (x, y), for a ship half a unit either side of x.
  float Clearance(Scene& scene, float x, float y, float reach) const;
  bool SideClear(Scene& scene, glm::vec2 from, float toX) const;

  Options options_;
  Stats stats_;
  std::string state_;
  double enteredAt_ = 0;
  double nextAct_ = 0;
  bool throttleDown_ = false;
  glm::vec2 throttleFinger_{0.0f};
  int push_ = 0;
  float throttleGoal_ = 0;
  bool wantHangar_ = false;
  /// Losses in a row; after a few the pilot replays a won level for money and upgrades.
  int losses_ = 0;
};

}  // namespace brickfield
