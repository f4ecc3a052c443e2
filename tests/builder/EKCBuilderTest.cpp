/*
 * Tests of BuildFormControls against a local test server that answers code-list requests. The
 * fixture fills a free-form data group field by field, builds it under module id 77, and finds the
 * widgets by the names "c<id>", "c<id>_d" and "c<id>_t". The tests check which editor each data
 * type and size gets, the shared editor column after the widest caption, the row advance, tab
 * order, focus and scrolling, code-list requests and their failure, and the bevel when the module
 * window is maximised. A derived fixture builds browse forms, sets the grid-column loader and
 * quick-filter builder, and clears them again in TearDown.
 */
#include "EKCBuilder.h"

#include "EKBFormDesc.h"
#include "EKCDBGrid.h"
#include "EKCDateEdit.h"
#include "EKCEdits.h"
#include "EKCForm.h"
#include "EKCLog.h"
#include "EKCWidgetProperties.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKQtBevel.h"
#include "EKQtDatePicker.h"
#include "EKQtMaskEdit.h"
#include "EKQtNumEdit.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "../forms/FormsTestApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Positional fields: a code-list row such as {"Optional", 2, ekdtCodeList, 0, 0, false, false,
// 220, "sizes"} must spell out ReadOnly and EdLength before it can reach CodeId.
struct TField
{
    const char *Caption;
    int FieldId;
    TEKDataType DataType;
    int FieldLen = 0;
    int EdStringLines = 0;
    bool Required = false;
    bool ReadOnly = false;
    int EdLength = 0;
    const char *CodeId = "";
};

class BuilderTest : public ::testing::Test
{
protected:
    // SetUp resets the run state before the settings, so the HTTP client is created for this
    // server. The hooks record message boxes instead of showing them.
    void SetUp() override
    {
        TestApp();
        ASSERT_TRUE(Server.Running());
        ResetRunState();
        SettingValues().Host = Server.Host();
        SettingValues().Port = Server.Port();
        SettingValues().Path = "app";
        ASSERT_TRUE(CreateHttpClient());
        SetGuiHooks(&Hooks);
        // Every code list has the same two entries; "broken" gives no list.
        Server.SetHandler([](const TEKTestRequest &request) {
            // Any request body containing "broken" gets an answer that is not a code list.
            // FailedCodeListStopsTheBuilding relies on this.
            if (request.Body.find("broken") != std::string::npos)
                return TEKTestAnswer::Xml("<re_other/>");
            return TEKTestAnswer::Xml(
                R"(<re_codelistdef><data><i code="3">three</i><i code="7">seven</i></data></re_codelistdef>)");
        });
        // Every test starts from a free form with a data group. Tests that need another form type
        // change FormType before Build.
        Form.FormDesc = std::make_unique<TEKBFormDesc>();
        Form.FormDesc->FormType = ekftFreeForm;
        Form.FormDesc->Container->SetContainerType(ekfctDataGroup);
    }
    void TearDown() override { ResetRunState(); }

    // Rows are appended in call order, and the builder lays them out and chains Tab in that order,
    // not by field id.
    void Add(const TField &f)
    {
        TEKFormDataGrItem *item = Form.FormDesc->Container->DataGroup->Add();
        item->Caption = f.Caption;
        item->FieldId = f.FieldId;
        item->DataType = f.DataType;
        item->FieldLen = f.FieldLen;
        item->EdStringLines = f.EdStringLines;
        item->Required = f.Required;
        item->ReadOnly = f.ReadOnly;
        item->EdLength = f.EdLength;
        item->CodeId = f.CodeId;
    }

    // Module id 77 is what the code-list requests must carry.
    bool Build() { return BuildFormControls(77, Form); }

    template <typename T> T *Control(const char *name) const
    {
        return qobject_cast<T *>(Form.FindControl(name));
    }

    // The labels in the order built.
    QList<QLabel *> Labels() const
    {
        // Only direct children of the field surface, so labels inside composite editors are not
        // counted.
        return Form.FieldSurface()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    }

    // The editor column for these captions.
    int Column(const std::vector<const char *> &captions) const
    {
        const QFontMetrics metrics(Form.FieldSurface()->font());
        int widest = 0;
        for (const char *caption : captions)
            widest = std::max(widest, metrics.horizontalAdvance(QString(caption) + " *"));
        return widest + 25;
    }

