// What assistive technology reads from the controls the builder makes: each
// field's controls are named by its caption, with a role that fits, as a
// screen reader asks for them through Qt's accessibility interfaces.

#include "EKCBuilder.h"

#include "EKBFormDesc.h"
#include "EKCDBGrid.h"
#include "EKCDateEdit.h"
#include "EKCEdits.h"
#include "EKCForm.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKQtDatePicker.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "../forms/FormsTestApp.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>

namespace {

// The defaults let most rows of kEveryType give only caption, id and type. The fifth value is
// EdStringLines, not Required.
struct TField
{
    const char *Caption;
    int FieldId;
    TEKDataType DataType;
    int FieldLen = 0;
    int EdStringLines = 0;
    bool Required = false;
    const char *CodeId = "";
};

// The form of every field type, as the demo's record form has them.
const TField kEveryType[] = {
    {"Name", 1, ekdtString, 40, 0, true},
    {"Notes", 3, ekdtString, 0, 3},
    {"Issued", 4, ekdtDate},
    {"Created", 5, ekdtDateTime, 0, 1},
    {"Starts at", 6, ekdtTime},
    {"Count", 7, ekdtInteger, 6},
    {"Country", 8, ekdtCodeList, 0, 0, true, "countries"},
    {"Attachment", 9, ekdtFile},
    {"Record", 10, ekdtRecNumber, 10},
    {"Active", 11, ekdtBool},
    {"Price", 12, ekdtNumeric},
    {"Tags", 13, ekdtSetCList, 0, 0, false, "tags"},
};

// SetUp resets the run state before the settings are written, so CreateHttpClient connects to this
// server. The handler answers every request with the same code list, so c8 fills from it whatever
// its CodeId.
class BuilderAccessibleTest : public ::testing::Test
{
protected:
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
        // The wire's code page: "Česká republika" in windows-1250.
        Server.SetHandler([](const TEKTestRequest &) {
            // These bytes are windows-1250. The code-list test expects them back as UTF-8, which
            // checks the conversion on the way in.
            return TEKTestAnswer::Xml("<re_codelistdef><data><i code=\"203\">\xC8"
                                      "esk\xE1 republika</i><i code=\"276\">Deutschland</i></data>"
                                      "</re_codelistdef>");
        });
        Form.FormDesc = std::make_unique<TEKBFormDesc>();
    }
    void TearDown() override { ResetRunState(); }

    // Builds every row of kEveryType under module id 77, then shows the form and processes events,
    // so the accessible interfaces see laid-out, visible widgets.
    void BuildEveryType()
    {
        Form.FormDesc->FormType = ekftFreeForm;
        Form.FormDesc->Container->SetContainerType(ekfctDataGroup);
        for (const TField &f : kEveryType) {
            TEKFormDataGrItem *item = Form.FormDesc->Container->DataGroup->Add();
            item->Caption = f.Caption;
            item->FieldId = f.FieldId;
            item->DataType = f.DataType;
            item->FieldLen = f.FieldLen;
            item->EdStringLines = f.EdStringLines;
            item->Required = f.Required;
            item->CodeId = f.CodeId;
        }
        ASSERT_TRUE(BuildFormControls(77, Form));
        Form.show();
        QApplication::processEvents();
    }

    // Controls are named "c" and the field id. A date-time field has "c<id>_d" and "c<id>_t"
    // instead.
    QWidget *Control(const char *name) const { return Form.FindControl(name); }

    // Declared before Hooks, Server and Form, so its constructor runs TestApp before the form
    // widget is built, since members are constructed in declaration order.
    struct TAppFirst
    {
        TAppFirst() { TestApp(); }
    } AppFirst;
    TEKRecordingHooks Hooks;
    TEKTestServer Server;
    TEKCForm Form;
};

// What a screen reader reads, as UTF-8 so that a failure shows the text.
struct TRead
{
    std::string Name;
    QAccessible::Role Role = QAccessible::NoRole;
    std::string Value;
    std::string Description;
};

// A null object, or one without an interface, gives an empty TRead with NoRole. The expectations
// then fail with a message instead of the test crashing.
TRead Read(QObject *object)
{
    QAccessibleInterface *face = object ? QAccessible::queryAccessibleInterface(object) : nullptr;
    if (!face)
        return {};
    return {face->text(QAccessible::Name).toStdString(), face->role(),
            face->text(QAccessible::Value).toStdString(),
            face->text(QAccessible::Description).toStdString()};
}

// What is the label added to each failure message.
struct TExpected
{
    QWidget *Control;
    const char *What;
    std::string Name;
    QAccessible::Role Role;
};

