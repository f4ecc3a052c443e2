// The quick filter panel of a browse form window opened by a module window,
// against the loopback test server: the panel built from the saved choice,
// the column choice, and the sort and filter requests with the reloads that
// follow them.

#include "EKCQuickFilterPanel.h"

#include "EKBFormDesc.h"
#include "EKBProfileManager.h"
#include "EKCDBGrid.h"
#include "EKCDataPack.h"
#include "EKCEdits.h"
#include "EKCFormHooks.h"
#include "EKCLog.h"
#include "EKCModuleForm.h"
#include "EKCQuickFilterLogic.h"
#include "EKCSortFilter.h"
#include "EKCWidgetProperties.h"
#include "EKMemDataSet.h"
#include "EKQtFieldFault.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "../forms/ModuleWindowTestBase.h"
#include "EKXML.h"
#include "../forms/FormsTestApp.h"

#include <QAction>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// Drives browse form 50 of entity 2 through a fixture that also plays the server. Answer parses
// each request body and returns a fixed form description, action list and code list. It records
// every getdata and action request as a one-line text that the tests compare. Open stores a saved
// column choice under kProfileName before opening, settles the window and drops the requests of
// the opening load, so each test sees only what its own clicks send. The static helpers find panel
// children by the dynamic properties the panel sets. NextKeys, FailActions and
// UnreadablePostActions are set by a test before a click, to choose the next reload's rows or a
// failing answer.
constexpr int kModuleId = 5;
constexpr int kBrowseForm = 50;
constexpr int kEntity = 2;
constexpr int kInstance = 7;
// The profile key the saved choice lives under. Open writes it, and the choice tests read it back
// as ids each followed by a semicolon, such as "5;13;12;".
const char *const kProfileName = "qfcols 50:2";

// Key 1; quick filter fields 5 (string), 12 (code list), 3 (date), 4
// (date-time), 8 (numeric), 13 (integer); fields of types without a filter
// editor: 6 (time), 7 (bool), 9 (record number), 10 (file), 11 (set of codes).
std::string FormDescAnswer()
{
    // One item of the description. The id also gives the caption, F plus the id, and Extra is
    // pasted as it stands into the item's attributes.
    struct TField
    {
        int Id;
        const char *Type;
        const char *Extra;
    };
    // Order matters: the column choice offers the quick filter fields in this order, 5, 12, 3, 4,
    // 8, 13.
    const TField fields[] = {
        {1, "integer", ""},
        {5, "string", "quickfilter=\"1\""},
        {12, "codelist", "quickfilter=\"1\" codeid=\"c\" codefilter=\"0\" required=\"1\""},
        {3, "date", "quickfilter=\"1\""},
        {4, "datetime", "quickfilter=\"1\""},
        {8, "numeric", "quickfilter=\"1\""},
        {13, "integer", "quickfilter=\"1\""},
        {6, "time", ""},
        {7, "bool", ""},
        {9, "recnumber", ""},
        {10, "file", ""},
        {11, "setclist", "codeid=\"c\" codefilter=\"0\""},
    };
    std::string items;
    for (const TField &f : fields)
        items += "<item caption=\"F" + std::to_string(f.Id) + "\" fieldid=\"" +
                 std::to_string(f.Id) + "\" type=\"" + f.Type + "\" fieldlen=\"20\" " + f.Extra +
                 "/>";
    // The key field 1 is named by pkid, and formid and entityid match kBrowseForm and kEntity.
    return "<re_formdesc formid=\"50\" entityid=\"2\"><type>browse</type><name>Items</name>"
           "<contents type=\"datagroup\"><id>9</id><pkid>1</pkid><items>" +
           items + "</items></contents></re_formdesc>";
}

// Builds a getdata answer with two columns, c1 the key and c5 a text, in the given order. Keys {9,
// 4} give the rows (9, "row 9") and (4, "row 4"), which the reload tests use to move the kept row.
std::string Rows(const std::vector<int> &keys)
{
    std::string rows;
    for (const int key : keys)
        rows += "<r><f fldord=\"0\">" + std::to_string(key) + "</f><f fldord=\"1\">row " +
                std::to_string(key) + "</f></r>";
    return "<re_getdata><xmlsetdef><c><name>c1</name><size>0</size><type>integer</type></c>"
           "<c><name>c5</name><size>20</size><type>string</type></c></xmlsetdef><xmlsetdata>" +
           rows + "</xmlsetdata></re_getdata>";
}

// One request as the test sees it: "action <id>: <values>" or "getdata <reload>".
std::string Describe(const TEKXML &doc)
{
    // A getdata request is told apart only by its reload attribute, so nothing else in it plays a
    // part in what the tests compare.
    const std::string root(doc.Name());
    if (root == "getdata")
        return "getdata " + doc.GetAttribute("reload");
    // Any other root is named with its id element, then the formvalues items follow in document
    // order, each as id=type:text.
    std::string text = root + " " + doc.FindElement("id")->GetText() + ":";
    const TEKXMLElement *values = doc.FindElement("formvalues");
    // Ordinals start at 1, and a missing formvalues leaves only the root and id. For example, a
    // text "ab" for field 5 adds " 4=string:ab" after the values before it.
    for (int i = 1; values && i <= values->ElementCount(); ++i) {
        const TEKXMLElement *item = values->ElementByOrd(i);
        text += " " + item->GetAttribute("id") + "=" + item->GetAttribute("type") + ":" +
                FromCDATA(item->GetText());
    }
    return text;
}

