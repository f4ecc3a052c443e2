// The client's languages and their conventions.

#include "EKPLanguage.h"

#include <array>
#include <cctype>

namespace {

struct TLanguageRow
{
    std::string_view Code;
    std::string_view QtName;
    bool DecimalComma;
};

// The three-letter codes of ISO 639-2 (bibliographic and terminology forms)
// and of Windows, for the languages around the client's code page and its
// neighbours.
constexpr std::array<TLanguageRow, 24> kLanguages = {{
    {"ENG", "en", false}, {"ENU", "en", false}, {"DEU", "de", true}, {"GER", "de", true},
    {"CES", "cs", true},  {"CZE", "cs", true},  {"CSY", "cs", true}, {"SLK", "sk", true},
    {"SLO", "sk", true},  {"SKY", "sk", true},  {"POL", "pl", true}, {"PLK", "pl", true},
    {"HUN", "hu", true},  {"SLV", "sl", true},  {"HRV", "hr", true}, {"FRA", "fr", true},
    {"FRE", "fr", true},  {"ITA", "it", true},  {"SPA", "es", true}, {"ESP", "es", true},
    {"NLD", "nl", true},  {"DUT", "nl", true},  {"ROM", "ro", true}, {"RON", "ro", true},
}};

} // namespace

TEKLanguageConventions LanguageConventions(std::string_view language)
{
    TEKLanguageConventions conventions;
    if (language.size() != 3)
        return conventions;
    std::string code;
    for (const char c : language)
        code += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const TLanguageRow &row : kLanguages)
        if (row.Code == code) {
            conventions.QtName = std::string(row.QtName);
            if (row.DecimalComma) {
                conventions.ListSeparator = ';';
                conventions.DecimalSeparator = ',';
            }
        }
    return conventions;
}