    // The application exists before the window member is built.
    struct TAppFirst
    {
        TAppFirst() { TestApp(); }
    } AppFirst;
    TEKRecordingHooks Hooks;
    TEKTestServer Server;
    TEKCForm Form;
};

// Width and Height are the expected editor size; Memo tells whether a QPlainTextEdit is expected
// instead of a QLineEdit.
struct TStringCase
{
    const char *Name;
    int FieldLen;
    int EdStringLines;
    bool Memo;
    int Width;
    int Height; // 0: not checked
};

class BuilderStringTest : public BuilderTest, public ::testing::WithParamInterface<TStringCase>
{
};

// The integer field after the string shows the row advance: 25 after a one-line edit, the memo's
// height plus 5 after a memo. For Lines4, c6 is at 10 + 60 + 5 = 75.
TEST_P(BuilderStringTest, EditOrMemoBySizeAndLines)
{
    const TStringCase &c = GetParam();
    Add({"Name", 5, ekdtString, c.FieldLen, c.EdStringLines});
    Add({"Next", 6, ekdtInteger, 4});
    ASSERT_TRUE(Build());
    QWidget *editor = Form.FindControl("c5");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(qobject_cast<QPlainTextEdit *>(editor) != nullptr, c.Memo);
    EXPECT_EQ(editor->width(), c.Width);
    EXPECT_EQ(editor->y(), 10);
    if (c.Height) {
        EXPECT_EQ(editor->height(), c.Height);
    }
    // A one-line edit's maxLength is the field length itself.
    if (!c.Memo) {
        EXPECT_EQ(qobject_cast<QLineEdit *>(editor)->maxLength(), c.FieldLen);
    }
    // The next row starts after the advance.
    EXPECT_EQ(Form.FindControl("c6")->y(), 10 + (c.Memo ? c.Height + 5 : 25));
}

// A length up to 20 gives width 130, and 21 to 300 gives 200. Above 300 the field becomes a memo
// 400 wide and 150 tall. Any EdStringLines of 4 gives a memo 60 tall, whatever the length:
// Lines4Long with 500 still gets 60, so the line count takes precedence over the length.
INSTANTIATE_TEST_SUITE_P(Cases, BuilderStringTest,
                         ::testing::Values(TStringCase{"Len20", 20, 0, false, 130, 0},
                                           TStringCase{"Len21", 21, 0, false, 200, 0},
                                           TStringCase{"Len300", 300, 0, false, 200, 0},
                                           TStringCase{"Len301", 301, 0, true, 400, 150},
                                           TStringCase{"Lines4", 10, 4, true, 400, 60},
                                           TStringCase{"Lines4Long", 500, 4, true, 400, 60}),
                         [](const auto &info) { return std::string(info.param.Name); });

// Rows start at y 10 and advance by 25. A label sits at x 5, 3 below its editor's top, and a
// required caption gets " *". An integer of length 5 gets width 100.
TEST_F(BuilderTest, EditorsShareOneColumnAfterTheWidestCaption)
{
    Add({"A", 1, ekdtInteger, 5, 0, true});
    Add({"A much longer caption", 2, ekdtInteger, 5});
    ASSERT_TRUE(Build());
    const int x = Column({"A", "A much longer caption"});
    EXPECT_EQ(Form.FindControl("c1")->pos(), QPoint(x, 10));
    EXPECT_EQ(Form.FindControl("c2")->pos(), QPoint(x, 35));
    EXPECT_EQ(Form.FindControl("c1")->width(), 100);
    const QList<QLabel *> labels = Labels();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), "A *");
    EXPECT_EQ(labels[0]->pos(), QPoint(5, 13));
    EXPECT_EQ(labels[1]->text(), "A much longer caption");
    EXPECT_EQ(labels[1]->pos(), QPoint(5, 38));
}

