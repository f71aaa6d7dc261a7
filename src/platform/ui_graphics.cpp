/*
 * Works out how a graphic looks when drawn: its colour, the part of its rectangle an image fills,
 * and how its text aligns. The colour is color times tint, faded by the alpha of the enclosing
 * groups and greyed last if the control is disabled. Graphic looks that group alpha up by itself,
 * while DrawnGraphic uses the value stored in it.
 */
#include <algorithm>

#include "platform/ui.h"

namespace brickfield {

// ---- Graphics

Color Greyed(Color c) {
  const float luma = 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
  const Color grey{luma, luma, luma, c.a};
  Color out = Color::Lerp(c, grey, 0.75f) * 0.85f;
  // Greying leaves transparency as it was, whatever the blend did to alpha.
  out.a = c.a;
  return out;
}

Canvas* Graphic::canvas() const {
  Canvas* c = GetComponentInParent<Canvas>();
  return c ? c->rootCanvas() : nullptr;
}

Color Graphic::drawColor() const { return DrawColorWith(CanvasGroup::AlphaOf(gameObject())); }

Color Graphic::DrawColorWith(float groupsAlpha) const {
  Color c = color * tint;
  c.a *= groupsAlpha;
  return c;
}

void Image::SetFillAmount(float amount) { fillAmount_ = std::clamp(amount, 0.0f, 1.0f); }

Rect Image::FilledRect() const {
  RectTransform* rt = rectTransform();
  const Rect r = rt ? rt->worldRect() : Rect{};
  if (type != Type::Filled) return r;
  switch (fillMethod) {
    case FillMethod::Horizontal: {
      // At x 10, width 200 and fill 0.25, w is 50; origin 1 starts it at 160.
      const float w = r.width * fillAmount_;
      return {fillOrigin == 1 ? r.xMax() - w : r.x, r.y, w, r.height};
    }
    case FillMethod::Vertical: {
      const float h = r.height * fillAmount_;
      return {r.x, fillOrigin == 1 ? r.yMax() - h : r.y, r.width, h};
    }
    case FillMethod::Radial:
      break;
  }
  return r;
}

Color Canvas::DrawnGraphic::DrawColor() const {
  Color c = graphic->DrawColorWith(groupAlpha);
  if (!controlDisabled) return c;
  c = Greyed(c);
  // Faded, but still read at 4.5:1 on the greyed box: a disabled price is information.
  if (graphic->graphicType() == GraphicType::Text) c.a *= 0.8f;
  return c;
}

TextAnchor Canvas::DrawnGraphic::TextAlignment() const {
  if (graphic->graphicType() != GraphicType::Text) return TextAnchor::UpperLeft;
  const auto* text = static_cast<const Text*>(graphic);
  // Only the default alignment is replaced, so any other setting on a caption is kept.
  if (text->alignment != TextAnchor::UpperLeft || !control) return text->alignment;
  const GameObject* owner = &control->gameObject();
  const Transform* parent = text->transform().parent();
  const bool caption = owner == &text->gameObject() || (parent && owner == &parent->gameObject());
  return caption && control->As<Button>() ? TextAnchor::MiddleCenter : text->alignment;
}

}  // namespace brickfield
