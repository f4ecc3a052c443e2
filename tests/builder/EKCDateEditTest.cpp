#include "EKCDateEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

QApplication &App()
{
    static int argc = 1;
    static char name[] = "EKCDateEditTest";
    static char *argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's input devices of the key clicks go
    // before a static application would, and its destructor then crashes.
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// A time picker as a time field gets it: kind time, "HH:mm", value 00:00,
// unchecked; the check box shown for an optional field.
class DateEditTest : public ::testing::Test
{
protected:
    void SetUp() override { App(); }

    void Open(bool optional)
    {
        Edit = std::make_unique<TEKCDateEdit>();
        Edit->SetKind(TEKPickerKind::Time);
        Edit->SetDisplayFormat(Format);
        Edit->SetDateTime(0);
        Edit->SetShowCheckBox(optional);
        Edit->resize(90, 24);
        Edit->show();
        Edit->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Edit.get()));
        Edit->Editor()->setFocus();
        Edit->SetCurrentPart(optional ? 1 : 0); // the hour
    }

    std::unique_ptr<TEKCDateEdit> Edit;
    QString Format = "HH:mm";
};

TEST_F(DateEditTest, StartsWithNothingRemembered)
{
    TEKCDateEdit edit;
    EXPECT_FALSE(edit.SpinKey);
    EXPECT_EQ(edit.LastHour, 0);
    EXPECT_EQ(edit.LastMinute, 0);
}

TEST_F(DateEditTest, EnterRemembersHourAndMinute)
{
    Open(true);
    QWidget other;
    other.show();
    Edit->SetDateTime(EncodeTime(9, 41, 0));
    EXPECT_EQ(Edit->LastHour, 9); // the change remembered it
    Edit->LastHour = Edit->LastMinute = -1;
    Edit->activateWindow();
    Edit->Editor()->clearFocus();
    Edit->Editor()->setFocus();
    EXPECT_EQ(Edit->LastHour, 9);
    EXPECT_EQ(Edit->LastMinute, 41);
}

TEST_F(DateEditTest, OptionalPickerMovesOnAfterTheHourWasTyped)
{
    Format = "H:mm"; // as a shown form window sets it
    Open(true);
    ASSERT_EQ(Edit->CurrentPart(), 1);
    QTest::keyClicks(Edit->Editor(), "1");
    EXPECT_EQ(Edit->Hour(), 1);
    EXPECT_EQ(Edit->CurrentPart(), 2); // the minute
    EXPECT_TRUE(Edit->Checked());
    QTest::keyClicks(Edit->Editor(), "05");
    EXPECT_EQ(Edit->Minute(), 5);
    EXPECT_EQ(Edit->CurrentPart(), 2); // nothing after the minute
    EXPECT_EQ(Edit->LastHour, 1);
    EXPECT_EQ(Edit->LastMinute, 5);
}

TEST_F(DateEditTest, SpinningMovesOnOnceAndClearsTheSpinKey)
{
    Open(true);
    QTest::keyClick(Edit->Editor(), Qt::Key_Up);
    EXPECT_EQ(Edit->Hour(), 1);
    EXPECT_FALSE(Edit->SpinKey);
    EXPECT_EQ(Edit->CurrentPart(), 2);
    QTest::keyClick(Edit->Editor(), Qt::Key_Up); // the minute: one move, and a second
    EXPECT_EQ(Edit->Minute(), 1);
    EXPECT_EQ(Edit->CurrentPart(), 2);
}

TEST_F(DateEditTest, TwoHourDigitsAreOneHourWhileTheFormatAsksForThem)
{
    Open(true);
    QTest::keyClicks(Edit->Editor(), "15");
    EXPECT_EQ(Edit->Hour(), 15);
    EXPECT_EQ(Edit->CurrentPart(), 2);
    QTest::keyClicks(Edit->Editor(), "42");
    EXPECT_EQ(Edit->Minute(), 42);
    EXPECT_EQ(Edit->Editor()->text(), "15:42");
}

TEST_F(DateEditTest, AValueSetByTheProgramLeavesTheFocusWhereItIs)
{
    // A form's data arrives before its window is shown.
    QWidget form;
    auto *first = new QLineEdit(&form);
    auto *picker = new TEKCDateEdit(&form);
    picker->SetKind(TEKPickerKind::Time);
    picker->SetShowCheckBox(true);
    picker->move(0, 30);
    picker->SetChecked(true);
    picker->SetDateTime(EncodeTime(8, 30, 0));
    EXPECT_EQ(picker->LastHour, 8);
    EXPECT_EQ(picker->LastMinute, 30);

    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_FALSE(picker->Editor()->hasFocus());
    EXPECT_FALSE(picker->CheckBox()->hasFocus());
    EXPECT_TRUE(first->hasFocus());
}