// A free form whose fields do not fit its window scrolls, and every field
// that takes the focus, by Tab or otherwise, is shown whole.
TEST_F(BuilderTest, AFreeFormScrollsToTheFieldThatTakesTheFocus)
{
    // Thirty rows, one a four-line memo, are far taller than the 200-pixel window, so the scroll
    // bar has a range and the last field starts out of view.
    for (int id = 1; id <= 28; ++id)
        Add({"Number", id, ekdtInteger, 5});
    Add({"Memo", 29, ekdtString, 0, 4});
    Add({"Flag", 30, ekdtBool});
    ASSERT_TRUE(Build());
    Form.resize(600, 200);
    Form.show();
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    auto *scroll = qobject_cast<QScrollArea *>(Form.centralWidget());
    ASSERT_NE(scroll, nullptr);
    QWidget *viewport = scroll->viewport();
    auto shownWhole = [viewport](const QWidget *control) {
        const QRect inViewport(control->mapTo(viewport, QPoint(0, 0)), control->size());
        return viewport->rect().contains(inViewport);
    };
    QWidget *last = Form.FindControl("c30");
    ASSERT_NE(last, nullptr);
    EXPECT_FALSE(shownWhole(last));
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);

    Form.FindControl("c1")->setFocus(Qt::OtherFocusReason);
    // At most 40 Tabs, enough for 30 fields. Each focus widget is walked up to its direct child of
    // the field surface, so an inner part of a picker is judged by the whole picker.
    for (int i = 0; i < 40 && QApplication::focusWidget() != last; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        while (focused->parentWidget() != Form.FieldSurface())
            focused = focused->parentWidget();
        EXPECT_TRUE(shownWhole(focused))
            << focused->metaObject()->className() << " " << focused->objectName().toStdString()
            << " at " << focused->y() << " of " << viewport->height() << " scrolled "
            << scroll->verticalScrollBar()->value();
    }
    EXPECT_EQ(QApplication::focusWidget(), last);
    EXPECT_TRUE(shownWhole(last));

    // Back to the top without Tab.
    Form.FindControl("c1")->setFocus(Qt::OtherFocusReason);
    // Focus gained without Tab also scrolls the field into view, which takes the last field out of
    // view again.
    EXPECT_TRUE(shownWhole(Form.FindControl("c1")));
    EXPECT_FALSE(shownWhole(last));
}

// A required date has no check box, is 95 wide, and starts on today's date.
TEST_F(BuilderTest, OnlyOptionalDatesHaveACheckBox)
{
    Add({"Required", 1, ekdtDate, 0, 0, true});
    Add({"Optional", 2, ekdtDate});
    ASSERT_TRUE(Build());
    auto *required = Control<TEKDatePicker>("c1");
    auto *optional = Control<TEKDatePicker>("c2");
    ASSERT_NE(required, nullptr);
    ASSERT_NE(optional, nullptr);
    EXPECT_FALSE(required->ShowCheckBox());
    EXPECT_TRUE(optional->ShowCheckBox());
    EXPECT_EQ(required->width(), 95);
    EXPECT_EQ(DayCountToQDate(required->DateTime()), QDate::currentDate());
}

// An optional code list gets a leading empty entry with code -1, so the two server entries make a
// count of 3. A required list shows only the server's entries.
TEST_F(BuilderTest, OptionalCodeListStartsWithAnEmptyEntry)
{
    Add({"Required", 1, ekdtCodeList, 0, 0, true, false, 0, "colors"});
    Add({"Optional", 2, ekdtCodeList, 0, 0, false, false, 220, "sizes"});
    Add({"Set", 3, ekdtSetCList, 0, 0, false, false, 0, "tags"});
    ASSERT_TRUE(Build());
    auto *required = Control<TEKCCodeListCombo>("c1");
    auto *optional = Control<TEKCCodeListCombo>("c2");
    auto *set = Control<TEKCCheckListBox>("c3");
    ASSERT_NE(required, nullptr);
    ASSERT_NE(optional, nullptr);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(required->count(), 2);
    EXPECT_EQ(required->itemText(0), "three");
    EXPECT_EQ(required->Codes().Items(1)->Code, 7);
    ASSERT_EQ(optional->count(), 3);
    EXPECT_EQ(optional->itemText(0), "");
    EXPECT_EQ(optional->Codes().Items(0)->Code, -1);
    EXPECT_EQ(optional->Codes().Items(1)->Code, 3);
    // Width is 150 by default, or EdLength when it is set (220). A set list gets no empty entry
    // and starts with nothing selected.
    EXPECT_EQ(required->width(), 150);
    EXPECT_EQ(optional->width(), 220);
    EXPECT_EQ(required->maxVisibleItems(), 30);
    EXPECT_FALSE(required->isEditable());
    ASSERT_EQ(set->count(), 2);
    EXPECT_EQ(set->SelectedValues(), "");
    EXPECT_EQ(set->width(), 150);
    // One request per list, each with the module id and the list's code id.
    const std::vector<TEKTestRequest> requests = Server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].Body.find("codelistdef"), std::string::npos);
    EXPECT_NE(requests[0].Body.find("77"), std::string::npos);
    EXPECT_NE(requests[0].Body.find("colors"), std::string::npos);
    EXPECT_NE(requests[2].Body.find("tags"), std::string::npos);
}

