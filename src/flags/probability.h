#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/object.h"

namespace brickfield {

/// Tells the configuration tools how to draw a list of cumulative boundaries: as a bar of
/// coloured segments labelled by the entries of another field.
class ProbabilityAttribute {
 public:
  ProbabilityAttribute(std::string dataMember, std::string colors)
      : ColorName(std::move(colors)), DataMember(std::move(dataMember)) {}

  /// The colour set of the segments.
  std::string ColorName;
  /// The field whose entries label the segments.
  std::string DataMember;
};

/// Picks one of its items at random on its first frame and writes it to the log.
/// The shipped content does not place it.
class Probability : public Component {
 public:
  /// Ascending cumulative boundaries in [0, 1], one fewer than the items.
  std::vector<float> probability;
  std::vector<std::string> OriginObj;

  /// Picks an item with the shares that `prob` bounds, drawing once from the scene's
  /// generator. A single item is returned without a draw; (false, T{}) when `obj` does not
  /// have exactly one more entry than `prob`.
  template <class T>
  static std::pair<bool, T> ProbabilityObject(Scene& scene, const std::vector<T>& obj,
                                              const std::vector<float>& prob) {
    const int index = PickIndex(scene, obj.size(), prob);
    if (index < 0) return {false, T{}};
    return {true, obj[static_cast<std::size_t>(index)]};
  }

  /// One threshold per item: each boundary as whole percents, truncated, then 100.
  static std::vector<int> Thresholds(const std::vector<float>& prob);
  /// The first item whose threshold is at least `r`, or -1.
  static int ItemFor(const std::vector<int>& thresholds, int r);

 protected:
  void Start() override;

 private:
  /// The index ProbabilityObject returns, or -1 for nothing.
  static int PickIndex(Scene& scene, std::size_t items, const std::vector<float>& prob);
};

}  // namespace brickfield
