/*
 * Table-driven checks of FieldAccessibleNames: each case gives a caption, a data type and a
 * required flag, and the names expected for the editor, the time part, the check box, the
 * description and the file button. The cases show that captions are trimmed, that a date-time
 * field splits into "date" and "time" names, that date and time types name a check box while a
 * bool does not, and that a blank caption leaves the bare word. GridAccessibleName is checked at
 * the end.
 */
#include "EKCAccessibleNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// FileButton defaults to empty, so only the file cases set it. Name only labels the case through
// the lambda at the end of the instantiation.
struct TNamesCase
{
    const char *Name;
    const char *Caption;
    TEKDataType Type;
    bool Required;
    const char *Editor;
    const char *Time;
    const char *CheckBox;
    const char *Description;
    const char *FileButton = "";
};

class AccessibleNamesTest : public ::testing::TestWithParam<TNamesCase>
{
};

TEST_P(AccessibleNamesTest, EachPartOfAFieldIsToldApart)
{
    const TNamesCase &c = GetParam();
    const TEKCFieldAccessibleNames names = FieldAccessibleNames(c.Caption, c.Type, c.Required);
    EXPECT_EQ(names.Editor, c.Editor);
    EXPECT_EQ(names.Time, c.Time);
    EXPECT_EQ(names.CheckBox, c.CheckBox);
    EXPECT_EQ(names.Description, c.Description);
    EXPECT_EQ(names.FileButton, c.FileButton);
}

// The required "Created" date-time still expects "Created, has a date", so the check-box name is
// given whatever the required flag. The " " date-time caption gives "date" with no leading space,
// so the caption is trimmed before the parts are joined.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccessibleNamesTest,
    ::testing::Values(
        TNamesCase{"Text", "Name", ekdtString, false, "Name", "", "", ""},
        TNamesCase{"RequiredText", "Name", ekdtString, true, "Name", "", "", "required"},
        TNamesCase{"CodeListByCaption", "Country", ekdtCodeList, false, "Country", "", "", ""},
        TNamesCase{"Date", "Issued", ekdtDate, false, "Issued", "", "Issued, has a date", ""},
        TNamesCase{"DateTime", "Created", ekdtDateTime, true, "Created date", "Created time",
                   "Created, has a date", "required"},
        TNamesCase{"Time", "Starts at", ekdtTime, false, "Starts at", "", "Starts at, has a time",
                   ""},
        TNamesCase{"Bool", "Active", ekdtBool, false, "Active", "", "", ""},
        TNamesCase{"File", "Attachment", ekdtFile, false, "Attachment", "", "", "",
                   "Attachment, choose a file"},
        TNamesCase{"NoCaptionFile", "", ekdtFile, false, "", "", "", "", "choose a file"},
        TNamesCase{"SpacesTrimmed", "  Price ", ekdtNumeric, false, "Price", "", "", ""},
        TNamesCase{"NoCaptionDateTime", " ", ekdtDateTime, false, "date", "time", "has a date", ""},
        TNamesCase{"NoCaptionTime", "", ekdtTime, false, "", "", "has a time", ""},
        TNamesCase{"Utf8Kept", "Země původu", ekdtCodeList, false, "Země původu", "", "", ""}),
    [](const ::testing::TestParamInfo<TNamesCase> &info) { return std::string(info.param.Name); });

// The trimmed title, or "list" when the title is empty or all spaces.
TEST(GridAccessibleNameTest, TheFormsTitleOrAPlainWord)
{
    EXPECT_EQ(GridAccessibleName("Items"), "Items");
    EXPECT_EQ(GridAccessibleName(" Items "), "Items");
    EXPECT_EQ(GridAccessibleName(""), "list");
    EXPECT_EQ(GridAccessibleName("   "), "list");
}

} // namespace
