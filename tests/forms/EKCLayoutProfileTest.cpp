/*
 * Checks the helpers that save a form's layout: reading and writing a window's bounds as text,
 * fitting saved bounds into a visible area, and reading and writing grid column widths, with the
 * profile names each is kept under. The bounds tests run tables through ParseBounds and FitBounds
 * and compare results by their FormatBounds text, so a failure prints readable numbers.
 * FormLogicTest resets the run state before and after each test and installs a fixed text source.
 */
#include "EKCLayoutProfile.h"

#include "EKCFormHooks.h"
#include "EKTestReset.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// These tests run without a QApplication: the layout profile needs no widget.

namespace {

class FormLogicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRunState();
        // A fixed source: id 5 gives "t5".
        SetFormTextSource([](int id) { return "t" + std::to_string(id); });
    }
    void TearDown() override { ResetRunState(); }
};

struct TBoundsCase
{
    const char *Text;
    bool Valid;
    TEKFormBounds Bounds;
};

class FormLogicBoundsTest : public ::testing::TestWithParam<TBoundsCase>
{
};

TEST_P(FormLogicBoundsTest, ParsesFourNumbersOrNothing)
{
    const TBoundsCase &c = GetParam();
    // Starting from all -1 shows that rejected text leaves the output untouched, since invalid
    // cases expect the same -1 values back.
    TEKFormBounds bounds{-1, -1, -1, -1};
    EXPECT_EQ(ParseBounds(c.Text, bounds), c.Valid) << c.Text;
    const TEKFormBounds expected = c.Valid ? c.Bounds : TEKFormBounds{-1, -1, -1, -1};
    // Compared as text, so the maximised flag counts only when set, as FormatBounds writes the
    // fifth field only then.
    EXPECT_EQ(FormatBounds(bounds), FormatBounds(expected)) << c.Text;
}

// Valid text is exactly four integers split by single spaces, with an optional fifth field of 0 or
// 1. A fifth field of 5, a sixth field, a trailing or doubled space, empty text and a number
// beyond the int range are rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormLogicBoundsTest,
    ::testing::Values(
        TBoundsCase{"10 20 300 400", true, {10, 20, 300, 400}},
        TBoundsCase{"-5 0 1 2", true, {-5, 0, 1, 2}}, TBoundsCase{"10 20 300", false, {}},
        TBoundsCase{"10 20 x 400", false, {}}, TBoundsCase{"10 20 300 400 5", false, {}},
        TBoundsCase{"10 20 300 400 1", true, {10, 20, 300, 400, true}},
        TBoundsCase{"10 20 300 400 0", true, {10, 20, 300, 400}},
        TBoundsCase{"10 20 300 400 ", false, {}}, TBoundsCase{"10 20 300 400 1 1", false, {}},
        TBoundsCase{"10 20 300 x 1", false, {}}, TBoundsCase{"10  20 300 400", false, {}},
        TBoundsCase{"", false, {}}, TBoundsCase{"10 20 300 99999999999", false, {}}));

TEST_F(FormLogicTest, BoundsNameAndText)
{
    EXPECT_EQ(BoundsProfileName(12, 3), "formcoor 12:3");
    EXPECT_EQ(FormatBounds({1, -2, 300, 40}), "1 -2 300 40");
    // Only a maximised window's value has the fifth field.
    EXPECT_EQ(FormatBounds({1, -2, 300, 40, true}), "1 -2 300 40 1");
}

struct TFitCase
{
    const char *Name;
    TEKFormBounds Saved;
    TEKFormBounds Area;
    TEKFrameMargins Margins;
    TEKFormBounds Expected;
};

class FitBoundsTest : public ::testing::TestWithParam<TFitCase>
{
};

TEST_P(FitBoundsTest, TheFrameEndsInsideTheAreaAndTheClientKeepsWhatFits)
{
    const TFitCase &c = GetParam();
    // 1024 by 720 is the size a window gets when its saved width or height is not positive. Both
    // the zero size and the negative size cases get it.
    const TEKFormBounds placed = FitBounds(c.Saved, c.Area, c.Margins, 1024, 720);
    EXPECT_EQ(FormatBounds(placed), FormatBounds(c.Expected)) << c.Name;
}

