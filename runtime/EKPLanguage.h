#pragma once

// What the client's language (the settings' "language", a three-letter code)
// stands for besides the locale library's texts: the toolkit's translations
// and locale, and how exported lists write their numbers.

#include <string>
#include <string_view>

struct TEKLanguageConventions
{
    // The toolkit's name of the language ("de"), which names its translation
    // files and its locale; empty for a language the table does not know.
    std::string QtName;
    // Between the fields of a CSV file, and before a number's decimals: a
    // spreadsheet of a language that writes decimals with a comma expects
    // ";" between fields.
    char ListSeparator = ',';
    char DecimalSeparator = '.';

    bool operator==(const TEKLanguageConventions &) const = default;
};

// The conventions of a language, in any letter case and with the codes both
// of ISO 639-2 and of Windows ("CES", "CSY"); an unknown one gets English
// separators and no toolkit name.
TEKLanguageConventions LanguageConventions(std::string_view language);
