#include "flags/probability.h"

#include "platform/log.h"
#include "platform/random.h"
#include "platform/scene.h"

namespace brickfield {

std::vector<int> Probability::Thresholds(const std::vector<float>& prob) {
  std::vector<int> thresholds;
  thresholds.reserve(prob.size() + 1);
  for (float boundary : prob) {
    // In single precision, as configured: 0.7f * 100 is exactly 70 there but not in double.
    const float percent = boundary * 100.0f;
    // Converting NaN or a float beyond the int range is undefined. Thresholds under 0 take
    // no draw and those from 99 up take every draw left, so clamping changes no pick; NaN
    // takes none.
    if (!(percent >= -1.0f)) {
      thresholds.push_back(-1);
    } else if (percent > 100.0f) {
      thresholds.push_back(100);
    } else {
      thresholds.push_back(static_cast<int>(percent));
    }
  }
  thresholds.push_back(100);
  return thresholds;
}

int Probability::ItemFor(const std::vector<int>& thresholds, int r) {
  for (std::size_t i = 0; i < thresholds.size(); ++i)
    if (thresholds[i] >= r) return static_cast<int>(i);
  return -1;
}

int Probability::PickIndex(Scene& scene, std::size_t items, const std::vector<float>& prob) {
  if (items == 1) return 0;
  if (items != prob.size() + 1) return -1;
  const int r = scene.random().Range(0, 100);
  return ItemFor(Thresholds(prob), r);
}

void Probability::Start() {
  scene().log().Info(ProbabilityObject(scene(), OriginObj, probability).second);
}

}  // namespace brickfield
