#pragma once

#include <glm/glm.hpp>
#include <vector>

#include "platform/assets.h"
#include "platform/events.h"

namespace brickfield {

class Transform;
class DataModule;
class EntityBase;

using FloatEvent = Event<float>;
using IntEvent = Event<int>;
using BoolEvent = Event<bool>;
using TransformEvent = Event<Transform*>;
using Vector3Event = Event<glm::vec3>;
using DataModuleEvent = Event<DataModule*>;
using EntityBaseEvent = Event<EntityBase*>;

/// A float shared by reference that announces every assignment; never saved.
class FloatWithEvent : public Asset {
 public:
  /// Raised after every assignment with the value as stored.
  Callback<float> onChanged;
  float _count = 0;

  float Count() const { return _count; }
  /// Stores the value as given (equal values too), then raises onChanged.
  void SetCount(float value);
};

/// An int shared by reference that announces every assignment; never saved.
/// The shipped content does not place it.
class IntWithEvent : public Asset {
 public:
  Callback<int> onChanged;
  int _count = 0;

  int Count() const { return _count; }
  void SetCount(int value);
};

/// A flag shared by reference that announces every assignment; never saved.
/// The shipped content does not place it.
class BoolWithEvent : public Asset {
 public:
  Callback<bool> onChanged;
  bool _value = false;

  bool Value() const { return _value; }
  void SetValue(bool value);
};

/// A bare shared int, read and written directly.
/// The shipped content does not place it.
class IntSO : public Asset {
 public:
  int count = 0;
};

/// A shared int kept within 0..MaxVal by every change made through its operations.
/// The shipped content does not place it.
class IntLimitSO : public Asset {
 public:
  int val = 0;
  int MaxVal = 0;

  void Add();
  void Substact();
  void ChangeVal(int _count);
  void SetVal(int _val);
  /// Sets the limit only: the current value is not clamped again until its next change.
  void SetMaxVal(int _val);

 private:
  void Clamp(long long v);
};

/// A list of floats by level for designers' tables (the weapons read List by level - 1).
/// The shipped content does not place it.
class FloatList : public Asset {
 public:
  std::vector<float> _list;
  std::string _description;
  int _level = 0;
  std::vector<int> _prices{100, 200, 500, 1000, 3000, 7000, 20000, 50000, 100000, 500000};
  std::vector<int> _values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

  const std::vector<float>& List() const { return _list; }
  const std::vector<int>& Prices() const { return _prices; }
  const std::vector<int>& Values() const { return _values; }
  /// Does nothing: the list has no upgrade of its own.
  void Upgrade() {}
};

}  // namespace brickfield
