#pragma once

#include <glm/glm.hpp>
#include <string_view>
#include <vector>

#include "framework/value_assets.h"
#include "platform/object.h"
#include "platform/render.h"
#include "platform/scene.h"

namespace brickfield {

class DataModule;
class IntData;
class LimitSpeedPhys;
class Rigidbody2D;
class ShipData;
class Text;

/// The level mode's ship and what it is built from. A nested namespace, because the ship's
/// main drive is an `Engine` and the platform's engine already has that name.
namespace ships {

class Battery;
class Consumption;
class Engine;
class Hull;
class ShuntingEngine;

/// The base of the ship's modules: the upgrade tracks that configure the module.
class ShipModule : public Component {
 public:
  ~ShipModule() override = 0;

  std::vector<brickfield::DataModule*> _dataModules;

  const std::vector<brickfield::DataModule*>& DataModules() const { return _dataModules; }
};

/// The ship's store of energy. Consumption and charging are ignored while it is switched
/// off; an empty battery ignores consumption, so it reports empty once per emptying.
class Battery final : public ShipModule {
 public:
  /// Raised with the capacity.
  FloatEvent onChange;
  /// Raised with capacity / maximum.
  FloatEvent onPercentChange;
  Event<> onEmpty;
  Event<> onFull;
  bool _active = false;
  float _capacity = 0;
  float _maxCapacity = 0;
  /// Kept for configuration; nothing reads it.
  bool _empty = false;

  /// Sets the maximum (a maximum of 0 is logged as an error) and charges full.
  void SetMaxCapacity(float maxCapacity);
  void Consumption(float count);
  void Charge(float count);
  void ChargeFull();
  void Activate() { _active = true; }
  void Deactivate() { _active = false; }
  void Switch() { _active = !_active; }

 private:
  void ClampAndReport();
};

/// The ship's hull: hits below the armor do nothing, counted hits remove their whole amount.
class Hull final : public ShipModule {
 public:
  /// Raised with the durability truncated to an int.
  IntEvent onChangeDurability;
  /// Raised with durability / maximum.
  FloatEvent onPercentDurability;
  /// Raised with 0 on every counted hit that leaves the hull at 0.
  IntEvent onEmptyDurability;
  bool _active = false;
  float _durability = 0;
  float _armor = 1;
  float _maxDurability = 0;
  /// Kept for configuration; nothing reads it.
  bool _empty = false;

  /// Sets the maximum, then repairs to full.
  void SetMaxDurability(float maxDurability);
  void SetArmor(float armor) { _armor = armor; }
  float GetPercent() const { return _durability / _maxDurability; }
  void Damaged(float count);
  void Repair(int count);
  void RepairFull();
  void Activate() { _active = true; }
  void Deactivate() { _active = false; }
  void Switch() { _active = !_active; }

  void OnEnable() override { RepairFull(); }
};

/// Carries people; no behaviour of its own.
/// The shipped content does not place it.
class Cabins final : public ShipModule {};
/// Carries goods; no behaviour of its own.
/// The shipped content does not place it.
class Cargo final : public ShipModule {};
/// Two more modules with no behaviour of their own; the shipped content places neither.
class CryptoStorage final : public ShipModule {};
class Shield final : public ShipModule {};

/// The ship's main drive: every physics step it pushes the body along `_direction` (in the
/// ship's frame) with the throttle plus a base share, and reports the throttle in use.
class Engine : public Component {
 public:
  /// Raised every physics step with the throttle in use (0 while it does not push).
  FloatEvent onChange;
  bool _active = false;
  float _power = 100;
  /// Share of `_power` added to any nonzero throttle, 0 to 1.
  float _basePowerPercent = 0.2f;
  /// Throttle, 0 to 1.
  float _percent = 0;
  glm::vec2 _direction{0.0f};
  /// The one on the same object when empty.
  Rigidbody2D* _rigidbody2D = nullptr;

  void SetPower(float count) { _power = count; }
  /// Takes x and y.
  void SetDirection(glm::vec3 direction) { _direction = glm::vec2(direction); }
  void SetPercent(float percent) { _percent = percent; }
  void Activate() { _active = true; }
  void Deactivate() { _active = false; }

  void OnEnable() override;
  void FixedUpdate() override;
};

/// A side thruster: pushes along `_direction` (in the ship's frame) while it is held.
class ShuntingEngine : public Component {
 public:
  /// Raised with the thruster's new state.
  BoolEvent onState;
  bool _active = false;
  float _power = 100;
  glm::vec2 _direction{0.0f};
  /// The one on the same object when empty.
  Rigidbody2D* _rigidbody2D = nullptr;
  /// The thruster is on.
  bool _isStarting = false;

