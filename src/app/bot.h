#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brickfield {

class Button;
class GameObject;
class Scene;

/// Presses the button named `name` through the scene's event system, as a tap would;
/// false (with the reason) when there is no such active, interactable button.
bool PressNamed(Scene& scene, std::string_view name, std::string* why);

/// A steady player. It acts only through the interface, as a person would: it finds
/// buttons by their names, reads their captions and the labels beside them, and presses a
/// button only while it is interactable, through the event system's press. Every
/// `actEvery` seconds of game time it collects, takes a waiting pickup or the offline
/// reward, and on the page shown merges, buys a ball or levels up its best tier, buys the
/// shop's head offer, buys enhancements or prestiges; then it turns to the next page it
/// wants to look at. After each prestige it looks at the settings and switches on every
/// helper that has unlocked; the merges and purchases a helper makes it leaves to it.
class Bot {
 public:
  struct Options {
    float actEvery = 0.25f;
    /// Taps a block in the field at every act, as an attentive player would.
    bool taps = false;
  };
  struct Stats {
    int presses = 0;
    int balls = 0;
    int merges = 0;
    int levelUps = 0;
    int shopBuys = 0;
    int enhancements = 0;
    int pickups = 0;
    int prestiges = 0;
    int taps = 0;
    /// Helpers' switches it turned on.
    int switchesOn = 0;
    /// Game time of the first ball bought, of the first merge and of the first prestige
    /// press; negative until then.
    double firstBallAt = -1;
    double firstMergeAt = -1;
    double firstPrestigeAt = -1;
  };

  Bot() : Bot(Options{}) {}
  explicit Bot(Options options) : options_(options) {}

  /// Called once a frame, before the frame runs; acts when its time has come.
  void Step(Scene& scene);
  const Stats& stats() const { return stats_; }

  /// A price as the interface writes it in any notation ("12.5", "1.235M", "level up \n3.4B",
  /// "1.5K", "12.3aa", "1.23e6"): the last number of the text with its suffix or exponent, or
  /// nothing.
  static std::optional<float> ParsePrice(std::string_view caption);

 private:
  void Act(Scene& scene);
  bool ActOnPage(Scene& scene, int page);
  /// Presses `name` if it is an active, interactable button; true when pressed.
  bool TryPress(Scene& scene, const std::string& name);
  bool Press(Scene& scene, Button& button);
  /// Opens the settings, turns on every unlocked helper and notes which are on; false when
  /// the settings could not be opened.
  bool LookAtAutomation(Scene& scene);
  /// A tap on the first block standing in the field, through the input as a finger's.
  void TapBlock(Scene& scene);

  Options options_;
  Stats stats_;
  double nextAct_ = 0;
  int schedule_ = 0;
  int page_ = 0;
  bool lookAtAutomation_ = false;
  bool autoMerge_ = false;
  bool autoBuy_ = false;
};

}  // namespace brickfield
