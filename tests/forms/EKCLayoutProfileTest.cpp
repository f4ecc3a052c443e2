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
    TEKFormBounds bounds{-1, -1, -1, -1};
    EXPECT_EQ(ParseBounds(c.Text, bounds), c.Valid) << c.Text;
    const TEKFormBounds expected = c.Valid ? c.Bounds : TEKFormBounds{-1, -1, -1, -1};
    EXPECT_EQ(FormatBounds(bounds), FormatBounds(expected)) << c.Text;
}

INSTANTIATE_TEST_SUITE_P(Cases, FormLogicBoundsTest,
                         ::testing::Values(TBoundsCase{"10 20 300 400", true, {10, 20, 300, 400}},
                                           TBoundsCase{"-5 0 1 2", true, {-5, 0, 1, 2}},
                                           TBoundsCase{"10 20 300", false, {}},
                                           TBoundsCase{"10 20 x 400", false, {}},
                                           TBoundsCase{"10 20 300 400 5", false, {}},
                                           TBoundsCase{"10  20 300 400", false, {}},
                                           TBoundsCase{"", false, {}},
                                           TBoundsCase{"10 20 300 99999999999", false, {}}));

TEST_F(FormLogicTest, BoundsNameAndText)
{
    EXPECT_EQ(BoundsProfileName(12, 3), "formcoor 12:3");
    EXPECT_EQ(FormatBounds({1, -2, 300, 40}), "1 -2 300 40");
}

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
    const std::vector<TEKSavedGridColumn> columns =
        ParseGridColumns("x:10;;3;4:y;5:-2;6:1:2;8:40;");
    ASSERT_EQ(columns.size(), 1u);
    EXPECT_EQ(columns[0].FieldId, 8);
    EXPECT_TRUE(ParseGridColumns("").empty());
    EXPECT_EQ(FormatGridColumns({}), "");
}

} // namespace
