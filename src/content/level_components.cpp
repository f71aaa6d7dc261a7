/*
 * Runs the level scene around the flight: steering, cargo, moving obstacles, camera, displays,
 * briefing and result. ShipLink hands a ship to ShipControls, which drives its engines and
 * sliders, and LevelHud reads the ship back from there. LevelFlow holds the level's clock during
 * the briefing by disabling the Level and enables it again in OnPlay. Code here that needs the
 * running Level gets it through LiveLevel, because one marked for destruction can still be found
 * in the scene.
 */
#include "content/level_components.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "content/level_assets.h"
#include "framework/camera.h"
#include "framework/data_variables.h"
#include "framework/game_state.h"
#include "framework/health.h"
#include "framework/input_controls.h"
#include "levels/levels.h"
#include "levels/placement.h"
#include "levels/worlds.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield {

namespace {

// The live level: the one a result has not already sent on its way out.
Level* LiveLevel(Scene& scene) {
  for (Level* l : scene.FindObjectsOfType<Level>())
    if (!l->gameObject().destroyRequested()) return l;
  // Callers have to test for this: no level may be loaded, or the last one may be on its way out.
  return nullptr;
}

void PlayClip(AudioSource* source, const std::shared_ptr<const AudioClip>& clip) {
  if (!source || !clip) return;
  source->clip = clip;
  source->Play();
}

}  // namespace

// ---- ShipControls

void ShipControls::Link(ships::TransportShip& ship) {
  // The ship is stored before the throttle is reset, so that the zero reaches the new ship's
  // engine as well as the sliders.
  ship_ = &ship;
  SetThrottle(0);
}

// Takes a fraction from 0 to 1 despite the parameter's name; values outside are clamped. Without a
// ship the value is still kept and shown.
void ShipControls::SetThrottle(float percent) {
  throttle_ = std::clamp(percent, 0.0f, 1.0f);
  if (ships::TransportShip* ship = ship_.get())
    if (ship->_mainEngine) ship->_mainEngine->SetPercent(throttle_);
  // Both sliders show the one throttle, whichever moved it.
  if (_keyThrottle) _keyThrottle->_curValue = throttle_;
  MoveHandle(throttle_);
}

void ShipControls::MoveHandle(float percent) {
  if (!_dragThrottle || !_dragThrottle->_target) return;
  Transform& handle = _dragThrottle->_target->transform();
  glm::vec3 local = handle.localPosition();
  // Measured from the slider's rest position: with _startY 100 and _maxDistance 200, a throttle of
  // 0.25 puts the handle at 150.
  local.y = _dragThrottle->_startY + percent * _dragThrottle->_maxDistance;
  handle.SetLocalPosition(local);
  _dragThrottle->_curValue = percent;
}

void ShipControls::Thruster(bool left, bool on) {
  ships::TransportShip* ship = ship_.get();
  if (!ship) return;
  for (ships::ShuntingEngine* e : ship->_shuntingEngines) {
    // An engine counts as left when its direction points to negative x, and the comparison skips
    // those of the other side. A direction with x = 0 counts as right.
    if (!e || (e->_direction.x < 0) != left) continue;
    if (on)
      e->StartEngine();
    else
      e->StopEngine();
  }
}

// Linking happens when the ship is enabled, so a newly built ship takes over the controls with the
// throttle at 0.
void ShipLink::OnEnable() {
  auto* controls = scene().FindObjectOfType<ShipControls>();
  auto* ship = GetComponent<ships::TransportShip>();
  if (controls && ship) controls->Link(*ship);
}

// ---- CargoLatch

void CargoLatch::Latch() {
  // A second call changes nothing and plays no sound. When the ship is missing or being destroyed,
  // the flag stays false and a later call can still succeed.
  if (_latched) return;
  GameObject* ship = scene().FindWithTag(level_world::kPlayerTag);
  auto* follow = GetComponent<SynchPosXY>();
  if (!ship || !follow || ship->destroyRequested()) return;
  follow->Link(ship->transform());
  _latched = true;
  PlayClip(GetComponent<AudioSource>(), _pickup);
}