// Fixture on the module window base that also serves the answers.
class QuickFilterPanelTest : public TModuleWindowTestBase
{
protected:
    // Runs before the module window is made, so the form reads its saved choice from Profile.
    void BeforeModuleWindow() override { SetFormProfileStore(&Profile); }

    TEKTestAnswer Answer(const TEKTestRequest &request) override
    {
        TEKXML doc;
        // A body that is not XML gets an error answer and is not recorded.
        if (doc.LoadFromStream(request.Body) != 0)
            return TEKTestAnswer::Xml("<error><code>1</code><text>bad</text></error>");
        const std::string root(doc.Name());
        // Description, action list and code list requests are answered before the lock and never
        // recorded, so TakeRequests holds only getdata and action texts.
        if (root == "formdesc")
            return TEKTestAnswer::Xml(FormDescAnswer());
        if (root == "formactions")
            return TEKTestAnswer::Xml(
                "<re_formactions defaultactionid=\"0\"><actionlist/></re_formactions>");
        // Two codes: 3 named three and 7 named seven. The combo adds its own empty entry, so it
        // counts three items, and the filter text shows a chosen 7 as seven.
        if (root == "codelistdef")
            return TEKTestAnswer::Xml(R"(<re_codelistdef><data><i code="3">three</i>)"
                                      R"(<i code="7">seven</i></data></re_codelistdef>)");
        // Requests is shared with TakeRequests, so both take FMutex.
        std::lock_guard<std::mutex> lock(FMutex);
        if (root == "getdata" || root == "action")
            Requests.push_back(Describe(doc));
        // An action is recorded before either failure is chosen, so a failing test still sees what
        // was sent. FailActions wins when both flags are set.
        if (root == "action" && FailActions)
            return TEKTestAnswer::Xml("<error><code>17</code><text>no filter</text></error>");
        // The formid is not a number, which leaves the post-actions unreadable.
        if (root == "action" && UnreadablePostActions)
            return TEKTestAnswer::Xml(R"(<re_action><postactions><p type="openform">)"
                                      R"(<formid>x</formid></p></postactions></re_action>)");
        // A good answer still carries a showmsg post-action, so an empty Hooks.Boxes after a click
        // shows that this message was not shown.
        if (root == "action")
            return TEKTestAnswer::Xml(
                "<re_action><postactions><p type=\"showmsg\"><message>ignored</message></p>"
                "</postactions></re_action>");
        if (root == "getdata")
            return TEKTestAnswer::Xml(Rows(NextKeys));
        // Any other root gets an empty answer of the same name with the re_ prefix.
        return TEKTestAnswer::Xml("<re_" + root + "/>");
    }

    // Hands over and empties the recorded requests in one locked swap, so two calls never return
    // the same request.
    std::vector<std::string> TakeRequests()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        std::vector<std::string> taken;
        taken.swap(Requests);
        return taken;
    }

    // An empty saved string leaves the profile as it is rather than writing an empty choice. The
    // tests that pass it rely on Profile.Clear or on no earlier save.
    TEKCForm *Open(const std::string &saved)
    {
        if (!saved.empty())
            Profile.SetValue(ekpiQuickFilter, kProfileName, saved);
        TEKCForm *form = Module->OpenForm({Module->ModuleId(), kBrowseForm, kEntity, kInstance});
        // A null form skips the resize. The fixed window size keeps the panel layout, and with it
        // the expected left edges, the same from run to run.
        if (form)
            Module->MdiArea()->activeSubWindow()->resize(760, 300);
        Settle();
        // Drops the description load's getdata and anything else sent while opening.
        TakeRequests();
        return form;
    }

    // The panel's controls in order: "button:<caption>:<tag>", "label:<caption>",
    // "edit:<tag>", "combo:<tag>", each with its left edge.
    static std::vector<std::string> Controls(const TEKCForm &form)
    {
        std::vector<std::string> out;
        for (QObject *child : form.QuickFilterPanel->children()) {
            auto *widget = qobject_cast<QWidget *>(child);
            // The filter state label is looked at on its own.
            if (!widget || widget->property(kFilterStateProperty).toBool())
                continue;
            // Left edge in panel coordinates, since each control is a direct child of the panel.
            const std::string at = "@" + std::to_string(widget->x());
            // The column choice button shows as tag 1.
            const std::string tag =
                qobject_cast<QPushButton *>(widget)
                    ? (widget->property(kColumnChoiceProperty).toBool() ? "1" : "")
                    : widget->property(kFilterFieldIdProperty).toString().toStdString();
            // Buttons are matched first. Apply and clear have no tag and show as
            // "button:apply:@x".
            if (auto *button = qobject_cast<QPushButton *>(widget))
                out.push_back("button:" + button->text().toStdString() + ":" + tag + at);
            else if (auto *label = qobject_cast<QLabel *>(widget))
                out.push_back("label:" + label->text().toStdString() + at);
            else if (qobject_cast<TEKCCodeListCombo *>(widget))
                out.push_back("combo:" + tag + at);
            else if (qobject_cast<QLineEdit *>(widget))
                out.push_back("edit:" + tag + at);
        }
        return out;
    }

    // Labels are expected to be exactly as wide as their caption's text advance in the form's
    // font, so the layout arithmetic uses this.
    static int Width(const TEKCForm &form, const char *caption)
    {
        return QFontMetrics(form.font()).horizontalAdvance(caption);
    }

    // First direct child of type T tagged with the field id. QVariant::toInt gives 0 for a missing
    // property, so an id of 0 would match untagged children.
    template <typename T> static T *Editor(const TEKCForm &form, int fieldId)
    {
        for (QObject *child : form.QuickFilterPanel->children())
            if (auto *widget = qobject_cast<T *>(child);
                widget && widget->property(kFilterFieldIdProperty).toInt() == fieldId)
                return widget;
        return nullptr;
    }

    // Found by its property, not its caption, so the check still works after a rebuild that keeps
    // the same object.
    static QPushButton *ChoiceButton(const TEKCForm &form)
    {
        for (QObject *child : form.QuickFilterPanel->children())
            if (auto *button = qobject_cast<QPushButton *>(child);
                button && button->property(kColumnChoiceProperty).toBool())
                return button;
        return nullptr;
    }

    // Where the first label starts: right of the column choice button.
    static int FirstLabelLeft(const TEKCForm &form)
    {
        // QRect::right is x + width - 1. A button at 10 that is 20 wide has right 29, so the first
        // label starts at 40; 30 is the least start.
        return std::max(30, ChoiceButton(form)->geometry().right() + 11);
    }

    // The one label the panel marks as filter state, or null when the panel has none, as when no
    // column is chosen.
    static QLabel *StateLabel(const TEKCForm &form)
    {
        for (QObject *child : form.QuickFilterPanel->children())
            if (auto *label = qobject_cast<QLabel *>(child);
                label && label->property(kFilterStateProperty).toBool())
                return label;
        return nullptr;
    }

    // First button with the caption. The choice button's caption is the ellipsis mark, so it never
    // matches apply or clear.
    static QPushButton *PanelButton(const TEKCForm &form, const QString &caption)
    {
        for (QObject *child : form.QuickFilterPanel->children())
            if (auto *button = qobject_cast<QPushButton *>(child);
                button && button->text() == caption)
                return button;
        return nullptr;
    }

    static TEKMemDataSet *DataSetOf(const TEKCForm &form)
    {
        // Null when the form's data pack is not a TEKCDataPack.
        auto *pack = dynamic_cast<TEKCDataPack *>(form.DataPack.get());
        return pack ? pack->DataSet() : nullptr;
    }

    TEKBProfileManager Profile;
    std::mutex FMutex;
    std::vector<std::string> Requests;
    // The rows every getdata answer returns until a test sets others before a click.
    std::vector<int> NextKeys{1, 2, 3, 4, 5};
    // Answer reads both flags on each action, and the failure tests reset both before setting one.
    bool FailActions = false;
    bool UnreadablePostActions = false;
};