// Building stops at the failing list: c1 is built, and the label "Broken" exists because the label
// is made before the editor, but c2 and everything after are not built.
TEST_F(BuilderTest, FailedCodeListStopsTheBuilding)
{
    Add({"First", 1, ekdtInteger, 5});
    Add({"Broken", 2, ekdtCodeList, 0, 0, false, false, 0, "broken"});
    Add({"Later", 3, ekdtInteger, 5});
    EXPECT_FALSE(Build());
    EXPECT_NE(Form.FindControl("c1"), nullptr);
    EXPECT_EQ(Form.FindControl("c2"), nullptr);
    EXPECT_EQ(Form.FindControl("c3"), nullptr);
    ASSERT_EQ(Labels().size(), 2);
    EXPECT_EQ(Labels()[1]->text(), "Broken");
}

// The date part is 90 wide and has no check box, although the field is optional. The time part
// sits 95 to its right. EdStringLines 1 shows seconds; 0 gives "00:00" at width 38. ReadOnly
// disables both parts, and the second row is at 35.
TEST_F(BuilderTest, DateTimeShowsSecondsForOneLine)
{
    Add({"With", 12, ekdtDateTime, 0, 1});
    Add({"Without", 13, ekdtDateTime, 0, 0, false, true});
    ASSERT_TRUE(Build());
    const int x = Column({"With", "Without"});
    auto *date = Control<TEKDatePicker>("c12_d");
    auto *with = Control<TEKMaskEdit>("c12_t");
    auto *without = Control<TEKMaskEdit>("c13_t");
    ASSERT_NE(date, nullptr);
    ASSERT_NE(with, nullptr);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(date->geometry().topLeft(), QPoint(x, 10));
    EXPECT_EQ(date->width(), 90);
    EXPECT_FALSE(date->ShowCheckBox());
    EXPECT_EQ(with->geometry().topLeft(), QPoint(x + 95, 10));
    // At least the given width, more where the font needs it for "00:00:00".
    EXPECT_GE(with->width(), 50);
    EXPECT_EQ(with->Text(), "00:00:00");
    EXPECT_EQ(without->width(), 38);
    EXPECT_EQ(without->Text(), "00:00");
    EXPECT_EQ(without->y(), 35);
    EXPECT_FALSE(without->isEnabled());
    EXPECT_FALSE(Control<TEKDatePicker>("c13_d")->isEnabled());
}

// Time editors start at 0.0, shown as midnight. An optional one starts unchecked. The format is
// "HH:mm" after building and "H:mm" once FormShow has run.
TEST_F(BuilderTest, TimeEditStartsAtMidnightUnchecked)
{
    Add({"Required", 1, ekdtTime, 0, 0, true});
    Add({"Optional", 2, ekdtTime});
    ASSERT_TRUE(Build());
    auto *required = Control<TEKCDateEdit>("c1");
    auto *optional = Control<TEKCDateEdit>("c2");
    ASSERT_NE(required, nullptr);
    ASSERT_NE(optional, nullptr);
    EXPECT_EQ(required->Kind(), TEKPickerKind::Time);
    EXPECT_EQ(required->DisplayFormat(), "HH:mm");
    EXPECT_EQ(required->DateTime(), 0.0);
    EXPECT_FALSE(required->ShowCheckBox());
    EXPECT_TRUE(optional->ShowCheckBox());
    EXPECT_FALSE(optional->Checked());
    EXPECT_EQ(required->width(), 70);

    // A shown form shows the hour without a leading zero.
    Form.FormShow();
    EXPECT_EQ(required->DisplayFormat(), "H:mm");
    EXPECT_EQ(optional->DisplayFormat(), "H:mm");
}

