/*
 * Turns listed objects on and off, all together or one at a time by index, skipping null entries.
 * The one-at-a-time switch relies on _curIndex to know which object to turn off.
 */
#include "framework/switching.h"

#include <string>

#include "platform/log.h"
#include "platform/scene.h"

namespace brickfield {

void ActivatorGO::Activate() {
  for (const Ref<GameObject>& o : _objects)
    if (o) o->SetActive(true);
}

void ActivatorGO::Deactivate() {
  for (const Ref<GameObject>& o : _objects)
    if (o) o->SetActive(false);
}

void ActivatorGO::Switch() { scene().log().Error("ActivatorGO: Switch is not supported"); }

void Switcher::Start() {
  // The other entries are not switched off here, so they need to start inactive.
  if (!_objects.empty() && _objects[0]) _objects[0]->SetActive(true);
}

void Switcher::Switch(int index) {
  const int size = static_cast<int>(_objects.size());
  if (index < 0 || index >= size) {
    scene().log().Error("Switcher: no object at index " + std::to_string(index));
    return;
  }
  // Off comes before on, so choosing the current index again leaves its object on.
  if (_curIndex >= 0 && _curIndex < size && _objects[static_cast<std::size_t>(_curIndex)])
    _objects[static_cast<std::size_t>(_curIndex)]->SetActive(false);
  _curIndex = index;
  if (GameObject* o = _objects[static_cast<std::size_t>(index)].get()) o->SetActive(true);
}

}  // namespace brickfield
