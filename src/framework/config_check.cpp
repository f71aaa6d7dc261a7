/*
 * Turns a component's list of required references into log errors and a single verdict, going on
 * past the first gap so that one call names all the unset fields.
 */
#include "framework/config_check.h"

#include <string>

#include "platform/log.h"
#include "platform/object.h"
#include "platform/scene.h"

namespace brickfield {

bool CheckRequired(const Component& component, std::string_view type,
                   std::initializer_list<Required> references) {
  bool all = true;
  for (const Required& r : references) {
    if (r.set) continue;
    all = false;
    component.scene().log().Error(component.gameObject().name() + ": " + std::string(type) + ": " +
                                  std::string(r.field) + " is not set");
  }
  return all;
}

}  // namespace brickfield