constexpr int kMaxInt = 2147483647;
constexpr int kMinInt = -kMaxInt - 1;
// A 1280x1024 screen with a panel of 24 pixels at the bottom, under a window
// manager whose frames have a title bar of 22 pixels and borders of 1.
constexpr TEKFormBounds kScreen{0, 0, 1280, 1000};
// The top margin 23 is the 22 pixel title bar plus a border, so a client filling the area is 1278
// by 976 (1280 less 2, 1000 less 24).
constexpr TEKFrameMargins kFrame{1, 23, 1, 1};

// Each position is the frame's corner and each size is the client's, so the frame's right edge is
// x plus width plus 2: at the bottom right, 878 + 400 + 2 = 1280 and 676 + 300 + 24 = 1000. A
// client that is too large shrinks to what fits, and a position moves only as far as needed. With
// no area, the saved position is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitBoundsTest,
    ::testing::Values(
        TFitCase{"fits", {100, 50, 800, 600}, kScreen, kFrame, {100, 50, 800, 600}},
        TFitCase{"fits exactly", {0, 0, 1278, 976}, kScreen, kFrame, {0, 0, 1278, 976}},
        TFitCase{"huge position, negative size",
                 {99999, 99999, -5, -5},
                 kScreen,
                 kFrame,
                 {254, 256, 1024, 720}},
        TFitCase{"negative position", {-500, -300, 400, 300}, kScreen, kFrame, {0, 0, 400, 300}},
        TFitCase{"partly off at the bottom right",
                 {1000, 900, 400, 300},
                 kScreen,
                 kFrame,
                 {878, 676, 400, 300}},
        TFitCase{"larger than the screen", {0, 0, 3000, 2000}, kScreen, kFrame, {0, 0, 1278, 976}},
        TFitCase{"the extremes of the numbers",
                 {kMinInt, kMaxInt, kMaxInt, kMaxInt},
                 kScreen,
                 kFrame,
                 {0, 0, 1278, 976}},
        TFitCase{"zero size", {10, 10, 0, 0}, kScreen, kFrame, {10, 10, 1024, 720}},
        // A 1024x768 screen with a panel of 24 at the top: the window saved
        // on a larger screen keeps its bottom edge (the status bar) in sight.
        TFitCase{"smaller screen with a panel",
                 {0, 0, 1270, 980},
                 {0, 24, 1024, 744},
                 kFrame,
                 {0, 24, 1022, 720}},
        TFitCase{"maximised is kept",
                 {5000, 5000, 800, 600, true},
                 kScreen,
                 kFrame,
                 {478, 376, 800, 600, true}},
        TFitCase{"a second screen to the left",
                 {-1500, 10, 800, 600},
                 {-1280, 0, 1280, 1024},
                 kFrame,
                 {-1280, 10, 800, 600}},
        // A form window inside the module window: its frame is its bounds.
        TFitCase{"form window", {700, 450, 300, 200}, {0, 0, 800, 500}, {}, {500, 300, 300, 200}},
        TFitCase{"margins wider than the area",
                 {5, 5, 50, 50},
                 {0, 0, 10, 10},
                 {8, 8, 8, 8},
                 {0, 0, 1, 1}},
        TFitCase{"no area", {-5, 99999, -1, 300}, {0, 0, 0, 0}, kFrame, {-5, 99999, 1024, 300}}));

// A width of 0 is read as 30, entries keep their order, and writing joins field:width pairs with
// semicolons.
TEST(GridColumns, EntriesInOrderWithZeroWidthsAtThirty)
{
    const std::vector<TEKSavedGridColumn> columns = ParseGridColumns("12:80;5:0;7:120");
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].FieldId, 12);
    EXPECT_EQ(columns[0].Width, 80);
    EXPECT_EQ(columns[1].FieldId, 5);
    EXPECT_EQ(columns[1].Width, 30);
    EXPECT_EQ(columns[2].Width, 120);
    EXPECT_EQ(FormatGridColumns(columns), "12:80;5:30;7:120");
    EXPECT_EQ(GridColumnsProfileName(40, 2, 1), "40:2:1");
}

TEST(GridColumns, EntriesThatAreNotTwoNumbersAreLeftOut)
{
    // Non-numeric parts, empty entries, a lone number, three parts and the negative width 5:-2 are
    // all dropped, leaving only 8:40. The trailing semicolon is accepted.
    const std::vector<TEKSavedGridColumn> columns =
        ParseGridColumns("x:10;;3;4:y;5:-2;6:1:2;8:40;");
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0].FieldId, 8);
    EXPECT_TRUE(ParseGridColumns("").empty());
    EXPECT_EQ(FormatGridColumns({}), "");
}

} // namespace
