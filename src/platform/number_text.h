// Numbers as text, the same on every desktop: '.' is the decimal point and no
// digit grouping is used whatever the user's locale says, so that a value
// written on a German desktop reads back on an English one and the boxes
// show what the radio's values look like in its manual. Nothing here consults
// LC_NUMERIC, the C++ global locale or any other process-wide setting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::platform {

// Fixed notation with `decimals` digits after '.', rounded to nearest; the
// digits after the sign are padded with leading zeros to `minimumWidth`
// characters in all (sign included), as printf's "%0W.Df" does in the C
// locale. Empty for infinity and NaN.
std::string formatFixed(double value, int decimals, int minimumWidth = 0);

// Decimal integer, padded with leading zeros after the sign to
// `minimumWidth` characters in all, as printf's "%0Wlld" does.
std::string formatInteger(std::int64_t value, int minimumWidth = 0);

// A decimal number with '.' as the point: optional sign, digits with an
// optional fraction (".5" and "5." are numbers), optional exponent. No
// surrounding blanks, digit grouping, hexadecimal, infinity or NaN; the
// whole text must be the number. Out-of-range values are refused.
std::optional<double> parseDecimal(std::string_view text);

// A decimal integer: optional sign and digits only, within 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text);

} // namespace varnel::platform
