#pragma once

namespace brickfield {

/// Marks a configured field that the configuration tool shows read-only; it has no
/// behaviour at run time.
struct ShowOnlyAttribute {};

}  // namespace brickfield
