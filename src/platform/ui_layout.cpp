/*
 * Places and sizes child rectangles in rows, columns and grids. LayOutChanged gathers the enabled
 * groups under active root canvases, and each one rebuilds only if its inputs differ from the byte
 * key stored after its last pass. A rebuild collects the children, then lays out the horizontal
 * axis before the vertical one. Sizes come from LayoutElement or from the child itself, and both
 * kinds of group place children through SetChildAlongAxis.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <typeinfo>

#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {

namespace {

// Takes the first match in component order and passes over disabled ones, so a later enabled
// component can stand in. Gives null if there is none.
template <class T>
T* FirstEnabled(const GameObject& o) {
  for (const auto& c : o.components())
    if (auto* t = c->template As<T>(); t && t->enabled()) return t;
  return nullptr;
}

// Appends the raw bytes of the value. A pointer therefore counts by address, and a change in the
// object behind it goes unnoticed unless its fields are put in the key too.
template <class T>
void Put(std::vector<unsigned char>& key, const T& value) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
  // NOLINTNEXTLINE(bugprone-sizeof-expression): a pointer's bytes are the key
  key.insert(key.end(), bytes, bytes + sizeof value);
}

}  // namespace

// ---- Layout

float LayoutElement::MinSize(const RectTransform& child, int axis) {
  const auto* e = FirstEnabled<LayoutElement>(child.gameObject());
  // A missing element and a negative field both mean unset, and both end up as 0.
  const float v = e ? (axis == 0 ? e->minWidth : e->minHeight) : -1.0f;
  return v >= 0.0f ? v : 0.0f;
}

float LayoutElement::PreferredSize(const RectTransform& child, int axis) {
  const auto* e = FirstEnabled<LayoutElement>(child.gameObject());
  const float v = e ? (axis == 0 ? e->preferredWidth : e->preferredHeight) : -1.0f;
  // Preferred is never below minimum: a minimum of 50 with a preferred size of 30 gives 50. The
  // shrinking in SetChildrenAlongAxis relies on this.
  return std::max(MinSize(child, axis), v >= 0.0f ? v : 0.0f);
}

float LayoutElement::FlexibleSize(const RectTransform& child, int axis) {
  const auto* e = FirstEnabled<LayoutElement>(child.gameObject());
  const float v = e ? (axis == 0 ? e->flexibleWidth : e->flexibleHeight) : -1.0f;
  return v >= 0.0f ? v : 0.0f;
}

// Inactive children, those without a RectTransform and those marked ignoreLayout are left out, so
// they take up neither space nor spacing.
void LayoutGroup::CalculateLayoutInputHorizontal() {
  children_.clear();
  for (Transform* t : transform().children()) {
    const GameObject& o = t->gameObject();
    if (!o.activeInHierarchy()) continue;
    auto* rt = o.GetComponent<RectTransform>();
    if (!rt) continue;
    if (const auto* e = FirstEnabled<LayoutElement>(o); e && e->ignoreLayout) continue;
    children_.emplace_back(rt);
  }
}

// Refills one shared buffer on every call and returns a reference to it. A caller that keeps the
// list across other calls should copy it, as the placing methods do.
const std::vector<RectTransform*>& LayoutGroup::rectChildren() const {
  live_.clear();
  for (const auto& r : children_)
    if (RectTransform* rt = r.get()) live_.push_back(rt);
  return live_;
}

void LayoutGroup::Rebuild() {
  if (!rectTransform()) return;
  ++passes_;
  // The children must be gathered before anything is placed, or the placing methods would work on
  // the list of the previous pass.
  CalculateLayoutInputHorizontal();
  SetLayoutHorizontal();
  CalculateLayoutInputVertical();
  SetLayoutVertical();
}

// False means the settings cannot be put in a key, so a group type that doesn't override this is
// rebuilt on every check.
bool LayoutGroup::PutSettings(std::vector<unsigned char>&) const { return false; }

// Any further setting that ChildSizes or SetChildrenAlongAxis comes to read has to be added here,
// or changing it would not cause a new pass.
bool HorizontalOrVerticalLayoutGroup::PutSettings(std::vector<unsigned char>& key) const {
  // A type derived further may read settings of its own.
  if (typeid(*this) != typeid(HorizontalLayoutGroup) &&
      typeid(*this) != typeid(VerticalLayoutGroup))
    return false;
  Put(key, spacing);
  Put(key, childControlWidth);
  Put(key, childControlHeight);
  Put(key, childForceExpandWidth);
  Put(key, childForceExpandHeight);
  return true;
}

// Holds every grid setting that SetCellsAlongAxis reads, under the same exact type rule as the row
// and column groups.
bool GridLayoutGroup::PutSettings(std::vector<unsigned char>& key) const {
  if (typeid(*this) != typeid(GridLayoutGroup)) return false;
  Put(key, cellSize);
  Put(key, spacing);
  Put(key, startCorner);
  Put(key, startAxis);
  Put(key, constraint);
  Put(key, constraintCount);
  return true;
}

// Writes down all that a pass depends on, in a fixed order. On false the key may be empty or half
// filled and must not be compared.
bool LayoutGroup::PutInputs(std::vector<unsigned char>& key) const {
  key.clear();
  const RectTransform* self = rectTransform();
  if (!self || !PutSettings(key)) return false;
  Put(key, self);
  Put(key, self->rect().size());
  Put(key, padding);
  Put(key, childAlignment);
  for (const Transform* t : transform().children()) {
    const GameObject& o = t->gameObject();
    // Addresses go in by sibling order, so adding, removing or reordering children changes the
    // key.
    Put(key, &o);
    Put(key, o.activeInHierarchy());
    // An inactive child adds only its address and flag, since a pass skips it; changes to its
    // other fields wait until it is activated.
    if (!o.activeInHierarchy()) continue;
    const auto* rt = o.GetComponent<RectTransform>();
    // Written even when null, so that gaining or losing a RectTransform shows in the key.
    Put(key, rt);
    if (!rt) continue;
    const auto* e = FirstEnabled<LayoutElement>(o);
    Put(key, e);
    if (e) {
      Put(key, e->ignoreLayout);
      Put(key, e->minWidth);
      Put(key, e->minHeight);
      Put(key, e->preferredWidth);
      Put(key, e->preferredHeight);
      Put(key, e->flexibleWidth);
      Put(key, e->flexibleHeight);
    }
    // What a pass writes is here too: code that moved a child since is undone by the next.
    Put(key, glm::vec2(rt->anchorMin));
    Put(key, glm::vec2(rt->anchorMax));
    Put(key, glm::vec2(rt->pivot));
    Put(key, glm::vec2(rt->sizeDelta));
    Put(key, glm::vec2(rt->anchoredPosition));
  }
  return true;
}

bool LayoutGroup::RebuildIfChanged() {
  // Kept between calls to reuse its memory; PutInputs clears it first.
  static thread_local std::vector<unsigned char> now;
  const bool known = PutInputs(now);
  if (known && inputsKnown_ && now.size() == inputs_.size() &&
      std::memcmp(now.data(), inputs_.data(), now.size()) == 0)
    return false;
  Rebuild();
  // The key is taken again after the pass, because the pass itself writes anchors, sizes and
  // positions that are part of it. Storing the earlier key would make the next check see a change
  // and rebuild once more.
  inputsKnown_ = known && PutInputs(inputs_);
  return true;
}

void LayoutGroup::LayOutChanged(Scene& scene) {
  static thread_local std::vector<std::pair<int, LayoutGroup*>> groups;
  groups.clear();
  for (LayoutGroup* g : scene.FindObjectsOfType<LayoutGroup>()) {
    if (!g->isActiveAndEnabled()) continue;
    // Only the trees of active root canvases are laid out, as drawing and hit tests see them.
    const Canvas* root = nullptr;
    int depth = 0;
    // Climbs to the top without stopping, so root ends as the outermost canvas and depth as the
    // number of objects on the path, the group's own included.
    for (const Transform* t = &g->transform(); t; t = t->parent(), ++depth)
      if (const Canvas* c = t->gameObject().GetComponent<Canvas>()) root = c;
    if (root && root->isActiveAndEnabled()) groups.emplace_back(depth, g);
  }
  // An outer group sizes the inner ones: parents first, as a walk of the tree meets them.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  // Each key is read only when its turn comes, so an inner group that an outer one has just
  // resized is rebuilt in this same call.
  for (const auto& [depth, g] : groups) g->RebuildIfChanged();
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos) {
  // The size is read before the anchors move to one edge, so a stretched child keeps its current
  // extent as a fixed size.
  SetChildAlongAxis(child, axis, pos, child.rect().size()[axis]);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
  child.SetInsetAndSizeFromParentEdge(
      axis == 0 ? RectTransform::Edge::Left : RectTransform::Edge::Top, pos, size);
}

// Reads the anchor as a cell of a three by three table, row by row. Value 5 gives 5 % 3 = 2, so
// 1.0 across, and 5 / 3 = 1, so 0.5 down.
float LayoutGroup::GetAlignmentOnAxis(int axis) const {
  const int a = static_cast<int>(childAlignment);
  return axis == 0 ? static_cast<float>(a % 3) * 0.5f : static_cast<float>(a / 3) * 0.5f;
}

float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
  const float required = requiredSpaceWithoutPadding +
                         static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  const RectTransform* rt = rectTransform();
  const float available = rt ? rt->rect().size()[axis] : 0.0f;
  // With width 300, paddings of 10 and 200 required, the surplus is 80, and centring starts at 10
  // + 40 = 50. A negative surplus moves the start back, so centred content overflows on both
  // sides.
  const float surplus = available - required;
  return static_cast<float>(axis == 0 ? padding.left : padding.top) +
         surplus * GetAlignmentOnAxis(axis);
}

HorizontalOrVerticalLayoutGroup::Sizes HorizontalOrVerticalLayoutGroup::ChildSizes(
    const RectTransform& child, int axis) const {
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const bool expand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  Sizes s{};
  if (control) {
    s = {LayoutElement::MinSize(child, axis), LayoutElement::PreferredSize(child, axis),
         LayoutElement::FlexibleSize(child, axis)};
  } else {
    const float own = child.rect().size()[axis];
    // An uncontrolled child has equal minimum and preferred sizes, so it is never counted as able
    // to shrink.
    s = {own, own, 0.0f};
  }
  if (expand) s.flexible = std::max(s.flexible, 1.0f);
  return s;
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  const RectTransform* self = rectTransform();
  const std::vector<RectTransform*> kids = rectChildren();
  if (!self || kids.empty()) return;
  const float size = self->rect().size()[axis];
  const bool control = axis == 0 ? childControlWidth : childControlHeight;
  const float alignment = GetAlignmentOnAxis(axis);
  const float pad = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  // True for the height of a row or the width of a column, where children don't share space and
  // each is fitted alone.
  const bool acrossRow = isVertical != (axis == 1);

  if (acrossRow) {
    const float inner = size - pad;
    for (RectTransform* child : kids) {
      const Sizes s = ChildSizes(*child, axis);
      const float upper = s.flexible > 0.0f ? size : s.preferred;
      // With inner 100, a child preferring 60 gets 60, a flexible one gets 100, and one with a
      // minimum of 120 gets 120 and overflows.
      const float space = inner < s.min ? s.min : std::min(inner, upper);
      const float start = GetStartOffset(axis, space);
      if (control) {
        SetChildAlongAxis(*child, axis, start, space);
      } else {
        const float offsetInCell = (space - child->rect().size()[axis]) * alignment;
        SetChildAlongAxis(*child, axis, start + offsetInCell);
      }
    }
    return;
  }

  // Both totals start with the padding. Each child adds one spacing, and the one too many is taken
  // off after the loop.
  float totalMin = pad, totalPreferred = pad, totalFlexible = 0.0f;
  for (RectTransform* child : kids) {
    const Sizes s = ChildSizes(*child, axis);
    totalMin += s.min + spacing;
    totalPreferred += std::max(s.min, s.preferred) + spacing;
    totalFlexible += s.flexible;
  }
  totalMin -= spacing;
  totalPreferred -= spacing;

  float pos = static_cast<float>(axis == 0 ? padding.left : padding.top);
  float perFlexible = 0.0f;
  const float surplus = size - totalPreferred;
  if (surplus > 0.0f) {
    // With nothing flexible, the whole block moves by the alignment; pad is subtracted because
    // GetStartOffset adds it again. Otherwise 100 spare units over weights 1 and 3 give 25 per
    // unit, so 25 and 75.
    if (totalFlexible == 0.0f)
      pos = GetStartOffset(axis, totalPreferred - pad);
    else
      perFlexible = surplus / totalFlexible;
  }
  // Short of space, children shrink from preferred toward minimum together.
  float minToPreferred = 0.0f;
  // Equal totals would divide by zero. With totals of 100 and 300 and a size of 200 the factor is
  // 0.5, so each child sits halfway between its two sizes.
  if (totalMin != totalPreferred)
    minToPreferred = std::clamp((size - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f);

  for (RectTransform* child : kids) {
    const Sizes s = ChildSizes(*child, axis);
    float childSize = s.min + (s.preferred - s.min) * minToPreferred;
    childSize += s.flexible * perFlexible;
    if (control) {
      SetChildAlongAxis(*child, axis, pos, childSize);
    } else {
      // The child keeps its own size and is aligned within the slot, while pos still advances by
      // the full slot.
      const float offsetInCell = (childSize - child->rect().size()[axis]) * alignment;
      SetChildAlongAxis(*child, axis, pos + offsetInCell);
    }
    pos += childSize + spacing;
  }
}

// Sets one axis per call. Both calls derive the same cell for a child from its index, so the two
// halves of its position agree.
void GridLayoutGroup::SetCellsAlongAxis(int axis) {
  const RectTransform* self = rectTransform();
  const std::vector<RectTransform*> kids = rectChildren();
  if (!self || kids.empty()) return;
  const int n = static_cast<int>(kids.size());
  const glm::vec2 size = self->rect().size();

  int cellsX = 1, cellsY = 1;
  auto fit = [](float space, float cell, float gap) {
    if (cell + gap <= 0.0f) return std::numeric_limits<int>::max();
    // The last cell needs no gap after it, so one gap is added to the space: 320 with cells of 100
    // and gaps of 10 gives 330 / 110 = 3. The small extra keeps an exact fit from rounding down to
    // 2.
    return std::max(1, static_cast<int>(std::floor((space + gap + 0.001f) / (cell + gap))));
  };
  const int count = std::max(1, constraintCount);
  switch (constraint) {
    case Constraint::FixedColumnCount:
      cellsX = count;
      // Rounds up, so 7 children in 3 columns take 3 rows.
      cellsY = (n + count - 1) / count;
      break;
    case Constraint::FixedRowCount:
      cellsY = count;
      cellsX = (n + count - 1) / count;
      break;
    case Constraint::Flexible:
      cellsX = fit(size.x - static_cast<float>(padding.horizontal()), cellSize.x, spacing.x);
      cellsY = fit(size.y - static_cast<float>(padding.vertical()), cellSize.y, spacing.y);
      break;
  }

  const int cornerX = static_cast<int>(startCorner) % 2;
  const int cornerY = static_cast<int>(startCorner) / 2;
  int perLine, actualX, actualY;
  if (startAxis == StartAxis::Horizontal) {
    perLine = std::max(1, cellsX);
    // Counts the columns really used: two children in a grid three wide take two, and alignment
    // then centres those two.
    actualX = std::clamp(cellsX, 1, n);
    actualY = std::clamp(cellsY, 1, (n + perLine - 1) / perLine);
  } else {
    perLine = std::max(1, cellsY);
    actualY = std::clamp(cellsY, 1, n);
    actualX = std::clamp(cellsX, 1, (n + perLine - 1) / perLine);
  }
  const glm::vec2 required{
      static_cast<float>(actualX) * cellSize.x + static_cast<float>(actualX - 1) * spacing.x,
      static_cast<float>(actualY) * cellSize.y + static_cast<float>(actualY - 1) * spacing.y};
  const float start = GetStartOffset(axis, required[axis]);

  for (int i = 0; i < n; ++i) {
    int x, y;
    if (startAxis == StartAxis::Horizontal) {
      x = i % perLine;
      y = i / perLine;
    } else {
      x = i / perLine;
      y = i % perLine;
    }
    // Mirrors the index when filling starts at the far side: with 3 columns, 0 becomes 2.
    if (cornerX == 1) x = actualX - 1 - x;
    if (cornerY == 1) y = actualY - 1 - y;
    const int cell = axis == 0 ? x : y;
    SetChildAlongAxis(*kids[static_cast<std::size_t>(i)], axis,
                      start + (cellSize[axis] + spacing[axis]) * static_cast<float>(cell),
                      cellSize[axis]);
  }
}

}  // namespace brickfield