TEST_F(QuickFilterPanelTest, WithoutASavedChoiceOnlyTheColumnChoiceButton)
{
    // An empty choice and one whose first entry is not a number both leave only the choice button.
    // So the 5 in "x;5;" is not used either.
    for (const std::string saved : {"", "x;5;"}) {
        // Clearing first keeps the previous pass's save out of this one.
        Profile.Clear();
        TEKCForm *form = Open(saved);
        ASSERT_NE(form, nullptr);
        ASSERT_NE(form->QuickFilterPanel, nullptr);
        EXPECT_EQ(Controls(*form), std::vector<std::string>{"button:\u2026:1@10"}) << saved;
        EXPECT_EQ(ChoiceButton(*form)->geometry().topLeft(), QPoint(10, 3));
        EXPECT_EQ(StateLabel(*form), nullptr) << "nothing to filter by, no filter to show";
        // The choice offers the quick filter fields in description order.
        ASSERT_NE(form->ColumnChoice, nullptr);
        std::vector<int> offered;
        for (int ord = 1; ord <= form->ColumnChoice->Count(); ++ord)
            offered.push_back(form->ColumnChoice->IdAt(ord));
        EXPECT_EQ(offered, (std::vector<int>{5, 12, 3, 4, 8, 13}));
        // Closing and settling lets the next pass open a fresh form.
        form->CloseWindow();
        Settle();
    }
    // Neither a missing choice nor an unreadable one is reported in a box.
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
}

TEST_F(QuickFilterPanelTest, TheSavedColumnsInTheirOrderThenApplyAndClear)
{
    // Saved as 12 then 5, so the code list comes before the text field.
    TEKCForm *form = Open("12;5;");
    ASSERT_NE(form, nullptr);
    auto *codes = Editor<TEKCCodeListCombo>(*form, 12);
    auto *text = Editor<QLineEdit>(*form, 5);
    ASSERT_NE(codes, nullptr);
    ASSERT_NE(text, nullptr);
    // Never narrower than the panel's classic widths.
    EXPECT_GE(codes->width(), 110);
    EXPECT_GE(text->width(), 100);
    // The gaps are 8 pixels from a label to its editor, 20 from an editor to the next label or to
    // apply, and 80 from apply to clear. With the first label at 40 and F12 16 wide, the combo
    // would start at 64.
    const int first = FirstLabelLeft(*form);
    const int combo = first + Width(*form, "F12") + 8;
    const int label5 = combo + codes->width() + 20;
    const int edit5 = label5 + Width(*form, "F5") + 8;
    const int apply = edit5 + text->width() + 20;
    EXPECT_EQ(Controls(*form),
              (std::vector<std::string>{
                  "button:\u2026:1@10", "label:F12@" + std::to_string(first),
                  "combo:12@" + std::to_string(combo), "label:F5@" + std::to_string(label5),
                  "edit:5@" + std::to_string(edit5), "button:apply:@" + std::to_string(apply),
                  "button:clear:@" + std::to_string(apply + 80)}));
    // The combo starts with its empty entry although the field is required.
    EXPECT_EQ(codes->count(), 3);
    // Index 0 is the empty entry with code -1, before codes 3 and 7.
    EXPECT_EQ(codes->Codes().Items(0)->Code, -1);

    // Filled values and a screenshot saved beside the binaries, for looking at the panel by eye;
    // nothing is compared against the picture.
    Editor<QLineEdit>(*form, 5)->setText("row");
    codes->SetSelectedCode(7);
    form->QuickFilterPanel->parentWidget()->resize(760, 300);
    EXPECT_TRUE(Module->MdiArea()->activeSubWindow()->grab().save(QString(WEK_BIN_DIR) +
                                                                  "/quickfilter_panel.png"));
}

