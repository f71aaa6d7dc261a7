/*
 * Adopts the environment's locale, captures its number symbols, then restores C number formatting.
 */
#include "app/run_options.h"

#include <clocale>

namespace brickfield {

Culture TakeDeviceLocale() {
  std::setlocale(LC_ALL, "");
  const Culture device = Culture::FromProcessLocale();
  std::setlocale(LC_NUMERIC, "C");
  return device;
}

}  // namespace brickfield
