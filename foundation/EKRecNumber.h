#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Record numbers are signed 64-bit integers that carry a number within a
// year: the low ten decimal digits are the number, the four above them the
// year. They are shown as "number/year" (2012 * 10^10 + 123 is "123/2012").
// The division truncates, so a negative value shows with its signs
// ("-5/0").
std::string FormatRecNumber(std::int64_t value);
// The shown form of a record number's decimal text; none when the text is
// not a 64-bit decimal integer.
std::optional<std::string> FormatRecNumberText(std::string_view text);