// A file edit is 250 wide with a 25×20 "..." button 260 to its right. A read-only file field is
// disabled and gets no button. The position property is 1 on the first field and on its button,
// and 2 on the second field.
TEST_F(BuilderTest, ReadOnlyFileFieldHasNoButton)
{
    Add({"Open", 1, ekdtFile});
    Add({"Fixed", 2, ekdtFile, 0, 0, false, true});
    ASSERT_TRUE(Build());
    auto *open = Control<QLineEdit>("c1");
    auto *fixed = Control<QLineEdit>("c2");
    ASSERT_NE(open, nullptr);
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(open->width(), 250);
    EXPECT_TRUE(open->isEnabled());
    EXPECT_FALSE(fixed->isEnabled());
    EXPECT_EQ(fixed->property(kFilePositionProperty).toInt(), 2);
    const QList<QPushButton *> buttons = Form.FieldSurface()->findChildren<QPushButton *>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), "...");
    EXPECT_EQ(buttons[0]->geometry(), QRect(open->x() + 260, 10, 25, 20));
    EXPECT_EQ(buttons[0]->property(kFilePositionProperty).toInt(), 1);
}

// An unknown type reports "unsupported type: 0", gets a label but no editor, and does not advance
// the row. The next label therefore shares its y, and Next's editor is at y 10. A bool is 20 wide;
// a numeric is 60 wide, with max length 10 and 2 decimals.
TEST_F(BuilderTest, UnknownTypeGetsALabelAnErrorAndNoAdvance)
{
    Add({"Odd", 1, ekdtUnknown});
    Add({"Next", 2, ekdtBool});
    Add({"Amount", 3, ekdtNumeric});
    ASSERT_TRUE(Build());
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{"error: unsupported type: 0"});
    EXPECT_EQ(Form.FindControl("c1"), nullptr);
    ASSERT_EQ(Labels().size(), 3);
    EXPECT_EQ(Labels()[0]->y(), Labels()[1]->y());
    EXPECT_EQ(Form.FindControl("c2")->y(), 10);
    EXPECT_EQ(Form.FindControl("c2")->width(), 20);
    auto *amount = Control<TEKNumEdit>("c3");
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->y(), 35);
    EXPECT_EQ(amount->width(), 60);
    EXPECT_EQ(amount->MaxLength(), 10);
    EXPECT_EQ(amount->Decimals(), 2);
}

// With ModuleWinMax set, one box frames all editors. It is as wide as the column plus 285 (edit
// 250, gap 10, button 25) plus 15, and as tall as 10 plus two rows of 25 plus 6. With a column at
// 100, that is 400 × 66.
TEST_F(BuilderTest, BevelFramesTheEditorsWhenMaximized)
{
    SettingValues().ModuleWinMax = true;
    Add({"Name", 1, ekdtString, 10});
    Add({"File", 2, ekdtFile});
    ASSERT_TRUE(Build());
    const QList<TEKBevel *> bevels = Form.FieldSurface()->findChildren<TEKBevel *>();
    ASSERT_EQ(bevels.size(), 1);
    const int x = Column({"Name", "File"});
    // The right edge is the file button's: edit 250, gap 10, button 25.
    EXPECT_EQ(bevels[0]->geometry(), QRect(0, 0, x + 285 + 15, 10 + 50 + 6));
    EXPECT_EQ(bevels[0]->frameShape(), QFrame::Box);
}

TEST_F(BuilderTest, NoBevelWithoutModuleWinMax)
{
    Add({"Name", 1, ekdtString, 10});
    ASSERT_TRUE(Build());
    EXPECT_TRUE(Form.FieldSurface()->findChildren<TEKBevel *>().isEmpty());
}

