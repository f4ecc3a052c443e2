// The toolkit pieces the form editors are built from: the date and time
// picker, the masked edit, the numeric edit.
#include "EKQtDatePicker.h"
#include "EKQtFieldFault.h"
#include "EKQtMaskEdit.h"
#include "EKQtNumEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCalendarWidget>
#include <QToolButton>
#include <QLocale>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Creates the one QApplication every test in this file shares on the first call, and returns the
// same object on later calls; argc and argv are static because QApplication needs them to stay
// valid for its whole lifetime.
QApplication &App()
{
    static int argc = 1;
    static char name[] = "EKQtEditorsTest";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's input devices of the key clicks go
    // before a static application would, and its destructor then crashes.
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

class QtEditorsTest : public ::testing::Test
{
protected:
    // Calling App() before each test makes sure the application exists before any widget is built,
    // which Qt widgets require.
    void SetUp() override { App(); }

    // Shows the widget in an active window so that it can take the focus.
    static void ShowActive(QWidget &w)
    {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
};

TEST_F(QtEditorsTest, DayCountsMatchTheCalendar)
{
    // Day counts carry the date in the whole part, with day 0 at 30 Dec 1899, and the time as a
    // fraction of a day; for example, 6:00 is 6 of 24 hours, so 0.25. EncodeDate must give the
    // same count as QDateToDayCount, and year 1 must round-trip.
    EXPECT_EQ(DayCountToQDate(0), QDate(1899, 12, 30));
    EXPECT_EQ(QDateToDayCount(QDate(2012, 3, 1)), EncodeDate(2012, 3, 1));
    EXPECT_EQ(DayCountToQDate(EncodeDate(1, 1, 1)), QDate(1, 1, 1));
    EXPECT_EQ(DayCountToQTime(EncodeTime(13, 45, 7)), QTime(13, 45, 7));
    EXPECT_DOUBLE_EQ(QTimeToDayCount(QTime(6, 0)), 0.25);
}

TEST_F(QtEditorsTest, PickerKeepsItsCheckStateAndValue)
{
    // A new picker starts unchecked, yet DateTime still reports today's day count.
    TEKDatePicker picker;
    EXPECT_FALSE(picker.Checked());
    EXPECT_EQ(picker.DateTime(), QDateToDayCount(QDate::currentDate()));
    int changes = 0;
    QObject::connect(&picker, &TEKDatePicker::Changed, [&] { ++changes; });

    // The program sets a value: shown, still unchecked (no value).
    picker.SetShowCheckBox(true);
    // A value set by the program is shown as dd.mm.yyyy and fires Changed once, but it leaves the
    // check box unchecked.
    picker.SetDateTime(EncodeDate(2012, 5, 17));
    EXPECT_FALSE(picker.Checked());
    EXPECT_EQ(picker.Text(), "17.05.2012");
    EXPECT_EQ(changes, 1);

    // The user picks a value: now it has one.
    ShowActive(picker);
    picker.Editor()->setFocus();
    // Part 0 is the check box, so part 1 is the day; typing "18" over 17 turns the value into the
    // 18th and checks the box.
    picker.SetCurrentPart(1);
    QTest::keyClicks(picker.Editor(), "18");
    EXPECT_TRUE(picker.Checked());
    EXPECT_TRUE(picker.CheckBox()->isChecked());
    EXPECT_EQ(picker.DateTime(), EncodeDate(2012, 5, 18));

    // Unchecking keeps the date shown.
    picker.SetChecked(false);
    EXPECT_FALSE(picker.CheckBox()->isChecked());
    EXPECT_EQ(picker.Text(), "18.05.2012");
    // The typing and the unchecking together raise the count of Changed signals from 1 to 3.
    EXPECT_EQ(changes, 3);
}

TEST_F(QtEditorsTest, TimePickerCarriesTheFractionOfTheDay)
{
    TEKDatePicker picker;
    // Switching to Time changes the display format to HH:mm while the value stays a day count;
    // 18:30 is 18.5/24 of a day.
    picker.SetKind(TEKPickerKind::Time);
    EXPECT_EQ(picker.DisplayFormat(), "HH:mm");
    picker.SetDateTime(EncodeTime(18, 30, 0));
    EXPECT_EQ(picker.Editor()->text(), "18:30");
    EXPECT_DOUBLE_EQ(picker.DateTime(), EncodeTime(18, 30, 0));
    EXPECT_EQ(picker.Hour(), 18);
    EXPECT_EQ(picker.Minute(), 30);
}

TEST_F(QtEditorsTest, RightAndLeftWalkThePartsFromTheCheckBox)
{
    // With the check box shown, a time picker has 3 parts: the check box and the two parts of
    // HH:mm. Right moves the focus from the check box into the editor and stops at the last part.
    // Left twice returns to the check box, where Space checks it.
    TEKDatePicker picker;
    picker.SetKind(TEKPickerKind::Time);
    picker.SetShowCheckBox(true);
    picker.resize(90, 24);
    ShowActive(picker);
    picker.CheckBox()->setFocus();
    ASSERT_EQ(picker.CurrentPart(), 0);
    ASSERT_EQ(picker.PartCount(), 3);
    QTest::keyClick(picker.CheckBox(), Qt::Key_Right);
    EXPECT_EQ(picker.CurrentPart(), 1);
    EXPECT_TRUE(picker.Editor()->hasFocus());
    QTest::keyClick(picker.Editor(), Qt::Key_Right);
    EXPECT_EQ(picker.CurrentPart(), 2);
    QTest::keyClick(picker.Editor(), Qt::Key_Right); // the last part stays
    EXPECT_EQ(picker.CurrentPart(), 2);
    QTest::keyClick(picker.Editor(), Qt::Key_Left);
    QTest::keyClick(picker.Editor(), Qt::Key_Left);
    EXPECT_EQ(picker.CurrentPart(), 0);
    EXPECT_TRUE(picker.CheckBox()->hasFocus());
    QTest::keyClick(picker.CheckBox(), Qt::Key_Space);
    EXPECT_TRUE(picker.Checked());
}

TEST_F(QtEditorsTest, TheCheckBoxAndEveryPartAreLeftByTabAndShiftTab)
{
    // Tab and Shift+Tab go from field to field, as in the other editors; the
    // parts are walked with Left and Right.
    QWidget window;
    auto *before = new QLineEdit(&window);
    auto *picker = new TEKDatePicker(&window);
    auto *after = new QLineEdit(&window);
    picker->SetShowCheckBox(true);
    picker->move(0, 30);
    picker->resize(120, 24);
    after->move(0, 60);
    ShowActive(window);
    // Tab from every part after the check box must leave the picker for the next field, not step
    // to the next part.
    for (int part = 1; part < picker->PartCount(); ++part) {
        picker->Editor()->setFocus();
        picker->SetCurrentPart(part);
        ASSERT_TRUE(picker->Editor()->hasFocus());
        QTest::keyClick(picker->Editor(), Qt::Key_Tab);
        EXPECT_TRUE(after->hasFocus()) << "part " << part;
    }
    picker->Editor()->setFocus();
    picker->SetCurrentPart(picker->PartCount() - 1);
    // Shift+Tab from the last part goes straight to the field before the picker, passing over the
    // check box.
    QTest::keyClick(picker->Editor(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus()) << "the check box is a part, not a stop of its own";
    QTest::keyClick(before, Qt::Key_Tab);
    EXPECT_TRUE(picker->Editor()->hasFocus());
    // Selecting part 0 moves the focus onto the check box, and from there Tab and Shift+Tab also
    // leave the picker.
    picker->SetCurrentPart(0);
    ASSERT_TRUE(picker->CheckBox()->hasFocus());
    QTest::keyClick(picker->CheckBox(), Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    picker->CheckBox()->setFocus();
    QTest::keyClick(picker->CheckBox(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(before->hasFocus());
}

TEST_F(QtEditorsTest, AWholeDateTypedAfterTabShiftTabOrAClickFillsTheWholeDate)
{
    // Once the day part took "31" and dropped the rest (Tab), the year part
    // overflowed into 3102 (Shift+Tab), and a click into the day part gave
    // 28.02.2021.
    QWidget window;
    auto *before = new QLineEdit(&window);
    auto *picker = new TEKDatePicker(&window);
    auto *after = new QLineEdit(&window);
    picker->SetShowCheckBox(true);
    picker->move(0, 30);
    picker->resize(120, 24);
    after->move(0, 60);
    ShowActive(window);
    // Each way into the picker first resets the value to 31.05.1980. Way 0 enters by Tab from
    // before, way 1 by Shift+Tab from after, way 2 by a click in the day part, and way 3 by a
    // click in the month part.
    const auto reach = [&](int way) {
        picker->SetDateTime(EncodeDate(1980, 5, 31));
        if (way == 0) {
            before->setFocus();
            QTest::keyClick(before, Qt::Key_Tab);
        } else if (way == 1) {
            after->setFocus();
            QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
        } else {
            after->setFocus();
            // Into the day part, or into the month part.
            const QLineEdit *editor = picker->Editor();
            // 5 pixels lands in the day digits; 4 plus the width of "31.0" lands inside the month,
            // so the check below expects part 1 for way 2 and part 2 for way 3.
            const int x = way == 2 ? 5 : 4 + editor->fontMetrics().horizontalAdvance("31.0");
            QTest::mouseClick(picker->Editor(), Qt::LeftButton, {},
                              QPoint(x, editor->height() / 2));
            EXPECT_EQ(picker->CurrentPart(), way - 1);
        }
        ASSERT_TRUE(picker->Editor()->hasFocus()) << way;
    };
    // Each form is typed after each of the four ways: with dots, as eight bare digits, and as 31
    // February, which has no such day.
    for (const char *typed : {"31.12.2021", "31122021", "31.02.2021"}) {
        for (int way = 0; way < 4; ++way) {
            reach(way);
            QTest::keyClicks(picker->Editor(), typed);
            QTest::keyClick(picker->Editor(), Qt::Key_Tab);
            ASSERT_TRUE(after->hasFocus());
            // The eight-character input is the digits-only form, so the expected text is the same
            // date with its dots.
            const QString whole = QString(typed).size() == 8 ? "31.12.2021" : QString(typed);
            EXPECT_EQ(picker->Text(), whole) << typed << " way " << way;
            EXPECT_TRUE(picker->Checked());
            // Only 31.02.2021 is invalid. It stays shown as typed and checked, gets the field
            // fault mark and the quoted message, and its DateTime is not compared.
            const bool valid = whole != "31.02.2021";
            EXPECT_EQ(HasFieldFault(*picker), !valid) << typed << " way " << way;
            if (valid)
                EXPECT_EQ(picker->DateTime(), EncodeDate(2021, 12, 31)) << typed;
            else
                EXPECT_EQ(picker->Fault(), "\"31.02.2021\" is not a valid date (dd.mm.yyyy)");
        }
    }
    // Put right, the mark goes.
    reach(0);
    // Typing a valid day into the day part must leave the picker without the fault mark.
    QTest::keyClicks(picker->Editor(), "28");
    EXPECT_FALSE(HasFieldFault(*picker));
}

TEST_F(QtEditorsTest, TheCalendarPicksADate)
{
    TEKDatePicker picker;
    picker.SetShowCheckBox(true);
    picker.SetDateTime(EncodeDate(2021, 3, 10));
    picker.resize(120, 24);
    ShowActive(picker);
    picker.Editor()->setFocus();
    // Alt+Down opens the calendar as a child of the picker, with the current value selected.
    QTest::keyClick(picker.Editor(), Qt::Key_Down, Qt::AltModifier);
    auto *calendar = picker.findChild<QCalendarWidget *>();
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->selectedDate(), QDate(2021, 3, 10));
    // Emitting activated acts as the user's pick: it must set the text, the value and the check.
    emit calendar->activated(QDate(2021, 3, 17));
    EXPECT_EQ(picker.Text(), "17.03.2021");
    EXPECT_EQ(picker.DateTime(), EncodeDate(2021, 3, 17));
    EXPECT_TRUE(picker.Checked());
    EXPECT_NE(picker.findChild<QToolButton *>(), nullptr);
}

TEST_F(QtEditorsTest, MasksOfTheFormsBecomeQtMasks)
{
    struct Case
    {
        const char *Mask;
        const char *Qt;
    } cases[] = {
        {"!00\\:00;1; ", "99:99; "},
        {"!00\\:00\\:00;1; ", "99:99:99; "},
        {"00/00/0000;1;_", "99/99/9999;_"},
        {"LL-999;0;*", "AA-000;*"},
        {"a\\9b", "n\\9\\b; "},
        {"", ""},
    };
    // The table shows the mapping. '0' and '9' swap, 'L' becomes 'A', 'a' becomes 'n' and a
    // leading '!' is dropped. A literal that Qt would read as a mask character ('b') gets a
    // backslash. The middle field goes, and the last field becomes Qt's blank character, a space
    // when none is given. An empty mask stays empty.
    for (const Case &c : cases)
        EXPECT_EQ(TEKMaskEdit::ToQtMask(c.Mask), QString(c.Qt)) << c.Mask;
}

TEST_F(QtEditorsTest, MaskedTimeKeepsLiteralsAndBlanks)
{
    TEKMaskEdit edit;
    edit.SetEditMask("!00\\:00;1; ");
    edit.SetText("00:00");
    EXPECT_EQ(edit.Text(), "00:00");
    ShowActive(edit);
    edit.setFocus();
    edit.selectAll();
    // With everything selected, "123" fills the hour and the first minute digit, stepping over the
    // ':' literal, and the unfilled place shows the blank.
    QTest::keyClicks(&edit, "123");
    EXPECT_EQ(edit.Text(), "12:3 ");
    // '4' fills the last place; the result shows that neither the letter nor the extra '5' left a
    // trace.
    QTest::keyClicks(&edit, "4x5");
    EXPECT_EQ(edit.Text(), "12:34");

    TEKMaskEdit seconds;
    seconds.SetEditMask("!00\\:00\\:00;1; ");
    seconds.SetText("00:00:00");
    EXPECT_EQ(seconds.Text(), "00:00:00");
    seconds.SetText("");
    // Empty text shows the literals with blanks in every digit place.
    EXPECT_EQ(seconds.Text(), "  :  :  ");
}

TEST_F(QtEditorsTest, NumericEditTypesThePointWhateverTheLocale)
{
    const QLocale saved;
    // The German locale writes a comma for the decimal point; EXPECT rather than ASSERT lets the
    // default locale still be restored at the end when a check fails.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TEKNumEdit edit;
    ShowActive(edit);
    edit.setFocus();
    QTest::keyClicks(&edit, "12");
    // The keypad comma must still type '.', and Value parses the text as 12.5.
    QTest::keyClick(&edit, Qt::Key_Comma, Qt::KeypadModifier);
    QTest::keyClicks(&edit, "5");
    EXPECT_EQ(edit.text(), "12.5");
    EXPECT_DOUBLE_EQ(edit.Value(), 12.5);

    QLocale::setDefault(saved);
}

TEST_F(QtEditorsTest, NumericEditKeepsWhatWasTypedAndMarksItWhenLeft)
{
    // Once a third decimal and letters were dropped as they were typed, so
    // that "7.259" became 7.25 without a word.
    QWidget window;
    auto *edit = new TEKNumEdit(&window);
    auto *next = new QLineEdit(&window);
    next->move(0, 30);
    ShowActive(window);
    struct Case
    {
        const char *Keys;
        const char *Fault;
    } cases[] = {
        {"7.259", "\"7.259\" has more than 2 decimals"},
        {"-3.1.4a", "\"-3.1.4a\" is not a number"},
        {"abc", "\"abc\" is not a number"},
        {"-12.5", ""},
        {"", ""},
    };
    // Each input is typed and must be kept exactly as typed; only leaving the field by Tab sets
    // the mark and a message quoting the text. The number and the empty input get neither, since
    // *c.Fault is nonzero only for a nonempty message.
    for (const Case &c : cases) {
        edit->clear();
        edit->setFocus();
        QTest::keyClicks(edit, c.Keys);
        EXPECT_EQ(edit->text(), c.Keys);
        QTest::keyClick(edit, Qt::Key_Tab);
        ASSERT_TRUE(next->hasFocus());
        EXPECT_EQ(HasFieldFault(*edit), *c.Fault != 0) << c.Keys;
        EXPECT_EQ(edit->Fault(), c.Fault) << c.Keys;
        EXPECT_EQ(edit->text(), c.Keys) << "the text stays as typed";
    }
}

TEST_F(QtEditorsTest, NumericEditLimitsAndShowsItsValue)
{
    TEKNumEdit edit;
    // The defaults are a maximum of 10 characters and 2 decimals, so SetValue shows 3.14159 as
    // "3.14" and 0 as "0.00".
    EXPECT_EQ(edit.MaxLength(), 10);
    EXPECT_EQ(edit.Decimals(), 2);
    edit.SetValue(3.14159);
    EXPECT_EQ(edit.text(), "3.14");
    edit.SetValue(0);
    EXPECT_EQ(edit.text(), "0.00");
    EXPECT_DOUBLE_EQ(edit.Value(), 0);
    ShowActive(edit);
    edit.setFocus();
    edit.clear();
    // Of the 12 digits typed, only the first 10 are kept.
    QTest::keyClicks(&edit, "123456789012");
    EXPECT_EQ(edit.text(), "1234567890");
    // A lone minus sign is not yet a number, so Value gives 0.
    edit.setText("-");
    EXPECT_DOUBLE_EQ(edit.Value(), 0); // unfinished
}

} // namespace
