/*
 * Lets the player back out of cards and press buttons by key. A tap on the overlay and a back key
 * both end in CardCloser::Close, whose listeners do the actual closing. KeyShortcuts uses Topmost
 * twice: to find the card to close, and to hold back new presses while one is shown.
 */
#include "game/shortcuts.h"

#include "framework/input_controls.h"
#include "platform/input.h"
#include "platform/scene.h"
#include "platform/ui.h"

namespace brickfield {

CardCloser* CardCloser::Topmost(const Scene& scene) {
  CardCloser* top = nullptr;
  for (CardCloser* c : scene.FindObjectsOfType<CardCloser>()) {
    if (!c->isActiveAndEnabled()) continue;
    // Later siblings are drawn over earlier ones.
    if (!top || c->transform().GetSiblingIndex() > top->transform().GetSiblingIndex()) top = c;
  }
  return top;
}

void CardCloser::OnPointerClick(const PointerEventData& data) {
  // A tap on the card itself (or a label on it) reaches here too, through its parents.
  if (!isActiveAndEnabled() || data.rawPointerPress.get() != &gameObject()) return;
  Close();
}

void KeyShortcuts::Update() {
  const Input& input = scene().input();
  for (int key : _backKeys)
    if (input.GetKeyDown(key)) {
      if (CardCloser* card = CardCloser::Topmost(scene())) card->Close();
      return;
    }
  // Releases come before the card check below, so a button held when a card appears can still be
  // let go.
  for (const Hold& h : _holds)
    if (h.button && input.GetKeyUp(h.key)) h.button->OnPointerUp({});
  // Gathered first so that the scene searches below run only in frames with a key down.
  bool pressed = false;
  for (const Click& c : _clicks) pressed = pressed || input.GetKeyDown(c.key);
  for (const Hold& h : _holds) pressed = pressed || input.GetKeyDown(h.key);
  if (!pressed || CardCloser::Topmost(scene())) return;
  auto* events = scene().FindObjectOfType<EventSystem>();
  for (const Click& c : _clicks)
    if (c.button && events && input.GetKeyDown(c.key) && c.button->IsInteractable())
      events->Press(c.button->gameObject());
  for (const Hold& h : _holds)
    if (h.button && h.button->isActiveAndEnabled() && input.GetKeyDown(h.key))
      h.button->OnPointerDown({});
}

}  // namespace brickfield