// The rows are added as 3, 1, 2, and Tab follows that order: c3 goes to c1, and c1 goes to the
// date part of c2 or a child of it. The time part's accessible name is the caption plus " time".
TEST_F(BuilderTest, EditorsCarryTheirCaptionAndTabInFieldOrder)
{
    Add({"Third", 3, ekdtString, 10});
    Add({"First", 1, ekdtInteger, 5});
    Add({"When", 2, ekdtDateTime});
    ASSERT_TRUE(Build());
    EXPECT_EQ(Form.FindControl("c3")->accessibleName(), "Third");
    EXPECT_EQ(Form.FindControl("c2_t")->accessibleName(), "When time");
    // What Tab reaches from a widget: the next one that takes focus by Tab.
    auto tabFrom = [](QWidget *widget) {
        // Walks the focus chain the way Tab does, skipping widgets that are disabled or do not
        // take focus by Tab. If nothing else qualifies, the widget itself is returned.
        for (QWidget *w = widget->nextInFocusChain(); w != widget; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled())
                return w;
        return widget;
    };
    QWidget *date = Form.FindControl("c2_d");
    QWidget *afterFirst = tabFrom(Form.FindControl("c1"));
    EXPECT_EQ(tabFrom(Form.FindControl("c3")), Form.FindControl("c1"));
    EXPECT_TRUE(afterFirst == date || date->isAncestorOf(afterFirst));
}

// The read-only record number is disabled, so the first focus goes to the next field, c2.
TEST_F(BuilderTest, AShownFormHasTheFocusInItsFirstFieldThatTakesIt)
{
    Add({"Number", 1, ekdtRecNumber, 10, 0, false, true}); // read-only: disabled
    Add({"Name", 2, ekdtString, 10});
    Add({"Count", 3, ekdtInteger, 5});
    ASSERT_TRUE(Build());
    Form.show();
    EXPECT_EQ(Form.focusWidget(), Form.FindControl("c2"));
}

TEST_F(BuilderTest, TabStopsOncePerEditorInFieldOrder)
{
    Add({"Name", 1, ekdtString, 10});
    Add({"Born", 2, ekdtDate}); // optional: a check box in front
    Add({"Meeting", 3, ekdtDateTime});
    Add({"Count", 4, ekdtInteger, 5});
    ASSERT_TRUE(Build());
    Form.show();
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    Form.FindControl("c1")->setFocus();
    auto *born = Control<TEKDatePicker>("c2");
    auto *meeting = Control<TEKDatePicker>("c3_d");
    ASSERT_TRUE(born && meeting);
    // A picker is one stop, its editor; its check box is its first part.
    const std::vector<QWidget *> stops = {born->Editor(), meeting->Editor(),
                                          Form.FindControl("c3_t"), Form.FindControl("c4")};
    const auto describe = [](QWidget *w) {
        return !w ? std::string("none")
                  : std::string(w->metaObject()->className()) + " " +
                        (w->parentWidget() ? w->parentWidget()->objectName().toStdString() : "") +
                        "/" + w->objectName().toStdString();
    };
    for (std::size_t i = 0; i < stops.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), stops[i])
            << "stop " << i << ": " << describe(QApplication::focusWidget());
    }
    // Starts one below the last stop, so Backtab from c4 visits stops 2, 1 and 0 in turn.
    for (std::size_t i = stops.size() - 1; i-- > 0;) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(QApplication::focusWidget(), stops[i])
            << "back to stop " << i << ": " << describe(QApplication::focusWidget());
    }
    // From the check box, the part before the date, on to the next field or
    // back to the one before.
    born->Editor()->setFocus();
    // Part 0 is the check box, so selecting it moves the focus there from the editor.
    born->SetCurrentPart(0);
    ASSERT_EQ(QApplication::focusWidget(), born->CheckBox());
    QTest::keyClick(born->CheckBox(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), meeting->Editor())
        << describe(QApplication::focusWidget());
    born->Editor()->setFocus();
    born->SetCurrentPart(0);
    QTest::keyClick(born->CheckBox(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), Form.FindControl("c1"))
        << describe(QApplication::focusWidget());
}

// Tab in a memo moves the focus to the next field without inserting a tab character, while Return
// still adds a line.
TEST_F(BuilderTest, TabInAMemoMovesToTheNextFieldAndLeavesTheTextAlone)
{
    Add({"Notes", 1, ekdtString, 10, 4});
    Add({"Count", 2, ekdtInteger, 5});
    ASSERT_TRUE(Build());
    Form.show();
    auto *memo = qobject_cast<QPlainTextEdit *>(Form.FindControl("c1"));
    ASSERT_NE(memo, nullptr);
    memo->setPlainText("line");
    memo->setFocus();
    QTest::keyClick(memo, Qt::Key_Tab);
    EXPECT_EQ(memo->toPlainText(), "line");
    EXPECT_EQ(Form.focusWidget(), Form.FindControl("c2"));
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(memo->toPlainText(), "line\n") << "Enter still breaks the line";
}

