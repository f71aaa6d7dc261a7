#pragma once

// The digit printers behind the number texts, open to their tests only.

#include <cstddef>

namespace brickfield::number_text_internal {

/// Writes `a` (finite) as "%.*e" with `fraction` digits after the point would,
/// correctly rounded, into `out` (NUL-terminated); returns the length. Needs `size` >
/// fraction + 8.
int PrintScientific(double a, int fraction, char* out, std::size_t size);

/// The same through the C library's printf, the form the texts were first made with.
int PrintScientificPrintf(double a, int fraction, char* out, std::size_t size);

}  // namespace brickfield::number_text_internal
