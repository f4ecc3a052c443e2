#include "EKCEdits.h"

#include "EKCodecs.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

QApplication &App()
{
    static int argc = 1;
    static char name[] = "EKCEditsTest";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's input devices of the key clicks go
    // before a static application would, and its destructor then crashes.
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

class EditsTest : public ::testing::Test
{
protected:
    void SetUp() override { App(); }
};

TEST_F(EditsTest, SelectedCodeFollowsTheEntries)
{
    TEKCCodeListCombo combo;
    EXPECT_EQ(combo.maxVisibleItems(), 30);
    EXPECT_FALSE(combo.isEditable());
    combo.AddEntry("", -1); // the empty entry of an optional list
    combo.AddEntry("Prague", 5);
    combo.AddEntry("Brno", 7);
    combo.AddEntry("Prague again", 5);
    ASSERT_EQ(combo.Codes().Count(), 4);

    combo.setCurrentIndex(-1);
    EXPECT_EQ(combo.SelectedCode(), 0); // nothing selected
    combo.setCurrentIndex(0);
    EXPECT_EQ(combo.SelectedCode(), -1);
    combo.SetSelectedCode(5);
    EXPECT_EQ(combo.currentIndex(), 1); // the first of two
    combo.setCurrentIndex(3);
    EXPECT_EQ(combo.SelectedCode(), 5);
    combo.SetSelectedCode(7);
    EXPECT_EQ(combo.currentIndex(), 2);
    combo.SetSelectedCode(99);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.SelectedCode(), 0);
}

TEST_F(EditsTest, SelectedValuesReadAndWritten)
{
    struct Case
    {
        const char *Write;
        const char *Read;
    } cases[] = {
        {"3,7,12", "3,7,12"}, {"3,7,", "3,7"}, {"3,,7", "3"},  {"", ""},
        {"12", "12"},         {"99", ""},      {"7,3", "3,7"}, {"7,99,12", "7,12"},
    };
    TEKCCheckListBox list;
    list.AddEntry("three", 3);
    list.AddEntry("seven", 7);
    list.AddEntry("twelve", 12);
    EXPECT_EQ(list.SelectedValues(), "");
    for (const Case &c : cases) {
        list.SetSelectedValues("3,7,12"); // everything is unchecked first
        list.SetSelectedValues(c.Write);
        EXPECT_EQ(list.SelectedValues(), c.Read) << c.Write;
    }
}

TEST_F(EditsTest, GreyedItemsDoNotCountAndBadPiecesThrow)
{
    TEKCCheckListBox list;
    list.AddEntry("three", 3);
    list.AddEntry("seven", 7);
    list.AddEntry("seven too", 7);
    list.item(1)->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(list.SelectedValues(), "");
    list.SetSelectedValues("7");
    EXPECT_EQ(list.item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(list.item(2)->checkState(), Qt::Unchecked); // only the first of a code
    EXPECT_THROW(list.SetSelectedValues("3,x,7"), EConvertError);
    EXPECT_EQ(list.SelectedValues(), "3"); // what came before the bad piece stays
}

} // namespace