// A document form gets a QTextBrowser named "XWebBrowser", kept in Form.Browser, which follows no
// links, inside or outside.
TEST_F(BuilderTest, DocumentFormGetsAnOfflineBrowser)
{
    Form.FormDesc->FormType = ekftShowDoc;
    ASSERT_TRUE(Build());
    auto *browser = Control<QTextBrowser>("XWebBrowser");
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(Form.Browser, browser);
    EXPECT_FALSE(browser->openLinks());
    EXPECT_FALSE(browser->openExternalLinks());
}

// These types return false and leave the form without a central widget.
TEST_F(BuilderTest, OtherFormTypesBuildNothing)
{
    for (TEKFormType type : {ekftOther, ekftModule}) {
        Form.FormDesc->FormType = type;
        EXPECT_FALSE(Build());
        EXPECT_EQ(Form.centralWidget(), nullptr);
    }
}

class BrowseBuilderTest : public BuilderTest
{
protected:
    // Group id 9 is what the columns loader must receive.
    void SetUp() override
    {
        BuilderTest::SetUp();
        Form.FormDesc->FormType = ekftBrowse;
        Form.FormDesc->Container->DataGroup->Id = 9;
    }
    void TearDown() override
    {
        SetGridColumnsLoader(nullptr);
        SetQuickFilterBuilder(nullptr);
        BuilderTest::TearDown();
    }
};

// The loader gives saved columns c4, c99, C1, c1. The result keeps c4 at 70 and c1 at 120 in saved
// order, drops c99, and the "C1" entry leaves no column of its own. Titles come from the field
// captions, not the saved ones. New fields are appended with their defaults: 100 for the date-time
// with seconds, 90 without.
TEST_F(BrowseBuilderTest, SavedColumnsStayDroppedGoNewAreAppended)
{
    Add({"Name", 1, ekdtString, 10});
    Add({"Stamp", 2, ekdtDateTime, 0, 1});
    Add({"When", 3, ekdtDateTime});
    Add({"Count", 4, ekdtInteger});
    int loadedGroup = 0;
    SetGridColumnsLoader([&](TEKCForm &, TEKCDBGrid &grid, int groupId) {
        loadedGroup = groupId;
        grid.Columns() = {
            {"c4", "old", 70}, {"c99", "gone", 40}, {"C1", "case", 30}, {"c1", "old name", 120}};
    });
    ASSERT_TRUE(Build());
    auto *grid = qobject_cast<TEKCDBGrid *>(Form.Grid);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(loadedGroup, 9);
    EXPECT_EQ(Form.QuickFilterPanel, nullptr);
    std::vector<std::string> names;
    std::vector<QString> titles;
    std::vector<int> widths;
    for (const TEKCGridColumn &column : grid->Columns()) {
        names.push_back(column.FieldName);
        titles.push_back(column.Title);
        widths.push_back(column.Width);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"c4", "c1", "c2", "c3"}));
    EXPECT_EQ(titles, (std::vector<QString>{"Count", "Name", "Stamp", "When"}));
    EXPECT_EQ(widths, (std::vector<int>{70, 120, 100, 90}));
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(grid->selectionBehavior(), QAbstractItemView::SelectRows);
}

// With no loader set, every field gets a column in row order. A string of length 10 defaults to
// width 50.
TEST_F(BrowseBuilderTest, WithoutSavedColumnsEveryFieldGetsItsDefault)
{
    Add({"Name", 1, ekdtString, 10});
    Add({"Flag", 2, ekdtBool});
    ASSERT_TRUE(Build());
    auto *grid = qobject_cast<TEKCDBGrid *>(Form.Grid);
    ASSERT_NE(grid, nullptr);
    ASSERT_EQ(grid->Columns().size(), 2u);
    EXPECT_EQ(grid->Columns()[0].Width, 50);
    EXPECT_EQ(grid->Columns()[1].FieldName, "c2");
}