TEST_F(QuickFilterPanelTest, FieldsWithoutAFilterEditorKeepOnlyTheirLabel)
{
    // Five fields without an editor, one unknown id, then the integer field 13.
    TEKCForm *form = Open("6;7;99;9;10;11;13;");
    ASSERT_NE(form, nullptr);
    std::vector<std::string> expected{"button:\u2026:1@10"};
    int x = FirstLabelLeft(*form);
    // A label without an editor is followed by the next label 8 pixels later, the same gap as from
    // a label to its editor.
    for (const char *caption : {"F6", "F7", "F9", "F10", "F11"}) {
        expected.push_back(std::string("label:") + caption + "@" + std::to_string(x));
        x += Width(*form, caption) + 8;
    }
    // The unknown id 99 is skipped without a gap.
    expected.push_back("label:F13@" + std::to_string(x));
    x += Width(*form, "F13") + 8;
    expected.push_back("edit:13@" + std::to_string(x));
    // After the one editor, the usual 20 pixel gap leads to apply.
    x += Editor<QLineEdit>(*form, 13)->width() + 20;
    expected.push_back("button:apply:@" + std::to_string(x));
    expected.push_back("button:clear:@" + std::to_string(x + 80));
    EXPECT_EQ(Controls(*form), expected);
}

TEST_F(QuickFilterPanelTest, ApplySendsTheConditionsAndReloadsKeepingTheRow)
{
    TEKCForm *form = Open("5;12;3;4;8;13;");
    ASSERT_NE(form, nullptr);
    // Key 4 is the fourth row of the first load, 1 to 5, and becomes the second row of the reload,
    // 9, 4, 2.
    ASSERT_TRUE(DataSetOf(*form)->Locate("c1", 4));
    Editor<QLineEdit>(*form, 5)->setText("ab c");
    Editor<TEKCCodeListCombo>(*form, 12)->SetSelectedCode(7);
    // The date-time field takes a date and sends it as date 20121224, year then month then day.
    Editor<QLineEdit>(*form, 4)->setText("24.12.2012");
    // The reload answers another order, so keeping the row means finding key 4 again rather than
    // keeping its position.
    NextKeys = {9, 4, 2};
    PanelButton(*form, "apply")->click();
    Settle();
    // Only filled fields are sent, three values each in panel order, then item 1 with the count 3.
    // Fields 3, 8 and 13 were left empty and are absent, and the reload follows as getdata 1.
    EXPECT_EQ(TakeRequests(),
              (std::vector<std::string>{"action 18: 2=integer:7 3=integer:5 "
                                        "4=string:ab c 5=integer:1 6=integer:12 7=integer:7 "
                                        "8=integer:1 9=integer:4 10=date:20121224 1=integer:3",
                                        "getdata 1"}));
    ASSERT_EQ(DataSetOf(*form)->RecordCount(), 3);
    EXPECT_EQ(DataSetOf(*form)->FindField("c1")->IntegerAt(DataSetOf(*form)->RecNo()), 4);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
}

TEST_F(QuickFilterPanelTest, AValueTheFilterCannotReadIsNamedAndNothingRuns)
{
    // Once such texts were left out and a wider filter ran without a word.
    TEKCForm *form = Open("5;12;3;4;8;13;");
    ASSERT_NE(form, nullptr);
    // The window must be active for focus to move, which the last focus check relies on.
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    Editor<QLineEdit>(*form, 5)->setText("ab c");
    Editor<QLineEdit>(*form, 4)->setText("24.12.2012");
    // Day 32 and month 13 do not form a date.
    Editor<QLineEdit>(*form, 3)->setText("32.13.2015");
    // A comma is not read as a decimal point, while "1.5" later is.
    Editor<QLineEdit>(*form, 8)->setText("1,5");
    Editor<QLineEdit>(*form, 13)->setText("abc");
    // Focus starts in field 5, away from the first bad field.
    Editor<QLineEdit>(*form, 5)->setFocus();
    PanelButton(*form, "apply")->click();
    Settle();
    // Nothing is sent, not even the valid conditions.
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{});
    // One box lists every bad field in panel order, 3, 8, 13. The valid date-time in field 4 is
    // not named.
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{
                               "error: filtering data\r\n"
                               "Field \"F3\": \"32.13.2015\" is not a valid date (dd.mm.yyyy).\n"
                               "Field \"F8\": \"1,5\" is not a number.\n"
                               "Field \"F13\": \"abc\" is not a whole number."});
    for (const int id : {3, 8, 13}) {
        EXPECT_TRUE(HasFieldFault(*Editor<QLineEdit>(*form, id))) << id;
        EXPECT_NE(Editor<QLineEdit>(*form, id)->text(), "") << "kept as typed";
    }
    EXPECT_FALSE(HasFieldFault(*Editor<QLineEdit>(*form, 4)));
    // Focus has moved to the first bad field.
    EXPECT_TRUE(Editor<QLineEdit>(*form, 3)->hasFocus());

    // Put right, the filter runs and the marks go.
    Hooks.Boxes.clear();
    // Emptied fields are left out rather than refused.
    Editor<QLineEdit>(*form, 3)->setText("");
    Editor<QLineEdit>(*form, 8)->setText("1.5");
    Editor<QLineEdit>(*form, 13)->setText("");
    PanelButton(*form, "apply")->click();
    Settle();
    // The action and its reload.
    EXPECT_EQ(TakeRequests().size(), 2u);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
    EXPECT_FALSE(HasFieldFault(*Editor<QLineEdit>(*form, 8)));
}

