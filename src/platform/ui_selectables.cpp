/*
 * Turns pointer events, selection and typed keys into the state of controls. Selectable keeps
 * flags for pointer down, pointer inside and selected; its state is derived from them and the
 * canvas groups whenever it is needed, and is written as a tint to the target graphic. InputField
 * adds an edit on top: selecting or clicking opens it, Update applies the keys of each frame, and
 * Return, Escape or losing the selection closes it.
 */
#include <algorithm>

#include "platform/input.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {

// ---- Selectable

bool Selectable::IsInteractable() const {
  return interactable && isActiveAndEnabled() && CanvasGroup::AllowsInteraction(gameObject());
}

bool Selectable::isPressed() const { return pointerDown_ && IsInteractable(); }

SelectionState Selectable::currentSelectionState() const {
  return StateWith(CanvasGroup::AllowsInteraction(gameObject()));
}

// The order of the tests is the priority: a control that is both selected and hovered shows as
// Selected. The tree walk passes groupsAllow in, which saves a climb through the parents for each
// control.
SelectionState Selectable::StateWith(bool groupsAllow) const {
  if (!interactable || !groupsAllow || !isActiveAndEnabled()) return SelectionState::Disabled;
  if (pointerDown_) return SelectionState::Pressed;
  if (selected_) return SelectionState::Selected;
  if (pointerInside_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

Color Selectable::stateColor() const { return StateColor(currentSelectionState()); }

Color Selectable::StateColor(SelectionState state) const {
  Color c = colors.normalColor;
  switch (state) {
    case SelectionState::Normal:
      break;
    case SelectionState::Highlighted:
      c = colors.highlightedColor;
      break;
    case SelectionState::Pressed:
      c = colors.pressedColor;
      break;
    case SelectionState::Selected:
      c = colors.selectedColor;
      break;
    case SelectionState::Disabled:
      c = colors.disabledColor;
      break;
  }
  return c * colors.colorMultiplier;
}

void Selectable::RefreshTint(bool groupsAllow) {
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
  if (Graphic* g = targetGraphic.get()) g->tint = StateColor(StateWith(groupsAllow));
}

void Selectable::Select() {
  if (auto* es = scene().FindObjectOfType<EventSystem>()) es->SetSelectedGameObject(&gameObject());
}

void Selectable::OnSelect() {
  selected_ = true;
  RefreshTint();
}

void Selectable::OnDeselect() {
  selected_ = false;
  RefreshTint();
}

void Selectable::Awake() {
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnDisable() {
  // A disabled control may miss the matching up or exit event, so both pointer flags are cleared
  // here. selected_ is left alone.
  pointerDown_ = false;
  pointerInside_ = false;
  RefreshTint();
}

void Selectable::OnPointerDown(const PointerEventData& data) {
  if (data.button != 0) return;
  if (IsInteractable() && data.eventSystem) data.eventSystem->SetSelectedGameObject(&gameObject());
  // Set even if the control is not interactable; StateWith and isPressed hide it until interaction
  // is allowed.
  pointerDown_ = true;
  RefreshTint();
}

void Selectable::OnPointerUp(const PointerEventData& data) {
  if (data.button != 0) return;
  pointerDown_ = false;
  RefreshTint();
}

void Selectable::OnPointerEnter(const PointerEventData&) {
  pointerInside_ = true;
  RefreshTint();
}

void Selectable::OnPointerExit(const PointerEventData&) {
  pointerInside_ = false;
  RefreshTint();
}

void Button::OnPointerClick(const PointerEventData& data) {
  if (data.button != 0 || !IsInteractable()) return;
  onClick.Invoke();
}

// ---- InputField

namespace {

// UTF-8 bytes of the form 10xxxxxx continue a character; other bytes start one.
bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

int CodePoints(std::string_view s) {
  int n = 0;
  for (char c : s)
    if (!IsContinuationByte(c)) ++n;
  return n;
}

// Drops the continuation bytes and then the lead byte, so one backspace removes a two-byte letter
// whole.
void PopCodePoint(std::string& s) {
  while (!s.empty() && IsContinuationByte(s.back())) s.pop_back();
  if (!s.empty()) s.pop_back();
}

}  // namespace

// Judges a character by the text accepted before it: "-1.5" passes as a decimal, while the minus
// in "1-5" and a second point are refused.
bool InputField::IsValidChar(ContentType type, std::string_view text, char c) {
  const bool digit = c >= '0' && c <= '9';
  switch (type) {
    case ContentType::Standard:
      // The cast keeps bytes from 0x80 up, which are parts of UTF-8 characters, from comparing as
      // negative where char is signed.
      return static_cast<unsigned char>(c) >= 0x20 && c != 0x7F;
    case ContentType::IntegerNumber:
      return digit || (c == '-' && text.empty());
    case ContentType::DecimalNumber:
      return digit || (c == '-' && text.empty()) ||
             (c == '.' && text.find('.') == std::string_view::npos);
  }
  return false;
}

std::string InputField::Filter(std::string_view value) const {
  std::string out;
  int count = 0;
  for (char c : value) {
    // The limit counts characters, not bytes, and is tested at their first byte, so the last one
    // allowed keeps its remaining bytes. A limit of 0 or less means none.
    const bool starts = !IsContinuationByte(c);
    if (starts && characterLimit > 0 && count >= characterLimit) break;
    if (!IsValidChar(contentType, out, c)) continue;
    out.push_back(c);
    if (starts) ++count;
  }
  return out;
}

void InputField::SetTextWithoutNotify(std::string_view value) {
  text_ = Filter(value);
  RefreshView();
}

void InputField::SetText(std::string_view value) {
  std::string filtered = Filter(value);
  // Compared after filtering, so setting "12a" on an integer field that holds "12" raises no
  // event.
  if (filtered == text_) return;
  text_ = std::move(filtered);
  RefreshView();
  onValueChanged.Invoke(text_);
}

void InputField::RefreshView() {
  if (Text* t = textComponent.get()) t->text = text_;
  if (Graphic* p = placeholder.get()) p->SetEnabled(text_.empty());
}

void InputField::ActivateInputField() {
  if (focused_ || !IsInteractable()) return;
  focused_ = true;
  // Kept so that Escape can bring back the text from before the edit.
  original_ = text_;
}

void InputField::DeactivateInputField() {
  if (!focused_) return;
  // Cleared before the event, so a handler that ends the edit again returns at once instead of
  // raising it twice.
  focused_ = false;
  onEndEdit.Invoke(text_);
}

void InputField::Update() {
  if (!focused_) return;
  const Input& in = scene().input();
  if (in.GetKeyDown(KeyEscape)) {
    // Restoring comes first, so onEndEdit reports the original text; onValueChanged is raised as
    // well if the text had changed.
    SetText(original_);
    DeactivateInputField();
    return;
  }
  // Keys are applied to a copy, so several in one frame raise a single change event, and a letter
  // typed and erased in the same frame raises none.
  std::string next = text_;
  bool end = in.GetKeyDown(KeyReturn);
  for (char c : in.inputString()) {
    if (c == '\n' || c == '\r') {
      // Whatever follows the line break in this frame's input is dropped.
      end = true;
      break;
    }
    if (c == '\b') {
      PopCodePoint(next);
      continue;
    }
    const bool starts = !IsContinuationByte(c);
    if (starts && characterLimit > 0 && CodePoints(next) >= characterLimit) continue;
    if (IsValidChar(contentType, next, c)) next.push_back(c);
  }
  if (next != text_) {
    text_ = std::move(next);
    RefreshView();
    onValueChanged.Invoke(text_);
  }
  if (end) DeactivateInputField();
}

void InputField::OnDisable() {
  Selectable::OnDisable();
  // Ends the edit without onEndEdit; the text typed so far stays.
  focused_ = false;
}

void InputField::OnSelect() {
  Selectable::OnSelect();
  ActivateInputField();
}

void InputField::OnDeselect() {
  Selectable::OnDeselect();
  DeactivateInputField();
}

// Reopens the edit on a field that stayed selected after Return closed it.
void InputField::OnPointerClick(const PointerEventData& data) {
  if (data.button == 0) ActivateInputField();
}

}  // namespace brickfield