// The pickers are cast so that their inner editor and check box can be read. The file button has
// no field name and is found by its "..." text; the last match is kept, and there is one file
// field.
TEST_F(BuilderAccessibleTest, EveryControlOfTheRecordFormIsNamedByItsFieldWithAFittingRole)
{
    BuildEveryType();
    auto *issued = qobject_cast<TEKDatePicker *>(Control("c4"));
    auto *created = qobject_cast<TEKDatePicker *>(Control("c5_d"));
    auto *starts = qobject_cast<TEKCDateEdit *>(Control("c6"));
    ASSERT_NE(issued, nullptr);
    ASSERT_NE(created, nullptr);
    ASSERT_NE(starts, nullptr);
    QPushButton *choose = nullptr;
    for (QPushButton *button : Form.findChildren<QPushButton *>())
        if (button->text() == "...")
            choose = button;
    ASSERT_NE(choose, nullptr);
    const TExpected expected[] = {
        {Control("c1"), "string", "Name", QAccessible::EditableText},
        {Control("c3"), "memo", "Notes", QAccessible::EditableText},
        // The part of a picker that takes the focus is the one read out.
        {issued->Editor(), "date", "Issued", QAccessible::EditableText},
        {issued->CheckBox(), "date's box", "Issued, has a date", QAccessible::CheckBox},
        {created->Editor(), "datetime's date", "Created date", QAccessible::EditableText},
        {Control("c5_t"), "datetime's time", "Created time", QAccessible::EditableText},
        {starts->Editor(), "time", "Starts at", QAccessible::EditableText},
        {starts->CheckBox(), "time's box", "Starts at, has a time", QAccessible::CheckBox},
        {Control("c7"), "integer", "Count", QAccessible::EditableText},
        {Control("c8"), "code list", "Country", QAccessible::ComboBox},
        {Control("c9"), "file", "Attachment", QAccessible::EditableText},
        {choose, "file button", "Attachment, choose a file", QAccessible::Button},
        {Control("c10"), "record number", "Record", QAccessible::EditableText},
        {Control("c11"), "bool", "Active", QAccessible::CheckBox},
        {Control("c12"), "numeric", "Price", QAccessible::EditableText},
        {Control("c13"), "check list", "Tags", QAccessible::List},
    };
    for (const TExpected &e : expected) {
        // ASSERT stops the test at a missing control, before Read would report empty values for
        // it.
        ASSERT_NE(e.Control, nullptr) << e.What;
        const TRead read = Read(e.Control);
        EXPECT_EQ(read.Name, e.Name) << e.What;
        EXPECT_EQ(read.Role, e.Role) << e.What;
    }
    // A required field says so.
    EXPECT_EQ(Read(Control("c1")).Description, "required");
    // "Created" is not required in kEveryType (its 1 is EdStringLines), so its date editor carries
    // no description.
    EXPECT_EQ(Read(created->Editor()).Description, "");
}

// Each selected code changes the accessible value while the name stays the field's caption. The
// interface also exposes the popup view as its only child and offers the show-menu action.
TEST_F(BuilderAccessibleTest, ACodeListIsNamedByItsFieldAndHoldsItsEntryAsValue)
{
    BuildEveryType();
    auto *combo = qobject_cast<TEKCCodeListCombo *>(Control("c8"));
    ASSERT_NE(combo, nullptr);
    combo->SetSelectedCode(203);
    TRead read = Read(combo);
    EXPECT_EQ(read.Name, "Country");
    // The UTF-8 form of the text the handler sent in windows-1250.
    EXPECT_EQ(read.Value, "\xC4\x8C"
                          "esk\xC3\xA1 republika");
    combo->SetSelectedCode(276);
    read = Read(combo);
    EXPECT_EQ(read.Name, "Country");
    EXPECT_EQ(read.Value, "Deutschland");
    // The list drops down from the keyboard's action, as Qt's own does.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(combo);
    ASSERT_NE(face, nullptr);
    ASSERT_NE(face->actionInterface(), nullptr);
    EXPECT_TRUE(face->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::showMenuAction()));
    ASSERT_EQ(face->childCount(), 1);
    EXPECT_EQ(face->child(0)->object(), combo->view());
    EXPECT_EQ(face->indexOfChild(face->child(0)), 0);
}

// A bare combo built outside any form, with no accessible name set, is read by the text of its
// selected entry.
TEST_F(BuilderAccessibleTest, AComboWithoutAnyNameIsReadByItsEntry)
{
    TEKCCodeListCombo combo;
    combo.AddEntry("only", 1);
    combo.SetSelectedCode(1);
    EXPECT_EQ(Read(&combo).Name, "only");
    EXPECT_EQ(Read(&combo).Role, QAccessible::ComboBox);
}

// A browse form's grid takes its accessible name from FormDesc->Name and reads as a table.
TEST_F(BuilderAccessibleTest, TheGridOfAListIsNamedByTheFormsTitle)
{
    Form.FormDesc->FormType = ekftBrowse;
    Form.FormDesc->Name = "Items";
    Form.FormDesc->Container->SetContainerType(ekfctDataGroup);
    TEKFormDataGrItem *item = Form.FormDesc->Container->DataGroup->Add();
    item->Caption = "Name";
    item->FieldId = 1;
    item->DataType = ekdtString;
    ASSERT_TRUE(BuildFormControls(77, Form));
    ASSERT_NE(Form.Grid, nullptr);
    const TRead read = Read(Form.Grid);
    EXPECT_EQ(read.Name, "Items");
    EXPECT_EQ(read.Role, QAccessible::Table);
}

} // namespace