TEST_F(QuickFilterPanelTest, EverythingEmptySendsOnlyTheCountZero)
{
    TEKCForm *form = Open("5;12;3;");
    ASSERT_NE(form, nullptr);
    // No Settle follows: the click has already sent both the action and the reload by the time it
    // returns.
    PanelButton(*form, "apply")->click();
    // Empty fields send no conditions, and the count 0 goes as the empty text.
    EXPECT_EQ(TakeRequests(), (std::vector<std::string>{"action 18: 1=integer:", "getdata 1"}));
}

TEST_F(QuickFilterPanelTest, ClearEmptiesTheEditsAndSendsZeroForEachCodeList)
{
    TEKCForm *form = Open("5;12;13;");
    ASSERT_NE(form, nullptr);
    Editor<QLineEdit>(*form, 5)->setText("ab");
    Editor<QLineEdit>(*form, 13)->setText("3");
    Editor<TEKCCodeListCombo>(*form, 12)->SetSelectedCode(3);
    // The code list still yields a condition with code 0, while the emptied edits send none, so
    // the count is 1.
    PanelButton(*form, "clear")->click();
    EXPECT_EQ(Editor<QLineEdit>(*form, 5)->text(), "");
    EXPECT_EQ(Editor<QLineEdit>(*form, 13)->text(), "");
    // Index -1 means no entry is selected, not even the empty one.
    EXPECT_EQ(Editor<TEKCCodeListCombo>(*form, 12)->currentIndex(), -1);
    // An integer 0 travels as the empty text.
    EXPECT_EQ(TakeRequests(),
              (std::vector<std::string>{
                  "action 18: 2=integer:1 3=integer:12 4=integer: 1=integer:1", "getdata 1"}));
}

TEST_F(QuickFilterPanelTest, AFailedFilterIsReportedAndNothingReloads)
{
    TEKCForm *form = Open("5;");
    ASSERT_NE(form, nullptr);
    Editor<QLineEdit>(*form, 5)->setText("ab");
    // A refused request, and an answer whose post-actions cannot be read.
    for (bool *failure : {&FailActions, &UnreadablePostActions}) {
        // Resetting both gives each pass exactly one failure.
        FailActions = UnreadablePostActions = false;
        *failure = true;
        Hooks.Boxes.clear();
        PanelButton(*form, "apply")->click();
        // The action went out, but no getdata followed.
        EXPECT_EQ(TakeRequests(),
                  (std::vector<std::string>{
                      "action 18: 2=integer:7 3=integer:5 4=string:ab 1=integer:1"}));
        ASSERT_EQ(Hooks.Boxes.size(), 1u);
        // Both failures give a box with the same start, checked by rfind at position 0.
        EXPECT_EQ(Hooks.Boxes[0].rfind("error: Calling form action", 0), 0u) << Hooks.Boxes[0];
    }
}

TEST_F(QuickFilterPanelTest, AConditionTheServerCannotReadIsRefusedBeforeSending)
{
    TEKCForm *form = Open("5;");
    ASSERT_NE(form, nullptr);
    // Not in windows-1250.
    Editor<QLineEdit>(*form, 5)->setText(QString::fromUtf8("\u4e2d"));
    PanelButton(*form, "apply")->click();
    // Refused before sending, so the server records nothing.
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{});
    ASSERT_EQ(Hooks.Boxes.size(), 1u);
    // The box names the field by its caption.
    EXPECT_NE(Hooks.Boxes[0].find("F5"), std::string::npos) << Hooks.Boxes[0];
}

// Press and release on the title of a column, the release moved by dx.
void ClickTitle(TEKCDBGrid &grid, const std::string &fieldName, int dx)
{
    QHeaderView *header = grid.horizontalHeader();
    // ColumnOf is used as a visual position, and logicalIndex maps it to the header section, which
    // matters once sections have been moved.
    const int column = grid.ColumnOf(fieldName);
    ASSERT_GE(column, 0);
    const int logical = header->logicalIndex(column);
    // 10 pixels into the section and at half the header's height.
    const QPoint at(header->sectionViewportPosition(logical) + 10, header->height() / 2);
    QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // A dx of 0 makes a click. Any other dx lands the release elsewhere, as at the end of a drag.
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, at + QPoint(dx, 0));
}

