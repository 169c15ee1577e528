#pragma once
// Between colour texts ("#RRGGBB", as the appearance settings store them) and colours: the overlay
// draws its tint and border from the texts, and the Appearance tab shows them in its colour wells
// and stores the colour a user picks.
#include <string>
#include <string_view>

#include "platform/ui/Types.h"

namespace tovelin {

/// Non-alphanumeric characters stripped at both ends, the rest read as a hexadecimal number up to
/// the first non-digit (an optional "0x" allowed, nothing readable being 0); by the stripped
/// length, 8 is AARRGGBB, 6 RRGGBB, 3 RGB (each digit doubled), anything else opaque black.
platform::ui::Color colorFromHex(std::string_view text);

/// "#RRGGBB" of a colour, each component rounded to the nearest of 0…255 (halves away from zero)
/// and kept inside that range; opacity is not written.
std::string hexString(const platform::ui::Color& color);

}  // namespace tovelin
