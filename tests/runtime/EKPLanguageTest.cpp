/*
 * Checks that LanguageConventions maps three-letter codes, in any letter case and with both codes
 * for German and for Czech, to a translation name and list and decimal separators. Anything else
 * gets English separators and no translation.
 */
#include "EKPLanguage.h"

#include <gtest/gtest.h>

namespace {

TEST(LanguageConventions, EveryKindOfCode)
{
    struct TRow
    {
        const char *Language;
        TEKLanguageConventions Expected;
    };
    const TRow rows[] = {
        {"ENG", {"en", ',', '.'}},
        {"eng", {"en", ',', '.'}},
        {"DEU", {"de", ';', ','}},
        {"Deu", {"de", ';', ','}},
        {"GER", {"de", ';', ','}},
        {"CSY", {"cs", ';', ','}},
        {"CES", {"cs", ';', ','}},
        {"SKY", {"sk", ';', ','}},
        // Unknown, empty or not a code: English separators, no translation.
        {"XYZ", {"", ',', '.'}},
        {"", {"", ',', '.'}},
        {"DEUT", {"", ',', '.'}},
        {"DE", {"", ',', '.'}},
        {"../", {"", ',', '.'}},
    };
    for (const TRow &row : rows)
        EXPECT_EQ(LanguageConventions(row.Language), row.Expected) << row.Language;
}

} // namespace