void CargoLatch::Shock(float speed) {
  // Loose cargo is unaffected. The limit itself already breaks the crate: with _breakSpeed 5, a
  // shock of 4.9 is ignored and one of 5 starts the death.
  if (!_latched || speed < _breakSpeed) return;
  if (auto* death = GetComponent<Death>()) death->StartDeath();
}

// ---- Lifespan, Patrol

void Lifespan::OnEnable() {
  Invoke("Expire", _seconds, [this] { scene().Destroy(gameObject()); });
}

void Patrol::Start() { towardTo_ = true; }

void Patrol::FixedUpdate() {
  auto* body = GetComponent<Rigidbody2D>();
  if (!body) return;
  const glm::vec2 pos = body->position();
  glm::vec2 goal = towardTo_ ? _to : _from;
  glm::vec2 way = goal - pos;
  // Turn when the next step would reach the end.
  if (glm::length(way) <= _speed * scene().time().fixedDeltaTime()) {
    towardTo_ = !towardTo_;
    goal = towardTo_ ? _to : _from;
    way = goal - pos;
  }
  const float len = glm::length(way);
  // When the mover already stands on its new goal, as when both ends coincide, the length is 0 and
  // dividing by it would give NaN, so it rests instead.
  body->SetVelocity(len > 0 ? way / len * _speed : glm::vec2(0.0f));
}

// ---- IconToCanvas

void IconToCanvas::LateUpdate() {
  if (!_icon || !_icon->gameObject().activeSelf()) return;
  Camera* camera = Camera::main(scene());
  Canvas* canvas = _icon->canvas();
  if (!camera || !canvas) return;
  Transform& icon = _icon->transform();
  const glm::vec3 world = icon.position();
  // The icon's position is both input and output: a world position is read from it and a canvas
  // position is written back. If it still holds what was written last, converting again would
  // treat canvas coordinates as world ones.
  if (hasWritten_ && glm::vec2(world) == written_) return;
  const glm::vec3 screen = camera->WorldToScreenPoint(world);
  glm::vec2 p = canvas->ScreenToCanvasPoint(glm::vec2(screen));
  // Clear of the top bar and of the controls at the bottom.
  const glm::vec2 size = canvas->size();
  // On a canvas of 720 by 1280 this keeps the icon within x 48 to 672 and y 300 to 1120.
  p = glm::clamp(p, glm::vec2(48.0f, 300.0f), size - glm::vec2(48.0f, 160.0f));
  icon.SetPosition(glm::vec3(p, 0.0f));
  // Interface images are drawn upright; a turned icon would only carry its labels away.
  icon.SetRotation(glm::quat(1, 0, 0, 0));
  // Read back from the transform instead of taken from p, so that the comparison in the next frame
  // sees exactly the value the transform returns.
  written_ = glm::vec2(icon.position());
  hasWritten_ = true;
  if (_distanceText && _target) {
    // Measured from this object to the target in world units, not from the icon, which is now in
    // canvas coordinates.
    const float d = glm::length(glm::vec2(_target->position()) - glm::vec2(transform().position()));
    _distanceText->text = std::to_string(static_cast<int>(std::lround(d))) + " m";
  }
}

void IconToCanvas::OnDisable() {
  // The icon is a separate object on a canvas and would stay visible if this component were merely
  // switched off.
  if (_icon) _icon->gameObject().SetActive(false);
}

// ---- KeepInShaft

void KeepInShaft::LateUpdate() {
  glm::vec3 p = transform().position();
  if (_limit) p = _limit->LimitPos(p);
  // Near the pad the camera would look past the level's top into the empty background; it
  // stops there instead, unless the shaft is too short to fill the view, where the floor's
  // limit wins.
  const Camera* camera = gameObject().GetComponent<Camera>();
  for (const ShaftTop* shaft : scene().FindObjectsOfType<ShaftTop>()) {
    if (!camera || shaft->gameObject().destroyRequested()) continue;
    const float highest = shaft->_top - camera->orthographicSize;
    const float lowest = _limit && _limit->limitY ? _limit->minY : highest;
    // With a top of 40 and an orthographicSize of 8 the camera stops at y = 32. With a top of 12
    // that would be 4; if the limit's minY is 6, the cap becomes 6, so the floor's limit is kept.
    p.y = std::min(p.y, std::max(highest, lowest));
    break;
  }
  if (_limit || p != transform().position()) transform().SetPosition(p);
}

