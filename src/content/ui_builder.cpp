/*
 * Creates interface objects in the scene and hands back references to them. Node makes the
 * rectangle that Panel and Label add their graphic to, and MakeButton joins a panel with a label
 * as its child. PinToTop and PinToMiddle work afterwards on direct children already placed,
 * shifting their anchors from the bottom edge. A child moved once no longer matches PlacedAt, so a
 * later pin call leaves it alone.
 */
#include "content/ui_builder.h"

#include "platform/scene.h"

namespace brickfield {

Transform& UiBuilder::ScreenCanvas(glm::vec2 referenceResolution) {
  GameObject& o = scene_.CreateObject("Canvas");
  o.AddComponent<RectTransform>();
  auto& canvas = o.AddComponent<Canvas>();
  canvas.scaleMode = Canvas::ScaleMode::ScaleWithScreenSize;
  canvas.referenceResolution = referenceResolution;
  canvas.matchWidthOrHeight = 1.0f;
  canvas.screenMatchMode = Canvas::ScreenMatchMode::Expand;
  return o.transform();
}

GameObject& UiBuilder::Node(const std::string& name, Transform& parent, const Place& place) {
  GameObject& o = scene_.CreateObject(name, &parent);
  auto& rt = o.AddComponent<RectTransform>();
  rt.anchorMin = place.anchorMin;
  rt.anchorMax = place.anchorMax;
  rt.pivot = place.pivot;
  rt.anchoredPosition = place.position;
  // sizeDelta is relative to the span of the anchors: with equal anchors it is the plain size,
  // while Fill(4) gives -8, the parent less 4 on each side.
  rt.sizeDelta = place.size;
  return o;
}

Image& UiBuilder::Panel(const std::string& name, Transform& parent, const Place& place, Color color,
                        std::string sprite) {
  auto& image = Node(name, parent, place).AddComponent<Image>();
  image.color = color;
  image.sprite = std::move(sprite);
  return image;
}

Text& UiBuilder::Label(const std::string& name, Transform& parent, const Place& place,
                       const std::string& text, int fontSize, Color color, TextAnchor alignment) {
  auto& label = Node(name, parent, place).AddComponent<Text>();
  label.text = text;
  label.fontSize = fontSize;
  label.color = color;
  label.alignment = alignment;
  // Labels never take presses: a press on a caption belongs to its button.
  label.raycastTarget = false;
  return label;
}

Button& UiBuilder::MakeButton(const std::string& name, Transform& parent, const Place& place,
                              Color color, const std::string& caption, int fontSize,
                              Color textColor) {
  Image& image = Panel(name, parent, place, color, "rounded");
  auto& button = image.gameObject().AddComponent<Button>();
  button.targetGraphic = &image;
  image.hitMinSize = {ui_colors::kMinTouch, ui_colors::kMinTouch};
  Text& text =
      Label(name + "Text", image.transform(), Place::Fill(4), caption, fontSize, textColor);
  text.fontStyle = Text::FontStyle::Bold;
  text.lineSpacing = 0.9f;
  return button;
}

// Looks at direct children only and returns the first Text, or null if there is none.
Text* UiBuilder::Caption(Button& button) {
  for (Transform* child : button.transform().children())
    if (auto* t = child->gameObject().GetComponent<Text>()) return t;
  return nullptr;
}

namespace {

// Placed by At: both anchors and the pivot at the lower left.
RectTransform* PlacedAt(Transform& child) {
  auto* rt = child.gameObject().GetComponent<RectTransform>();
  // Exact comparison works because At leaves these fields at their zero defaults. A Bottom strip
  // has anchorMax.x at 1 and is skipped.
  if (!rt || rt->anchorMin != glm::vec2(0.0f) || rt->anchorMax != glm::vec2(0.0f) ||
      rt->pivot != glm::vec2(0.0f))
    return nullptr;
  return rt;
}

// Moves the anchor and takes the same distance off the position, so nothing shifts at the
// reference height. With 1280 and a y of 1200 pinned to the top, the offset becomes -80; on a
// parent 1500 tall the box then sits at 1420.
void Repin(RectTransform& rt, float referenceH, float anchorY) {
  rt.anchorMin.y = rt.anchorMax.y = anchorY;
  rt.anchoredPosition.y -= referenceH * anchorY;
}

}  // namespace

void UiBuilder::PinToTop(Transform& parent, float referenceH, float fromY) {
  for (Transform* child : parent.children())
    if (RectTransform* rt = PlacedAt(*child); rt && rt->anchoredPosition.y >= fromY)
      Repin(*rt, referenceH, 1.0f);
}

void UiBuilder::PinToMiddle(Transform& parent, float referenceH) {
  for (Transform* child : parent.children())
    if (RectTransform* rt = PlacedAt(*child)) Repin(*rt, referenceH, 0.5f);
}

}  // namespace brickfield
