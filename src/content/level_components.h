#pragma once

#include <functional>
#include <glm/glm.hpp>
#include <memory>
#include <string>
#include <vector>

#include "levels/ship_modules.h"
#include "platform/color.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace brickfield {

class Animator;
class AudioSource;
class Button;
class Camera;
class Canvas;
class Game;
class GameState;
class Image;
class IntData;
class Level;
class LimitPosition;
class RectTransform;
class ResultUI;
class Rigidbody2D;
class SliderUI;
class Text;
class Worlds;
struct AudioClip;
struct LevelBalance;

/// The scene's link between the controls and the ship of the live level: the throttle
/// sliders (drag and keys) and the side thrusters drive whichever ship was placed last.
class ShipControls : public Component {
 public:
  /// The slider dragged with a finger; its handle shows the throttle.
  SliderUI* _dragThrottle = nullptr;
  /// The slider driven by the up and down keys.
  SliderUI* _keyThrottle = nullptr;

  /// A newly placed ship takes the controls; the throttle starts at 0.
  void Link(ships::TransportShip& ship);
  void SetThrottle(float percent);
  /// The thruster pushing the ship to the left (`left`) or to the right, on or off.
  void Thruster(bool left, bool on);
  float Throttle() const { return throttle_; }
  ships::TransportShip* ship() const { return ship_.get(); }

 private:
  void MoveHandle(float percent);

  Ref<ships::TransportShip> ship_;
  float throttle_ = 0;
};

/// On the ship: hands it to the scene's controls when placed.
class ShipLink : public Component {
 public:
  void OnEnable() override;
};

/// The crate: latched to the ship when the ship touches it, it then rides in the hold;
/// a hard crash breaks it.
class CargoLatch : public Component {
 public:
  float _breakSpeed = 4.6f;
  std::shared_ptr<const AudioClip> _pickup;
  bool _latched = false;

  /// Follows the ship tagged "Player", if there is one.
  void Latch();
  /// A crash of the carrying ship at `speed`.
  void Shock(float speed);
};

/// Destroys its object `_seconds` after it was made: bullets that hit nothing, effects.
class Lifespan : public Component {
 public:
  float _seconds = 1;

  void OnEnable() override;
};

/// Slides a kinematic body back and forth between two points.
class Patrol : public Component {
 public:
  glm::vec2 _from{0.0f};
  glm::vec2 _to{0.0f};
  float _speed = 1;

  void Start() override;
  void FixedUpdate() override;

 private:
  bool towardTo_ = true;
};

/// The destination pointer's icon lives on the interface: the navigation icon places it in
/// world units around the ship, and this maps it to canvas pixels after every frame and
/// writes the distance left.
class IconToCanvas : public Component {
 public:
  RectTransform* _icon = nullptr;
  Text* _distanceText = nullptr;
  Transform* _target = nullptr;

  void LateUpdate() override;
  void OnDisable() override;

 private:
  // The canvas point written last: the icon still holds it when nothing moved it since.
  glm::vec2 written_{0.0f};
  bool hasWritten_ = false;
};

/// The top edge of what a level draws, in world units; above it there is nothing to see.
class ShaftTop : public Component {
 public:
  float _top = 0;
};

/// Keeps the camera over the shaft after it followed the ship: within its limit, and with
/// the top of its view no higher than the live level's ShaftTop.
class KeepInShaft : public Component {
 public:
  LimitPosition* _limit = nullptr;

  void LateUpdate() override;
};

/// A row of five stars that shows the rating its animator's trigger names, one star after
/// the other.
class StarRow : public Component {
 public:
  Animator* _animator = nullptr;
  std::vector<Text*> _stars;
  Color _on = Color::FromBytes(255, 207, 72);
  Color _off = Color::FromBytes(70, 78, 110);
  /// Seconds between two stars lighting up.
  float _stepSeconds = 0.12f;
  AudioSource* _sound = nullptr;
  std::shared_ptr<const AudioClip> _starClip;