// ---- StarRow

void StarRow::OnEnable() {
  // Starts the row over, so that the stars light up and sound again each time it is shown.
  shown_ = 0;
  if (_animator) _animator->Play("0");
  for (Text* t : _stars)
    if (t) t->color = _off;
}

void StarRow::Update() {
  if (!_animator) return;
  const std::string& state = _animator->currentState();
  int rating = 0;
  // The animator's state name is the rating itself, such as "3". A name that doesn't start with a
  // number leaves the rating at 0.
  std::from_chars(state.data(), state.data() + state.size(), rating);
  rating = std::clamp(rating, 0, static_cast<int>(_stars.size()));
  // The first star lights at once and the others follow one per _stepSeconds: with a rating of 3
  // and steps of 0.5 s, two are lit at 0.7 s. The rating caps the count however long the state
  // lasts.
  const int lit =
      rating == 0 ? 0
                  : std::min(rating, 1 + static_cast<int>(_animator->stateTime() / _stepSeconds));
  for (int i = 0; i < static_cast<int>(_stars.size()); ++i)
    if (Text* t = _stars[static_cast<std::size_t>(i)]) t->color = i < lit ? _on : _off;
  // Sounds when the count has grown since the last frame; two stars lit in the same frame share
  // one sound.
  if (lit > shown_) PlayClip(_sound, _starClip);
  shown_ = lit;
}

// ---- ResultGate

void ResultGate::Arm() {
  // Drops a Show still pending from an earlier call, which could otherwise reveal the buttons too
  // soon.
  CancelInvoke("Show");
  if (_buttons) _buttons->SetActive(false);
  // The outcome is read from whether the win panel is active, so the result must have chosen its
  // panel before Arm is called.
  const bool won = _result && _result->_winGO && _result->_winGO->activeSelf();
  if (_next) _next->SetActive(won);
  if (_retry) _retry->SetActive(!won);
  // A win waits for the star animation and a quarter second more; a loss has no stars to wait for
  // and takes half a second.
  Invoke("Show", won ? _animationSeconds + 0.25f : 0.5f, [this] { Show(); });
}

void ResultGate::Show() {
  if (_buttons) _buttons->SetActive(true);
}

void ResultGate::Hide() {
  // Without this, a Show still waiting would bring the buttons back after they were hidden.
  CancelInvoke("Show");
  if (_buttons) _buttons->SetActive(false);
  if (_result) {
    _result->DeactivateStars();
    if (_result->_winGO) _result->_winGO->SetActive(false);
    if (_result->_loseGO) _result->_loseGO->SetActive(false);
  }
}

// ---- LevelHud

