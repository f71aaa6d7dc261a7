#pragma once

#include <vector>

#include "platform/events.h"
#include "platform/object.h"
#include "platform/ui.h"

namespace brickfield {

class Button;
class MyButton;

/// Closes a card laid over the screen when the player backs out of it: a tap on the dimmed
/// overlay around the card, or (through KeyShortcuts) Escape or the back key. Put it on that
/// overlay, a child of the canvas the overlays share; it acts only while the overlay is shown.
class CardCloser : public Component, public PointerClickHandler {
 public:
  /// Raised once per backing out; the listeners close the card (and do what closing means).
  Callback<> onClose;

  void Close() { onClose.Invoke(); }
  /// The shown overlay drawn over every other shown one; null when none is shown.
  static CardCloser* Topmost(const Scene& scene);

  void OnPointerClick(const PointerEventData& data) override;
};

/// The keys of a screen: Escape and the back key close the card on top (CardCloser); with no
/// card shown, a key down clicks its button and a key held holds its hold button down. A
/// button that cannot be pressed (hidden, not interactable, covered) is not.
class KeyShortcuts : public Component {
 public:
  struct Click {
    int key = 0;
    Button* button = nullptr;
  };
  struct Hold {
    int key = 0;
    MyButton* button = nullptr;
  };
  std::vector<Click> _clicks;
  std::vector<Hold> _holds;
  /// Keys that back out of a card.
  std::vector<int> _backKeys;

 protected:
  void Update() override;
};

}  // namespace brickfield