  void SetPower(float power) { _power = power; }
  /// Only while active.
  void StartEngine();
  /// Only while active.
  void StopEngine();
  void Activate() { _active = true; }
  /// Also stops a running thruster.
  void Deactivate();

  void OnEnable() override;
  void FixedUpdate() override;
};

/// Turns the throttle into a drain: normal, high from `_highLevel`, overload from
/// `_overloadLevel`, reported once per physics step (not scaled by time).
class Consumption : public Component {
 public:
  /// Raised every physics step with the current drain while it is not 0.
  FloatEvent onConsumption;
  bool _active = false;
  float _highLevel = 0.6f;
  float _overloadLevel = 0.8f;
  /// Drain per physics step.
  float _curConsumption = 0;
  float _highFactor = 1.4f;
  float _overloadFactor = 2;
  float _normalConsumption = 0;
  float _highConsumption = 0;
  float _overloadConsumption = 0;
  /// The throttle last set.
  float _curPower = 0;

  /// Sets the normal drain and, by the factors, the high and overload drains.
  void SetConsumption(float normalConsumption);
  /// Picks the drain for a new throttle; ignored while off or for the same throttle.
  void SetPercent(float percent);
  void Activate() { _active = true; }
  void Deactivate() { _active = false; }

  void FixedUpdate() override;
};

/// Drives an engine's exhaust: the particles live longer the higher the throttle.
class EngineParticles : public Component {
 public:
  ParticleSystem* _particleSystem = nullptr;
  bool _startEmpty = true;
  /// Particle lifetime at full throttle; 0 takes the particle system's own.
  float _startLifetime = 0;
  /// The throttle last shown.
  float curPercent = 0;
  /// Emitting.
  bool _isStarting = false;
  ParticleSystem::MainModule* main = nullptr;
  ParticleSystem::EmissionModule* emission = nullptr;

  void SetPercent(float percent);
  void StartParticles();
  void StopParticles();
  void SetState(bool state);

  void OnEnable() override;

 protected:
  void Awake() override;
};

/// Links the ship's components and applies its data's seven values to them.
class ShipBase : public Component {
 public:
  ~ShipBase() override = 0;

  ShipData* _shipData = nullptr;
  Hull* _hull = nullptr;
  LimitSpeedPhys* _limitSpeedPhys = nullptr;
  Engine* _mainEngine = nullptr;
  Consumption* _mainEngineConsumption = nullptr;
  Battery* _battery = nullptr;
  std::vector<ShuntingEngine*> _shuntingEngines;

  /// Applies, in order, durability, armor, speed, engine power, consumption, battery
  /// capacity and thruster power. A value or a part that is missing is skipped.
  virtual void UpdateState();
  /// Fills the references from the ship's own object and its children.
  virtual void LinkComponents();

 protected:
  /// Reports each part left unlinked, under the concrete class's name `type`.
  void CheckParts(std::string_view type) const;
};

/// Marks the hold; the transport ship switches it off when it applies its data.
class CargoPlace : public Component {};

/// The ship that carries cargo; it applies its data each time it is enabled.
class TransportShip : public ShipBase {
 public:
  CargoPlace* _cargoPlace = nullptr;

  void UpdateState() override;

  void OnEnable() override { UpdateState(); }

 protected:
  void Awake() override;
};

/// A placeholder part; no behaviour.
class Module : public Component {};

/// An empty marker interface that configuration can point at.
class ITestable {
 public:
  virtual ~ITestable() = default;
};

/// Loads the level mode's counters when created.
class Player : public Component {
 public:
  ITestable* iTestable = nullptr;
  IntData* _money = nullptr;
  IntData* _stars = nullptr;
  IntData* _allStars = nullptr;
  IntData* _curWorld = nullptr;
  IntData* _curLevel = nullptr;
  int _addMoney = 0;
  int _addStars = 0;

  void Awake() override;
};

/// A panel that opens once more than `_needStars` stars have been earned; until then it
/// shows the progress as "total/need".
/// The shipped content does not place it.
class Addon : public Component {
 public:
  GameObject* _openGO = nullptr;
  GameObject* _closeGO = nullptr;
  int _needStars = 0;
  IntData* _allStars = nullptr;
  Text* _text = nullptr;

  void OnEnable() override;

 protected:
  void Awake() override;
};

/// Makes a copy of a template at a place, on demand.
/// The shipped content does not place it.
class Spawner : public Component {
 public:
  bool _active = false;
  Prefab _pref;
  Transform* _pos = nullptr;

  void Spawn();

 protected:
  void Awake() override;
};

/// Makes the camera and every follower track this object once it is placed.
class LinkDependencyPlayerShip : public Component {
 public:
  void OnEnable() override;
};

}  // namespace ships
}  // namespace brickfield