void LevelHud::Update() {
  if (Level* level = LiveLevel(scene())) {
    if (_timeText) {
      // Cut off, not rounded: 12.39 s shows as "12.3 s". The speed below is rounded instead, so
      // 3.96 shows as "4.0 m/s".
      const int tenths = static_cast<int>(level->_time * 10.0f);
      _timeText->text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
    }
  }
  if (_titleText && _curWorld && _curLevel)
    _titleText->text =
        "World " + std::to_string(_curWorld->Count()) + " - " + std::to_string(_curLevel->Count());
  ships::TransportShip* ship = _controls ? _controls->ship() : nullptr;
  // Clock and title are updated above because they need no ship; the rest of the method does.
  if (!ship) return;
  if (_hullBar && ship->_hull && ship->_hull->_maxDurability > 0)
    _hullBar->SetFillAmount(ship->_hull->_durability / ship->_hull->_maxDurability);
  if (_batteryBar && ship->_battery && ship->_battery->_maxCapacity > 0)
    _batteryBar->SetFillAmount(ship->_battery->_capacity / ship->_battery->_maxCapacity);
  if (_throttleText)
    _throttleText->text =
        std::to_string(static_cast<int>(std::lround(_controls->Throttle() * 100))) + "%";
  auto* body = ship->GetComponent<Rigidbody2D>();
  if (!body) return;
  const glm::vec2 pos = body->position();
  if (_speedText) {
    const int tenths = static_cast<int>(std::lround(glm::length(body->velocity()) * 10.0f));
    _speedText->text = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " m/s";
  }
  if (_padText)
    if (GameObject* pad = scene().FindWithTag(level_world::kFinishTag)) {
      const glm::vec2 to = glm::vec2(pad->transform().position()) - pos;
      _padText->text = "PAD " + std::to_string(static_cast<int>(std::lround(glm::length(to)))) +
                       " m" +
                       (to.x > 1.3f    ? " \u25B6"
                        : to.x < -1.3f ? " \u25C0"
                                       : "");
    }
  const LevelDef* def = nullptr;
  if (_balance && _curWorld && _curLevel) {
    // Counters start at 1. A count of 0 gives -1, which the cast turns into a huge index, so the
    // size check below also catches it.
    const auto w = static_cast<std::size_t>(_curWorld->Count() - 1);
    const auto l = static_cast<std::size_t>(_curLevel->Count() - 1);
    if (w < _balance->worlds.size() && l < _balance->worlds[w].levels.size())
      def = &_balance->worlds[w].levels[l];
  }
  const TipDef* tip = nullptr;
  if (def)
    for (const TipDef& t : def->tips)
      if (pos.y >= t.fromY) tip = &t;
  if (_tipText && tip) _tipText->text = tip->text;
  // Switches the panel only when its state has to change, not in each frame.
  if (_tip && _tip->activeSelf() != (tip != nullptr)) _tip->SetActive(tip != nullptr);
}

// ---- AffordHint

void AffordHint::LateUpdate() {
  if (!_money || !_price) return;
  const int price = _price();
  const int money = _money->Count();
  // The texts depend on these two numbers, so nothing is rebuilt while both stay the same.
  if (price == shownPrice_ && money == shownMoney_) return;
  shownPrice_ = price;
  shownMoney_ = money;
  // A negative price means there is nothing to buy: the button is disabled and no text is shown.
  // With _strictlyAbove a price of 10 needs 11, so having exactly 10 is not enough.
  const int needed = price < 0 ? 0 : _strictlyAbove ? price + 1 : price;
  const bool affordable = price >= 0 && money >= needed;
  if (_button) _button->interactable = affordable;
  if (!_missingText) return;
  if (price < 0 || affordable)
    _missingText->text = "";
  else if (_strictlyAbove)
    // The price itself is not enough here: say so rather than a figure one above it.
    _missingText->text = "need more than " + std::to_string(price) + _unit;
  else
    _missingText->text = "need " + std::to_string(needed - money) + _unit + " more";
}

// ---- IdleNudge

void IdleNudge::OnEnable() {
  idleSince_ = scene().time().time();
  if (_nudge) _nudge->SetActive(false);
}

void IdleNudge::Update() {
  if (!_controls || !_nudge) return;
  const float now = scene().time().time();
  // The wait restarts in each frame with thrust, so the nudge appears once the throttle has been
  // at 0 for _afterSeconds without a break.
  if (_controls->Throttle() > 0) idleSince_ = now;
  const bool show = now - idleSince_ >= _afterSeconds;
  if (_nudge->activeSelf() != show) _nudge->SetActive(show);
}

// ---- LevelFlow