  void OnEnable() override;
  void Update() override;

 private:
  int shown_ = 0;
};

/// Shows the result screen's buttons once the star animation has paid (at once after a
/// loss), so a press cannot cut the payment short.
class ResultGate : public Component {
 public:
  ResultUI* _result = nullptr;
  GameObject* _buttons = nullptr;
  /// The next-level button, shown after a win; the retry button after a loss.
  GameObject* _next = nullptr;
  GameObject* _retry = nullptr;
  /// The animation's length.
  float _animationSeconds = 0;

  /// The result state began.
  void Arm();
  /// The result state ended.
  void Hide();

 private:
  void Show();
};

/// The flight read-outs: level time, hull and battery bars, the speed and the way to the pad,
/// and the level's tip for the height the ship has reached.
class LevelHud : public Component {
 public:
  const LevelBalance* _balance = nullptr;
  Text* _tipText = nullptr;
  GameObject* _tip = nullptr;
  Text* _speedText = nullptr;
  Text* _padText = nullptr;
  Text* _timeText = nullptr;
  Text* _titleText = nullptr;
  Image* _hullBar = nullptr;
  Image* _batteryBar = nullptr;
  Text* _throttleText = nullptr;
  ShipControls* _controls = nullptr;
  IntData* _curWorld = nullptr;
  IntData* _curLevel = nullptr;
  /// The destination pointer, for the levels' navigation icons.
  RectTransform* _navIcon = nullptr;
  Text* _navText = nullptr;

  void Update() override;
};

/// Keeps a purchase button usable only while the money (or the stars) pays for it, and
/// says what is missing when it does not.
class AffordHint : public Component {
 public:
  IntData* _money = nullptr;
  Button* _button = nullptr;
  Text* _missingText = nullptr;
  /// The price now; below 0 when there is nothing to buy (the top level, a ship owned).
  std::function<int()> _price;
  /// The purchase needs more money than the price, not just as much.
  bool _strictlyAbove = false;
  /// What the price is counted in, as the missing amount is written.
  std::string _unit = "$";

 protected:
  void LateUpdate() override;

 private:
  int shownPrice_ = -2;
  int shownMoney_ = -1;
};

/// During a flight, a ship left on zero thrust for a few seconds gets a word on how to
/// take off; it goes once the thrust is up.
class IdleNudge : public Component {
 public:
  ShipControls* _controls = nullptr;
  GameObject* _nudge = nullptr;
  float _afterSeconds = 4;

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  float idleSince_ = 0;
};

/// The level's way through the states: prepare places the level with its clock held,
/// play starts the clock, and the result offers the next level, a retry or the menu.
class LevelFlow : public Component {
 public:
  Game* _game = nullptr;
  Worlds* _worlds = nullptr;
  GameState* _menu = nullptr;
  GameState* _hangar = nullptr;
  IntData* _curWorld = nullptr;
  IntData* _curLevel = nullptr;
  const LevelBalance* _balance = nullptr;
  Text* _briefTitle = nullptr;
  Text* _briefText = nullptr;

  /// Start of the prepare state: loads the current level and holds its clock.
  void OnPrepare();
  /// Start of the play state: the clock runs.
  void OnPlay();
  /// The current level again (after a win, the next one).
  void PlayCurrent();
  void ToMenu();
  void ToHangar();
  /// Leaves a level that is being prepared or played.
  void Abort();
};

/// The hangar's picture of the selected ship, in its colours.
class ShipPreview : public Component {
 public:
  Image* _hull = nullptr;
  Image* _cockpit = nullptr;
  Image* _wingLeft = nullptr;
  Image* _wingRight = nullptr;

  void Show(int look);
};

/// The colours of a ship's look (by roster index).
struct ShipLook {
  Color hull;
  Color trim;
  Color cockpit;
  float width = 0.9f;
  float height = 1.1f;
};
const ShipLook& ShipLookAt(int index);

}  // namespace brickfield