TEST_F(QuickFilterPanelTest, ATitleClickSortsAndReloadsKeepingTheRow)
{
    TEKCForm *form = Open("");
    ASSERT_NE(form, nullptr);
    auto *grid = qobject_cast<TEKCDBGrid *>(form->Grid);
    // The row with key 3 is current before the sort.
    ASSERT_TRUE(DataSetOf(*form)->Locate("c1", 3));
    // Reversed order: key 3 stays in the middle, and key 5 moves to the top.
    NextKeys = {5, 4, 3, 2, 1};
    ClickTitle(*grid, "c5", 0);
    Settle();
    // Action 19 carries the field id 5, taken from column c5, and an empty second value, then the
    // reload.
    EXPECT_EQ(TakeRequests(),
              (std::vector<std::string>{"action 19: 1=integer:5 2=integer:", "getdata 1"}));
    EXPECT_EQ(DataSetOf(*form)->FindField("c1")->IntegerAt(0), 5);
    EXPECT_EQ(DataSetOf(*form)->FindField("c1")->IntegerAt(DataSetOf(*form)->RecNo()), 3);
    // The grid's current row follows the data set's record.
    EXPECT_EQ(grid->currentIndex().row(), DataSetOf(*form)->RecNo());
    // The answer's post-actions are not run.
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
}

TEST_F(QuickFilterPanelTest, AClickThatEndsADragDoesNotSort)
{
    TEKCForm *form = Open("");
    ASSERT_NE(form, nullptr);
    auto *grid = qobject_cast<TEKCDBGrid *>(form->Grid);
    // A release 3 pixels off the press sends no request at all.
    ClickTitle(*grid, "c5", 3);
    Settle();
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{});
}

TEST_F(QuickFilterPanelTest, AFailedSortReloadsNothing)
{
    TEKCForm *form = Open("");
    ASSERT_NE(form, nullptr);
    for (bool *failure : {&FailActions, &UnreadablePostActions}) {
        FailActions = UnreadablePostActions = false;
        *failure = true;
        ClickTitle(*qobject_cast<TEKCDBGrid *>(form->Grid), "c5", 0);
        Settle();
        // The sort was sent, but no reload followed.
        EXPECT_EQ(TakeRequests(), std::vector<std::string>{"action 19: 1=integer:5 2=integer:"});
        // Unlike a failed filter, a failed sort shows no box.
        EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
    }
}

TEST_F(QuickFilterPanelTest, AConfirmedChoiceRebuildsThePanelAndIsSaved)
{
    TEKCForm *form = Open("5;");
    ASSERT_NE(form, nullptr);
    QPushButton *choose = ChoiceButton(*form);
    std::string title;
    // The hook stands in for the choice dialog. Adding 13 and 12 to the selection and returning
    // true confirms it.
    form->ChooseQuickFilterColumns = [&](const std::string &t, TEKIntCollection &selection,
                                         const std::shared_ptr<IEKCSelectionList> &source) {
        title = t;
        // The dialog is given the form's own list of offered columns.
        EXPECT_EQ(source, form->ColumnChoiceRef);
        selection.AddInt(13);
        selection.AddInt(12);
        return true;
    };
    choose->click();
    EXPECT_EQ(title, "Select columns");
    // The rebuild keeps the same button object.
    EXPECT_EQ(ChoiceButton(*form), choose);
    // Ready for typing the first condition.
    EXPECT_EQ(form->focusWidget(), Editor<QLineEdit>(*form, 5));
    std::vector<std::string> controls = Controls(*form);
    // Nine controls: the choice button, three label and editor pairs, apply and clear. The chosen
    // ids follow the kept 5 in the order they were added.
    ASSERT_EQ(controls.size(), 9u);
    EXPECT_EQ(controls[2].rfind("edit:5@", 0), 0u);
    EXPECT_EQ(controls[4].rfind("edit:13@", 0), 0u);
    EXPECT_EQ(controls[6].rfind("combo:12@", 0), 0u);
    // The confirmed choice is saved at once.
    EXPECT_EQ(Profile.GetValue(ekpiQuickFilter, kProfileName), "5;13;12;");
    // The rebuilt buttons work.
    Editor<QLineEdit>(*form, 13)->setText("4");
    PanelButton(*form, "apply")->click();
    // Only field 13 is filled. The code list 12, left on no entry, sends nothing.
    EXPECT_EQ(TakeRequests(),
              (std::vector<std::string>{
                  "action 18: 2=integer:1 3=integer:13 4=integer:4 1=integer:1", "getdata 1"}));
}

TEST_F(QuickFilterPanelTest, ACancelledChoiceChangesNothing)
{
    TEKCForm *form = Open("5;");
    ASSERT_NE(form, nullptr);
    const std::vector<std::string> before = Controls(*form);
    // The hook changes the selection yet cancels.
    form->ChooseQuickFilterColumns = [](const std::string &, TEKIntCollection &selection,
                                        const std::shared_ptr<IEKCSelectionList> &) {
        selection.AddInt(13);
        return false;
    };
    ChoiceButton(*form)->click();
    EXPECT_EQ(Controls(*form), before);
    // The form's column list and the saved value both stay at 5.
    EXPECT_EQ(form->QuickFilterColumns->GetAsString(";", true), "5;");
    EXPECT_EQ(Profile.GetValue(ekpiQuickFilter, kProfileName), "5;");
    // A later confirmed choice does not bring the cancelled move back.
    form->ChooseQuickFilterColumns = [](const std::string &, TEKIntCollection &,
                                        const std::shared_ptr<IEKCSelectionList> &) {
        return true;
    };
    ChoiceButton(*form)->click();
    EXPECT_EQ(Profile.GetValue(ekpiQuickFilter, kProfileName), "5;");
}