void LevelFlow::OnPrepare() {
  if (!_worlds) return;
  // Comes before the lookup below, which stops the clock of whichever level is live at that point.
  _worlds->LoadLastLevel();
  // The clock waits for the launch: a level's own clock runs only while it is enabled.
  if (Level* level = LiveLevel(scene())) level->SetEnabled(false);
  const int w = _curWorld ? _curWorld->Count() : 1;
  const int l = _curLevel ? _curLevel->Count() : 1;
  if (_briefTitle)
    _briefTitle->text = "World " + std::to_string(w) + " - Level " + std::to_string(l);
  if (_briefText && _balance && w >= 1 && static_cast<std::size_t>(w) <= _balance->worlds.size()) {
    const WorldBalance& wb = _balance->worlds[static_cast<std::size_t>(w - 1)];
    if (l >= 1 && static_cast<std::size_t>(l) <= wb.levels.size()) {
      const LevelDef& t = wb.levels[static_cast<std::size_t>(l - 1)];
      // The reward as the world pays it for a rating: half below 3 stars, double at 5.
      World* world = static_cast<std::size_t>(w) <= _worlds->_worlds.size()
                         ? _worlds->_worlds[static_cast<std::size_t>(w - 1)]
                         : nullptr;
      const auto pays = [&](int stars) {
        // Without a matching World the level's plain reward stands in, and the three figures shown
        // are then the same.
        return std::to_string(world ? world->GetReward(stars) : t.reward) + "$";
      };
      _briefText->text = std::string(t.cargoInHold ? "Fly the crate in your hold"
                                                   : "Pick up the crate on the way") +
                         "\nto the green pad. Par time " + std::to_string(t.referenceTime) +
                         " s.\nReward " + pays(1) + " (" + pays(3) + " at 3\u2605, " + pays(5) +
                         " at 5\u2605)\nThrust: drag the slider or \u2191/\u2193\nSteer: hold " +
                         "\u25C0 \u25B6 or A/D";
    }
  }
}

void LevelFlow::OnPlay() {
  // Undoes the disabling done in OnPrepare; without it the level's clock would not run.
  if (Level* level = LiveLevel(scene())) level->SetEnabled(true);
}

void LevelFlow::PlayCurrent() {
  if (!_worlds || !_curWorld || !_curLevel) return;
  const int w = _curWorld->Count();
  // Must come before the subtraction below: a count of 0 would otherwise wrap to a huge index.
  if (w < 1 || static_cast<std::size_t>(w) > _worlds->_worlds.size()) return;
  if (World* world = _worlds->_worlds[static_cast<std::size_t>(w - 1)])
    world->SelectLevel(_curLevel->Count());
}

void LevelFlow::Abort() {
  if (Level* level = LiveLevel(scene())) level->ClearLevel();
}

void LevelFlow::ToMenu() {
  // Clears the level before the state changes. ToHangar changes the state alone and leaves a
  // loaded level as it is.
  Abort();
  if (_game) _game->ChangeState(_menu);
}

void LevelFlow::ToHangar() {
  if (_game) _game->ChangeState(_hangar);
}

// ---- ShipPreview

const ShipLook& ShipLookAt(int index) {
  static const ShipLook looks[] = {
      {Color::FromBytes(120, 200, 255), Color::FromBytes(40, 110, 190),
       Color::FromBytes(230, 250, 255), 0.9f, 1.1f},
      {Color::FromBytes(255, 186, 90), Color::FromBytes(170, 96, 30),
       Color::FromBytes(255, 240, 210), 1.1f, 1.2f},
      {Color::FromBytes(170, 240, 140), Color::FromBytes(60, 150, 70),
       Color::FromBytes(235, 255, 225), 0.8f, 1.15f},
  };
  const int n = static_cast<int>(std::size(looks));
  // Wraps in both directions. With three looks, 4 gives 1, and -1 gives 2: the remainder is -1 in
  // C++, and adding n before the second remainder makes it valid.
  return looks[static_cast<std::size_t>(((index % n) + n) % n)];
}

void ShipPreview::Show(int look) {
  const ShipLook& l = ShipLookAt(look);
  if (_hull) _hull->color = l.hull;
  if (_cockpit) _cockpit->color = l.cockpit;
  if (_wingLeft) _wingLeft->color = l.trim;
  if (_wingRight) _wingRight->color = l.trim;
}

}  // namespace brickfield