// A field marked QuickFilter makes a panel, which the builder fills with module id 77. Once shown,
// the panel is 28 tall at the top and the grid starts below it at y 28.
TEST_F(BrowseBuilderTest, QuickFilterFieldsGetThePanelOnTop)
{
    Add({"Name", 1, ekdtString, 10});
    Form.FormDesc->Container->DataGroup->Items(0)->QuickFilter = true;
    QWidget *filled = nullptr;
    SetQuickFilterBuilder([&](std::int32_t moduleId, TEKCForm &, QWidget &panel) {
        EXPECT_EQ(moduleId, 77);
        filled = &panel;
    });
    ASSERT_TRUE(Build());
    ASSERT_NE(Form.QuickFilterPanel, nullptr);
    EXPECT_EQ(filled, Form.QuickFilterPanel);
    Form.resize(400, 300);
    Form.show();
    QApplication::processEvents();
    EXPECT_EQ(Form.QuickFilterPanel->height(), 28);
    EXPECT_EQ(Form.QuickFilterPanel->y(), 0);
    EXPECT_EQ(Form.Grid->y(), 28);
    Form.hide();
}

// Builds every type in a maximised module window, saves a grab to /tmp, and checks the layout. The
// editors are found by name pattern, at least 13 must be found, all visible inside the window, and
// no two overlapping.
TEST_F(BuilderTest, ScreenshotOfEveryType)
{
    SettingValues().ModuleWinMax = true;
    Add({"Name", 1, ekdtString, 40, 0, true});
    Add({"Short code", 2, ekdtString, 8});
    Add({"Notes", 3, ekdtString, 0, 3});
    Add({"Issued", 4, ekdtDate});
    Add({"Created", 5, ekdtDateTime, 0, 1});
    Add({"Starts at", 6, ekdtTime});
    Add({"Count", 7, ekdtInteger, 6});
    Add({"Colour", 8, ekdtCodeList, 0, 0, false, false, 0, "colors"});
    Add({"Attachment", 9, ekdtFile});
    Add({"Record", 10, ekdtRecNumber, 10, 0, false, true});
    Add({"Active", 11, ekdtBool});
    Add({"Price", 12, ekdtNumeric});
    Add({"Tags", 13, ekdtSetCList, 0, 0, false, false, 0, "tags"});
    ASSERT_TRUE(Build());
    Form.resize(520, 560);
    Form.show();
    QApplication::processEvents();
    const QImage shot = Form.grab().toImage();
    EXPECT_TRUE(shot.save("/tmp/EKCBuilderTest_freeform.png"));
    EXPECT_EQ(shot.size(), Form.size());
    // Every field's editor shows whole in the window, none over another, and
    // every caption is on a label.
    const QList<QWidget *> editors =
        Form.findChildren<QWidget *>(QRegularExpression("^c\\d+(_[dt])?$"));
    EXPECT_GE(editors.size(), 13);
    std::vector<std::pair<QString, QRect>> placed;
    for (QWidget *editor : editors) {
        const QString name = editor->objectName();
        const QRect at(editor->mapTo(&Form, QPoint(0, 0)), editor->size());
        EXPECT_TRUE(editor->isVisible()) << name.toStdString();
        EXPECT_TRUE(Form.rect().contains(at)) << name.toStdString();
        for (const auto &[otherName, other] : placed)
            EXPECT_FALSE(at.intersects(other))
                << name.toStdString() << " over " << otherName.toStdString();
        placed.emplace_back(name, at);
    }
    QStringList labels;
    for (QLabel *label : Form.findChildren<QLabel *>())
        if (label->isVisible())
            labels << label->text();
    for (QAbstractButton *button : Form.findChildren<QAbstractButton *>())
        if (button->isVisible())
            labels << button->text();
    // filter matches substrings, so "Name" is found in "Name *". A caption shown on a button or
    // check box counts as well.
    for (const char *caption :
         {"Name", "Short code", "Notes", "Issued", "Created", "Starts at", "Count", "Colour",
          "Attachment", "Record", "Active", "Price", "Tags"})
        EXPECT_FALSE(labels.filter(QString::fromUtf8(caption)).isEmpty()) << caption;
    Form.hide();
}

} // namespace
