/*
 * Computes the health of a stage's set from six factors and keeps those factors in the save store.
 * LoadData reads them when the component wakes or, if they were never saved, goes through
 * LoadDefault, which also fills the store. UpdateFactors saves too but does not raise onLoad.
 */
#include "game/stage_health.h"

#include <cmath>
#include <string>

#include "platform/log.h"
#include "platform/scene.h"
#include "platform/stores.h"

namespace brickfield {

namespace {

// The power function works in double precision and its result is narrowed, as the
// tuned figures were computed that way.
float Pow(float base, float exponent) {
  return static_cast<float>(std::pow(static_cast<double>(base), static_cast<double>(exponent)));
}

}  // namespace

float HealthSet::GetHealth(int stage, int countArea) const {
  return GetHealthByLevel(stage, countArea);
}

float HealthSet::GetHealthByLevel(int level, int countArea) const {
  // Levels count from 0, the polynomial from 1. With the default factors level 10 gives L = 11 and
  // about 127.75; a set of 20 blocks doubles that, and as 10 % 10 is 0 the bonus of 3 brings it to
  // about 766.5.
  const float L = static_cast<float>(level + 1);
  float h =
      _factor1 * Pow(L, 4) + _factor2 * Pow(L, 3) - _factor3 * L * L + _factor4 * L - _factor5;
  if (countArea >= 71)
    h *= 5;
  else if (countArea >= 51)
    h *= 4;
  else if (countArea >= 31)
    h *= 3;
  else if (countArea >= 11)
    h *= 2;
  if (level % 10 == 0) h *= _bonusMultiple;
  return h * _finalFactor;
}

void HealthSet::UpdateFactors(float factor1, float factor2, float factor3, float factor4,
                              float factor5, float finalFactor) {
  _factor1 = factor1;
  _factor2 = factor2;
  _factor3 = factor3;
  _factor4 = factor4;
  _factor5 = factor5;
  _finalFactor = finalFactor;
  SaveData();
}

void HealthSet::LoadDefault() {
  _factor1 = _factor1Default;
  _factor2 = _factor2Default;
  _factor3 = _factor3Default;
  _factor4 = _factor4Default;
  _factor5 = _factor5Default;
  _finalFactor = _finalFactorDefault;
  SaveData();
  onLoad.Invoke();
}

void HealthSet::LoadData() {
  SaveStore& saves = scene().saves();
  // The first key stands for all six, since SaveData writes them together.
  if (!saves.Exists(kF1Id)) {
    LoadDefault();
    return;
  }
  _factor1 = saves.LoadFloat(kF1Id);
  _factor2 = saves.LoadFloat(kF2Id);
  _factor3 = saves.LoadFloat(kF3Id);
  _factor4 = saves.LoadFloat(kF4Id);
  _factor5 = saves.LoadFloat(kF5Id);
  _finalFactor = saves.LoadFloat(kFinalId);
  onLoad.Invoke();
}

void HealthSet::SaveData() {
  SaveStore& saves = scene().saves();
  saves.Save(kF1Id, _factor1);
  saves.Save(kF2Id, _factor2);
  saves.Save(kF3Id, _factor3);
  saves.Save(kF4Id, _factor4);
  saves.Save(kF5Id, _factor5);
  saves.Save(kFinalId, _finalFactor);
}

}  // namespace brickfield
