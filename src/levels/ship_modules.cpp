/*
 * Runs the parts of a ship and a few objects around it. ShipBase::UpdateState copies the values of
 * the ship data into the hull, engines, consumption, speed limit and battery. From then on the
 * parts do not call one another: they change their own state and raise events with the new values,
 * so the wiring between them lies in the event listeners. Most operations on a part do nothing
 * while its _active flag is off, and engines and consumption do their work in the physics step.
 */
#include "levels/ship_modules.h"

#include <climits>
#include <cstddef>
#include <string>

#include "framework/camera.h"
#include "framework/config_check.h"
#include "framework/data_variables.h"
#include "levels/data_module.h"
#include "levels/placement.h"
#include "levels/ships.h"
#include "levels/speed_rotation.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/time.h"
#include "platform/ui.h"

namespace brickfield::ships {

namespace {

int Truncate(float v) {
  // NaN is the one value unequal to itself. It and values beyond the int range are handled before
  // the cast, which would be undefined for them; 2.9 becomes 2.
  if (!(v == v)) return 0;
  if (v >= static_cast<float>(INT_MAX)) return INT_MAX;
  if (v <= static_cast<float>(INT_MIN)) return INT_MIN;
  return static_cast<int>(v);
}

}  // namespace

ShipModule::~ShipModule() = default;

// ---- Battery

void Battery::SetMaxCapacity(float maxCapacity) {
  _maxCapacity = maxCapacity;
  if (maxCapacity == 0) scene().log().Error("maxCapacity = 0 !!!");
  // A new maximum also refills the battery. An inactive battery takes the maximum but keeps its
  // old charge, because ChargeFull returns early.
  ChargeFull();
}

void Battery::ChargeFull() {
  if (!_active) return;
  _capacity = _maxCapacity;
  _empty = false;
  onChange.Invoke(_capacity);
  onPercentChange.Invoke(_capacity / _maxCapacity);
  onFull.Invoke();
}

void Battery::Consumption(float count) {
  // ClampAndReport stores exactly 0, so this comparison is reliable and further draws on an empty
  // battery do not raise onEmpty again.
  if (!_active || _capacity == 0) return;
  _capacity -= count;
  ClampAndReport();
}

void Battery::Charge(float count) {
  if (!_active || _capacity == _maxCapacity) return;
  _capacity += count;
  ClampAndReport();
}

void Battery::ClampAndReport() {
  // State is clamped before listeners run, and onEmpty or onFull comes ahead of the change events.
  // At 95 of 100, a charge of 10 gives onFull, then onChange with 100, then onPercentChange with
  // 1.
  if (_capacity <= 0) {
    _capacity = 0;
    _empty = true;
    onEmpty.Invoke();
  } else {
    _empty = false;
  }
  if (_capacity >= _maxCapacity) {
    _capacity = _maxCapacity;
    onFull.Invoke();
  }
  onChange.Invoke(_capacity);
  onPercentChange.Invoke(_capacity / _maxCapacity);
}

// ---- Hull

void Hull::SetMaxDurability(float maxDurability) {
  _maxDurability = maxDurability;
  RepairFull();
}

void Hull::Damaged(float count) {
  // Armour is a threshold, not a reduction: with armour 10, a hit of 9 is ignored and a hit of 10
  // costs the full 10.
  if (!_active || count < _armor) return;
  _durability -= count;
  // A hit that takes the hull exactly to 0 empties it too: a hull at 0 that had to wait for
  // one more hit to count as empty would be a wreck still flying.
  if (_durability <= 0) {
    _durability = 0;
    _empty = true;
    onEmptyDurability.Invoke(0);
  }
  onChangeDurability.Invoke(Truncate(_durability));
  onPercentDurability.Invoke(_durability / _maxDurability);
}

void Hull::Repair(int count) {
  if (!_active) return;
  float d = _durability + static_cast<float>(count);
  if (d < 0) d = 0;
  if (d > _maxDurability) d = _maxDurability;
  _durability = d;
  // Repairing by 0 leaves a wreck empty; the flag clears only once some durability is back.
  if (_durability > 0) _empty = false;
  onChangeDurability.Invoke(Truncate(_durability));
}

void Hull::RepairFull() {
  if (!_active) return;
  _durability = _maxDurability;
  _empty = false;
  onChangeDurability.Invoke(Truncate(_maxDurability));
  onPercentDurability.Invoke(1.0f);
}

// ---- Engine

void Engine::OnEnable() {
  if (!_rigidbody2D) _rigidbody2D = GetComponent<Rigidbody2D>();
  _percent = 0;
}

void Engine::FixedUpdate() {
  if (_active && _percent > 0) {
    if (_rigidbody2D) {
      // The base share is added only while the throttle is above 0: power 100, percent 0.5 and
      // base 0.2 give 50 + 20 = 70, but percent 0 gives no thrust at all.
      const float thrust = _power * _percent + _power * _basePowerPercent;
      _rigidbody2D->AddRelativeForce(_direction * scene().time().deltaTime() * thrust);
    }
    onChange.Invoke(_percent);
  } else {
    // Listeners get a value in each physics step, so an engine that stops or is inactive brings
    // them back to 0 without a separate stop event.
    onChange.Invoke(0.0f);
  }
}

// ---- ShuntingEngine

void ShuntingEngine::OnEnable() {
  if (!_rigidbody2D) _rigidbody2D = GetComponent<Rigidbody2D>();
  _isStarting = false;
}

void ShuntingEngine::StartEngine() {
  if (!_active) return;
  _isStarting = true;
  onState.Invoke(true);
}

void ShuntingEngine::StopEngine() {
  if (!_active) return;
  _isStarting = false;
  onState.Invoke(false);
}

void ShuntingEngine::Deactivate() {
  // StopEngine refuses to act once _active is off, so the running state is ended here, with an
  // event only if the engine was running.
  _active = false;
  if (_isStarting) {
    _isStarting = false;
    onState.Invoke(false);
  }
}

void ShuntingEngine::FixedUpdate() {
  if (!_active || !_isStarting || !_rigidbody2D) return;
  _rigidbody2D->AddRelativeForce(_direction * (_power * scene().time().deltaTime()));
}

// ---- Consumption

void Consumption::SetConsumption(float normalConsumption) {
  _normalConsumption = normalConsumption;
  _highConsumption = _highFactor * normalConsumption;
  _overloadConsumption = _overloadFactor * normalConsumption;
}

void Consumption::SetPercent(float percent) {
  if (!_active || percent == _curPower) return;
  _curPower = percent;
  if (percent == 0)
    _curConsumption = 0;
  else if (percent >= _overloadLevel)
    _curConsumption = _overloadConsumption;
  else if (percent >= _highLevel)
    _curConsumption = _highConsumption;
  else
    _curConsumption = _normalConsumption;
}

void Consumption::FixedUpdate() {
  // The amount is per physics step and not scaled by time: a rate of 0.1 adds up to 5 over 50
  // steps.
  if (_active && _curConsumption != 0) onConsumption.Invoke(_curConsumption);
}

// ---- EngineParticles

void EngineParticles::Awake() {
  CheckRequired(*this, "EngineParticles", {{"_particleSystem", _particleSystem}});
}

void EngineParticles::OnEnable() {
  if (!_particleSystem) return;
  main = &_particleSystem->main;
  emission = &_particleSystem->emission;
  // Has to be read before _startEmpty zeroes the lifetime below. The test for 0 keeps the first
  // reading when the component is enabled again after the particles were stopped.
  if (_startLifetime == 0) _startLifetime = main->startLifetime;
  if (_startEmpty) {
    main->startLifetime = 0;
    emission->enabled = false;
  }
}

void EngineParticles::SetPercent(float percent) {
  if (percent == curPercent) return;
  curPercent = percent;
  if (percent == 0 && _isStarting)
    StopParticles();
  else if (percent != 0 && !_isStarting)
    StartParticles();
  // Comes after StartParticles, which sets the full lifetime and would undo the scaling. A
  // lifetime of 2 at percent 0.25 becomes 0.5.
  if (main) main->startLifetime = _startLifetime * percent;
}

void EngineParticles::StartParticles() {
  if (_isStarting) return;
  _isStarting = true;
  if (main) main->startLifetime = _startLifetime;
  if (emission) emission->enabled = true;
}

void EngineParticles::StopParticles() {
  if (!_isStarting) return;
  _isStarting = false;
  if (main) main->startLifetime = 0;
  if (emission) emission->enabled = false;
}

void EngineParticles::SetState(bool state) {
  if (state)
    StartParticles();
  else
    StopParticles();
}

// ---- ShipBase

ShipBase::~ShipBase() = default;

void ShipBase::CheckParts(std::string_view type) const {
  CheckRequired(*this, type,
                {{"_shipData", _shipData},
                 {"_hull", _hull},
                 {"_limitSpeedPhys", _limitSpeedPhys},
                 {"_mainEngine", _mainEngine},
                 {"_mainEngineConsumption", _mainEngineConsumption},
                 {"_battery", _battery}});
}

void ShipBase::UpdateState() {
  if (!_shipData) return;
  const auto& modules = _shipData->DataModules();
  // Values are found by their position in the list, so reordering the data modules sends them to
  // the wrong parts. A missing or null entry returns false, and the part keeps its present
  // setting. Because setting the maximum durability or capacity also refills it, a refresh repairs
  // an active hull and recharges an active battery.
  auto value = [&modules](std::size_t i, float& out) {
    if (i >= modules.size() || !modules[i]) return false;
    out = modules[i]->GetCurValue();
    return true;
  };
  float v = 0;
  if (_hull && value(0, v)) _hull->SetMaxDurability(v);
  if (_hull && value(1, v)) _hull->SetArmor(v);
  if (_limitSpeedPhys && value(2, v)) _limitSpeedPhys->SetMaxSpeed(v);
  if (_mainEngine && value(3, v)) _mainEngine->SetPower(v);
  if (_mainEngineConsumption && value(4, v)) _mainEngineConsumption->SetConsumption(v);
  if (_battery && value(5, v)) _battery->SetMaxCapacity(v);
  if (value(6, v))
    for (ShuntingEngine* e : _shuntingEngines)
      if (e) e->SetPower(v);
}

void ShipBase::LinkComponents() {
  _hull = GetComponent<Hull>();
  _limitSpeedPhys = GetComponent<LimitSpeedPhys>();
  _mainEngine = GetComponentInChildren<Engine>();
  // Consumption is looked up on the engine's own object, so it must sit beside the Engine to be
  // linked.
  _mainEngineConsumption = _mainEngine ? _mainEngine->GetComponent<Consumption>() : nullptr;
  _battery = GetComponentInChildren<Battery>();
  _shuntingEngines.clear();
  _shuntingEngines = GetComponentsInChildren<ShuntingEngine>();
}

void TransportShip::Awake() {
  CheckParts("TransportShip");
  CheckRequired(*this, "TransportShip", {{"_cargoPlace", _cargoPlace}});
}

void TransportShip::UpdateState() {
  ShipBase::UpdateState();
  if (_cargoPlace) _cargoPlace->SetEnabled(false);
}

// ---- Player, Addon, Spawner, LinkDependencyPlayerShip

void Player::Awake() {
  CheckRequired(*this, "Player",
                {{"_money", _money},
                 {"_stars", _stars},
                 {"_allStars", _allStars},
                 {"_curWorld", _curWorld},
                 {"_curLevel", _curLevel}});
  for (IntData* d : {_money, _stars, _allStars, _curWorld, _curLevel})
    if (d) d->LoadData();
}

void Addon::Awake() {
  CheckRequired(
      *this, "Addon",
      {{"_openGO", _openGO}, {"_closeGO", _closeGO}, {"_allStars", _allStars}, {"_text", _text}});
}

void Addon::OnEnable() {
  const int total = _allStars ? _allStars->Count() : 0;
  if (total > _needStars) {
    if (_openGO) _openGO->SetActive(true);
    if (_closeGO) _closeGO->SetActive(false);
  } else if (_text) {
    _text->text = std::to_string(total) + "/" + std::to_string(_needStars);
  }
}

void Spawner::Awake() { CheckRequired(*this, "Spawner", {{"_pref", _pref}, {"_pos", _pos}}); }

void Spawner::Spawn() {
  if (!_active || !_pref || !_pos) return;
  scene().Instantiate(_pref, _pos->position(), _pos->rotation());
}

void LinkDependencyPlayerShip::OnEnable() {
  if (auto* camera = scene().FindObjectOfType<CameraControl>()) camera->Link(transform());
  // Link replaces any target a follower was configured with and measures its offset at once, so
  // the ship should already stand at its start position when this component is enabled.
  for (SynchPosXY* follower : scene().FindObjectsOfType<SynchPosXY>()) follower->Link(transform());
}

}  // namespace brickfield::ships