TEST_F(DateEditTest, RequiredPickerNeverMovesByItself)
{
    Format = "H:mm";
    Open(false);
    ASSERT_EQ(Edit->CurrentPart(), 0);
    QTest::keyClick(Edit->Editor(), Qt::Key_Up);
    EXPECT_EQ(Edit->Hour(), 1);
    EXPECT_EQ(Edit->CurrentPart(), 0);
    EXPECT_TRUE(Edit->SpinKey); // nothing uses it up
    EXPECT_EQ(Edit->LastHour, 0);
}

// The picker shows its whole text: with the caret behind the last digit, the
// line edit has not scrolled the first one out of sight.
bool ShowsWhole(TEKDatePicker &picker, const QString &text)
{
    QLineEdit &edit = *picker.Editor();
    edit.setText(text);
    edit.setCursorPosition(static_cast<int>(text.size()));
    // The line edit scrolls its text while it paints.
    (void)picker.grab();
    // Scrolled, the position at the left edge is past the first character.
    const QRect inside = edit.contentsRect();
    return edit.cursorPositionAt(QPoint(inside.left() + 2, inside.center().y())) == 0;
}

struct TFitCase
{
    const char *Name;
    TEKPickerKind Kind;
    const char *Format;
    bool CheckBox;
    int PixelSize;
    const char *Widest;
};

class PickerFitTest : public ::testing::TestWithParam<TFitCase>
{
protected:
    void SetUp() override { App(); }
};

TEST_P(PickerFitTest, TheWidthItAsksForShowsTheWidestTextWhole)
{
    const TFitCase &c = GetParam();
    TEKCDateEdit picker;
    QFont font = picker.font();
    font.setPixelSize(c.PixelSize);
    picker.setFont(font);
    picker.SetKind(c.Kind);
    picker.SetDisplayFormat(c.Format);
    picker.SetShowCheckBox(c.CheckBox);
    const int width = picker.minimumSizeHint().width();
    picker.resize(width, picker.minimumSizeHint().height());
    picker.show();
    EXPECT_TRUE(ShowsWhole(picker, c.Widest)) << width;
    // Narrower by a digit, the same text no longer fits: the width is no
    // more than the text needs.
    picker.resize(width - QFontMetrics(font).horizontalAdvance(QChar(u'0')),
                  picker.minimumSizeHint().height());
    EXPECT_FALSE(ShowsWhole(picker, c.Widest));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PickerFitTest,
    ::testing::Values(
        TFitCase{"Date", TEKPickerKind::Date, "dd.MM.yyyy", false, 11, "28.08.2888"},
        TFitCase{"DateWithBox", TEKPickerKind::Date, "dd.MM.yyyy", true, 11, "28.08.2888"},
        TFitCase{"LargeFont", TEKPickerKind::Date, "dd.MM.yyyy", true, 24, "28.08.2888"},
        TFitCase{"Time", TEKPickerKind::Time, "HH:mm", true, 11, "08:48"},
        TFitCase{"HourOfOneLetter", TEKPickerKind::Time, "H:mm", false, 16, "18:58"},
        TFitCase{"Seconds", TEKPickerKind::Time, "HH:mm:ss", true, 11, "08:48:58"}),
    [](const ::testing::TestParamInfo<TFitCase> &info) { return std::string(info.param.Name); });

TEST(WidestTextTest, EveryPartTakesTheWidestDigit)
{
    App();
    QFont font;
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const QString widest = WidestText("dd.MM.yyyy", metrics);
    ASSERT_EQ(widest.size(), 10);
    EXPECT_EQ(widest.at(2), u'.');
    EXPECT_EQ(widest.at(5), u'.');
    for (const QChar digit : QStringLiteral("0123456789"))
        EXPECT_LE(metrics.horizontalAdvance(digit), metrics.horizontalAdvance(widest.at(0)));
    EXPECT_EQ(WidestText("H:mm", metrics).size(), 5);
    EXPECT_EQ(WidestText("HH:mm:ss", metrics).size(), 8);
}

} // namespace
