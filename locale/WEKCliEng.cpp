// English texts of the client's menus, buttons and questions.
#include "EKLocaleTable.h"

namespace {

// The same ids as the German table, each with its English text, and 13 has no entry here either.
// These literals are plain ASCII, so none needs the split after an escape.
const EKLocale::TextEntry Texts[] = {
    {1, "&File"},
    {2, "Close"},
    {3, "&Edit"},
    {4, "&Record"},
    {5, "&Tools"},
    {6, "&Window"},
    {7, "&Help"},
    {8, "Run the default action (Ctrl+Enter)"},
    {9, "&Options..."},
    {10, "&Customize..."},
    {11, "Help contents"},
    {12, "Search help for keyword"},
    {14, "About"},
    {15, "User information"},
    {16, "&Print..."},
    {17, "The server could not close the form"},
    {18, "Quit the application now?"},
    {19, "Cu&t"},
    {20, "&Copy"},
    {21, "&Paste"},
    {22, "&Delete"},
    {23, "Select &all"},
    {24, "&Cascade"},
    {25, "&Tile"},
    {26, "C&lose"},
    {27, "&Arrange icons"},
    {28, "Close window"},
    {29, "Next window"},
    {30, "Previous window"},
    {31, "Connection information"},
    {32, "&Export..."},
    {33, "Print pre&view..."},
    {34,
     "More rows wait on the server. Export only the rows loaded so far, or fetch all rows first?"},
    {35, "&Loaded rows"},
    {36, "&Fetch all rows"},
    {37, "CSV (comma-separated, decimal point)"},
    {38, "Text (tab-separated)"},
    {39, "HTML table"},
    {40, "Log in &again..."},
    {41, "CSV (semicolon-separated, decimal comma)"},
};

} // namespace

// Same signature and visibility as the German GetStr, so either table answers the same call.
extern "C" __attribute__((visibility("default"))) bool GetStr(int id, unsigned char *buffer,
                                                              int capacity)
{
    // The count comes from sizeof, so the table can grow without touching this call; an id absent
    // from the table is left to CopyText.
    return EKLocale::CopyText(Texts, static_cast<int>(sizeof Texts / sizeof Texts[0]), id, buffer,
                              capacity);
}