TEST_F(QuickFilterPanelTest, TheColumnChoiceButtonShowsAMarkAndItsName)
{
    TEKCForm *form = Open("5;");
    ASSERT_NE(form, nullptr);
    QPushButton *button = ChoiceButton(*form);
    ASSERT_NE(button, nullptr);
    // U+2026, the horizontal ellipsis.
    EXPECT_EQ(button->text(), QString::fromUtf8("\u2026"));
    // The tooltip and the accessible name carry the words the bare mark lacks.
    EXPECT_EQ(button->toolTip(), "Choose filter columns");
    EXPECT_EQ(button->accessibleName(), "Choose filter columns");
    EXPECT_EQ(button->geometry().topLeft(), QPoint(10, 3));
    EXPECT_EQ(button->height(), 20);
    // The mark fits inside the frame the style draws around it.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    // The contents rectangle is the space the style leaves inside the button's frame.
    const QRect contents =
        button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    EXPECT_GE(contents.width(), QFontMetrics(button->font()).horizontalAdvance(button->text()));
    // The first label starts right of the button, not under it.
    QLabel *label = nullptr;
    // The label of field 5, found by its caption.
    for (QObject *child : form->QuickFilterPanel->children())
        if (auto *found = qobject_cast<QLabel *>(child); found && found->text() == "F5")
            label = found;
    ASSERT_NE(label, nullptr);
    EXPECT_GT(label->x(), button->geometry().right());
}

// Counts the presses of Enter that reach any widget, as the module window's
// key filter sees them.
class TEnterWatch : public QObject
{
public:
    // Installed on the application, it sees events for every object while it lives, and the
    // destructor takes it off again.
    TEnterWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~TEnterWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    // Presses of Return or keypad Enter since construction.
    int Presses = 0;

protected:
    // Only counts; returning false lets each event go on to its receiver.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                ++Presses;
        }
        return false;
    }
};

TEST_F(QuickFilterPanelTest, EnterInAFilterEditorAppliesTheFilterOnce)
{
    TEKCForm *form = Open("5;12;13;");
    ASSERT_NE(form, nullptr);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    // The values stay the same across the cases, so each Enter must send the same request.
    Editor<QLineEdit>(*form, 5)->setText("ab");
    Editor<TEKCCodeListCombo>(*form, 12)->SetSelectedCode(7);
    Editor<QLineEdit>(*form, 13)->setText("4");
    // A command of the window on the same key does not run instead.
    int windowCommands = 0;
    // A window action on Return, which Enter in an editor must not trigger.
    auto *command = new QAction(form);
    command->setShortcut(QKeySequence(Qt::Key_Return));
    form->addAction(command);
    QObject::connect(command, &QAction::triggered, [&windowCommands] { ++windowCommands; });
    // Text "ab" in 5, code 7 in 12 and integer 4 in 13, then the count 3.
    const std::vector<std::string> sent{"action 18: 2=integer:7 3=integer:5 4=string:ab "
                                        "5=integer:1 6=integer:12 7=integer:7 8=integer:1 "
                                        "9=integer:13 10=integer:4 1=integer:3",
                                        "getdata 1"};
    // Return in a text edit, keypad Enter with its modifier in the integer edit, and Return in the
    // code list combo.
    struct
    {
        int Field;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
    } const cases[] = {
        {5, Qt::Key_Return, Qt::NoModifier},
        {13, Qt::Key_Enter, Qt::KeypadModifier},
        {12, Qt::Key_Return, Qt::NoModifier},
    };
    for (const auto &c : cases) {
        // Editor<QWidget> finds the editor whatever its class.
        QWidget *editor = Editor<QWidget>(*form, c.Field);
        ASSERT_NE(editor, nullptr);
        editor->setFocus();
        ASSERT_TRUE(editor->hasFocus()) << c.Field;
        // A fresh watch for each case, so each count starts at zero.
        TEnterWatch watch;
        QTest::keyClick(editor, c.Key, c.Modifiers);
        Settle();
        // Each case sends the action and the reload once, not twice.
        EXPECT_EQ(TakeRequests(), sent) << c.Field;
        // Nor does the window see the key, where a server action may have it.
        EXPECT_EQ(watch.Presses, 0) << c.Field;
    }
    EXPECT_EQ(windowCommands, 0);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
}

// Whether the edit shows its whole text: with the caret at the end the text
// has not scrolled, so the caret stands the text's width right of its start.
bool ShowsWholeText(QLineEdit &edit)
{
    // The edit is rendered after each caret move, so the cursor rectangle read next reflects the
    // new caret position.
    edit.setCursorPosition(0);
    edit.grab();
    const int start = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    // end(false) moves the caret to the end without selecting.
    edit.end(false);
    edit.grab();
    const int end = edit.inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    // Exact equality is needed: for "31.12.2015" with an advance of 70, the two carets must be
    // exactly 70 apart.
    return end - start == QFontMetrics(edit.font()).horizontalAdvance(edit.text());
}

TEST_F(QuickFilterPanelTest, FilterEditorsShowAWholeValueInTheirFont)
{
    // Once a date showed as ".3.2015" in an edit 50 pixels wide.
    TEKCForm *form = Open("3;4;13;8;");
    ASSERT_NE(form, nullptr);
    // A confirm that adds nothing, used only to rebuild the panel.
    form->ChooseQuickFilterColumns = [](const std::string &, TEKIntCollection &,
                                        const std::shared_ptr<IEKCSelectionList> &) {
        return true;
    };
    const QFont normal = form->QuickFilterPanel->font();
    QFont large = normal;
    // Twice the point size.
    large.setPointSizeF(normal.pointSizeF() * 2);
    for (const QFont &font : {normal, large}) {
        // The panel is built again in the font.
        form->QuickFilterPanel->setFont(font);
        ChoiceButton(*form)->click();
        // The widest value of each kind: a full date, the least 32-bit integer, and a negative
        // number with decimals.
        const std::pair<int, const char *> values[] = {
            {3, "31.12.2015"}, {4, "31.12.2015"}, {13, "-2147483648"}, {8, "-1234567.89"}};
        for (const auto &[id, value] : values) {
            QLineEdit *edit = Editor<QLineEdit>(*form, id);
            ASSERT_NE(edit, nullptr);
            // Editors take the panel's font.
            EXPECT_EQ(edit->font(), font);
            edit->setText(value);
            EXPECT_TRUE(ShowsWholeText(*edit))
                << value << " in " << edit->width() << " pixels, " << font.toString().toStdString();
        }
    }
}

