#include "EKRecNumber.h"

#include "EKCodecs.h"

namespace {

constexpr std::int64_t kNumberSpan = 10000000000LL; // ten digits of the number
constexpr std::int64_t kYearSpan = 10000;           // four digits of the year

} // namespace

std::string FormatRecNumber(std::int64_t value)
{
    return std::to_string(value % kNumberSpan) + "/" +
           std::to_string((value / kNumberSpan) % kYearSpan);
}

std::optional<std::string> FormatRecNumberText(std::string_view text)
{
    const std::optional<std::int64_t> value = ReadInt64(text);
    if (!value)
        return std::nullopt;
    return FormatRecNumber(*value);
}
