/*
 * Turns counts, percentages and timed steps into events for listeners. Each component keeps its
 * own state and guards it with a flag or a comparison, so that an event marks a real change or a
 * threshold crossed once. Enabling a Counter, Percent or IncreaseFloat starts it afresh, while
 * TriggerOnPercent waits for Activate to re-arm it.
 */
#include "framework/counters.h"

#include <algorithm>
#include <cmath>

#include "platform/scene.h"

namespace brickfield {

void Counter::OnEnable() {
  _curCount = 0;
  _full = false;
  onUpdate.Invoke(0);
}

void Counter::AddCount(int count) {
  if (_full) return;
  _curCount += count;
  onAdd.Invoke();
  if (_curCount >= _maxCount) {
    _curCount = _maxCount;
    // Set before onFull, so a listener that adds again is turned away at the top. With a maximum
    // of 5, adding 3 to 4 stores 5, and onFull comes before the onUpdate that reports it.
    _full = true;
    onFull.Invoke();
  }
  onUpdate.Invoke(_curCount);
}

void AddToCounter::AddCount() {
  if (Counter* counter = scene().FindObjectOfType<Counter>()) counter->AddCount(_count);
}

void Percent::OnEnable() {
  _curValue = 0;
  onChange.Invoke(0);
}

void Percent::Add() { Change(std::min(_curValue + _speedChange, 100.0f)); }

void Percent::Subtract() {
  const float next = _curValue - _speedChange;
  Change(next <= 0 ? 0.0f : next);
}

void Percent::Change(float next) {
  // With a step of 0.5, going from 9 to 9.5 is silent and going on to 10 reports 10.
  const float before = std::trunc(_curValue);
  _curValue = next;
  const float whole = std::trunc(next);
  if (whole != before) onChange.Invoke(whole);
}

void TriggerOnPercent::SetPercent(float percent) {
  if (!_active) return;
  if (!_low && percent < _lowLevel) {
    _low = true;
    onLow.Invoke();
  }
  if (!_veryLow && percent < _veryLowLevel) {
    _veryLow = true;
    onVeryLow.Invoke();
  }
  // A first report below both levels fires both events in one call, onLow first.
  if (_low && _veryLow) _active = false;
}

void TriggerOnPercent::Activate() {
  _active = true;
  _low = false;
  _veryLow = false;
}

void TriggerOnPercent::Deactivate() { _active = false; }

void IncreaseFloat::OnEnable() { Activate(); }

void IncreaseFloat::OnDisable() { Deactivate(); }

void IncreaseFloat::Activate() {
  // A step still pending from an earlier activation would run a second chain beside the
  // new one and double the rate.
  CancelInvoke("ChangeControl");
  _active = true;
  _curValue = _startValue;
  ChangeControl();
}

void IncreaseFloat::Deactivate() {
  _active = false;
  _curValue = 0;
  onUpdate.Invoke(0);
}

void IncreaseFloat::ChangeControl() {
  if (!_active) return;
  // From 0 toward 10 in steps of 4 the value goes 4, 8, 12 and stays there, since 12 is no longer
  // below the target.
  if (_startValue < _targetValue && _curValue < _targetValue) {
    _curValue += _speedChangeValue;
    onUpdate.Invoke(_curValue);
  } else if (_startValue > _targetValue && _curValue > _targetValue) {
    _curValue -= _speedChangeValue;
    onUpdate.Invoke(_curValue);
  }
  Invoke("ChangeControl", _reloadChange, [this] { ChangeControl(); });
}

}  // namespace brickfield