TEST_F(QuickFilterPanelTest, TheActiveFilterShowsOnThePanelUntilCleared)
{
    TEKCForm *form = Open("5;12;3;");
    ASSERT_NE(form, nullptr);
    QWidget *panel = form->QuickFilterPanel;
    // A handler of its own, to read what it keeps.
    TEKCSortFilter filter(*form);
    EXPECT_EQ(filter.ActiveFilterText(), "");
    QLabel *state = StateLabel(*form);
    ASSERT_NE(state, nullptr);
    // The label exists but stays hidden while nothing is filtered.
    EXPECT_FALSE(state->isVisibleTo(panel));

    Editor<QLineEdit>(*form, 5)->setText("abc");
    Editor<TEKCCodeListCombo>(*form, 12)->SetSelectedCode(7);
    // A day and month without leading zeros are accepted and shown as typed.
    Editor<QLineEdit>(*form, 3)->setText("1.3.2015");
    filter.ApplyQuickFilter(PanelButton(*form, "apply"));
    Settle();
    EXPECT_EQ(TakeRequests().size(), 2u);
    // Conditions are joined by "; " in panel order, and the code list shows the name of code 7.
    EXPECT_EQ(filter.ActiveFilterText(), "F5 = abc; F12 = seven; F3 = 1.3.2015");
    EXPECT_TRUE(state->isVisibleTo(panel));
    EXPECT_EQ(state->text(), "Filter active: F5 = abc; F12 = seven; F3 = 1.3.2015");
    // The state label sits right of clear.
    EXPECT_GE(state->x(), PanelButton(*form, "clear")->geometry().right());
    // Widened before the screenshot.
    Module->MdiArea()->activeSubWindow()->resize(1100, 300);
    Settle();
    EXPECT_TRUE(Module->MdiArea()->activeSubWindow()->grab().save(QString(WEK_BIN_DIR) +
                                                                  "/quickfilter_panel_active.png"));

    // A refused filter leaves what the server filters by as it was.
    FailActions = true;
    Editor<QLineEdit>(*form, 5)->setText("xyz");
    filter.ApplyQuickFilter(PanelButton(*form, "apply"));
    // The flag is reset before the clear, so the clear is answered normally.
    FailActions = false;
    EXPECT_EQ(filter.ActiveFilterText(), "F5 = abc; F12 = seven; F3 = 1.3.2015");

    // Clear empties the text and hides the label again.
    filter.ClearQuickFilter(PanelButton(*form, "clear"));
    Settle();
    EXPECT_EQ(filter.ActiveFilterText(), "");
    EXPECT_FALSE(state->isVisibleTo(panel));
}

TEST_F(QuickFilterPanelTest, ThePrintedListNamesTheFilterTheWindowApplied)
{
    TEKCForm *form = Open("5;12;3;");
    ASSERT_NE(form, nullptr);
    ASSERT_NE(form->Grid, nullptr);
    // The grid's ActiveFilterText is a callable and must be bound.
    ASSERT_TRUE(form->Grid->ActiveFilterText);
    EXPECT_EQ(form->Grid->ActiveFilterText(), "");
    Editor<QLineEdit>(*form, 5)->setText("abc");
    form->ApplyQuickFilter(PanelButton(*form, "apply"));
    Settle();
    ASSERT_TRUE(form->Grid->ActiveFilterText) << "the reload bound the grid again";
    EXPECT_EQ(form->Grid->ActiveFilterText(), "F5 = abc");
    // The form gives the same text as its grid.
    EXPECT_EQ(form->ActiveFilterText(), "F5 = abc");
}

TEST_F(QuickFilterPanelTest, TheActiveFilterStaysShownWhenTheColumnsChange)
{
    TEKCForm *form = Open("5;");
    ASSERT_NE(form, nullptr);
    Editor<QLineEdit>(*form, 5)->setText("ab");
    PanelButton(*form, "apply")->click();
    Settle();
    ASSERT_NE(StateLabel(*form), nullptr);
    // The label puts "Filter active: " before the condition text.
    EXPECT_EQ(StateLabel(*form)->text(), "Filter active: F5 = ab");
    form->ChooseQuickFilterColumns = [](const std::string &, TEKIntCollection &selection,
                                        const std::shared_ptr<IEKCSelectionList> &) {
        selection.AddInt(13);
        return true;
    };
    // Adding 13 rebuilds the panel.
    ChoiceButton(*form)->click();
    // A new panel, the server still filtering as before.
    ASSERT_NE(StateLabel(*form), nullptr);
    EXPECT_TRUE(StateLabel(*form)->isVisibleTo(form->QuickFilterPanel));
    EXPECT_EQ(StateLabel(*form)->text(), "Filter active: F5 = ab");
    PanelButton(*form, "clear")->click();
    Settle();
    // Clear on the rebuilt panel still hides the label.
    EXPECT_FALSE(StateLabel(*form)->isVisibleTo(form->QuickFilterPanel));
}

} // namespace
