/*
 * Parses the number that follows a word in a control name, the numbering behind the Edit and
 * ComboBox helpers.
 */
#include "radio/control_numbers.h"

#include <charconv>

namespace varnel::radio {

std::optional<int> numberAfter(std::string_view name, std::string_view word)
{
    const std::size_t at = name.find(word);
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::string_view digits = name.substr(at + word.size());
    int value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole rest must parse: "Edit17a", a bare "Edit" and a number too large for int all give
    // nothing.
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace varnel::radio
