/*
 * Holds the parts of the flags helpers that need no template: the exception that carries its
 * cause, and the throw shared by Add and Remove.
 */
#include "flags/flags.h"

#include <utility>

namespace brickfield {

ArgumentException::ArgumentException(const std::string& message, std::exception_ptr inner)
    : std::invalid_argument(message), inner_(std::move(inner)) {}

void FlagsExtensions::ThrowUnreadable(std::string_view action, std::string_view typeName,
                                      std::uint32_t value) {
  const std::string type(typeName);
  // The cause is packed without being thrown, and callers reach it through InnerException.
  auto cause = std::make_exception_ptr(std::out_of_range(
      "value " + std::to_string(value) + " of '" + type + "' does not fit a 32-bit int"));
  throw ArgumentException(
      "Could not " + std::string(action) + " value from enumerated type '" + type + "'.", cause);
}

// Pairs with the header's extern declaration, which stops other units from instantiating it.
template class FlagsBehaviour<GameFlag>;

}  // namespace brickfield
