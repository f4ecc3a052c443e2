/*
 * Tests how a form window sends its actions to the loopback test server and what it does with the
 * answer. ActionTestBase points the HTTP client at TEKTestServer, records questions and message
 * boxes through TEKRecordingHooks, and answers each request by the root element of its XML body,
 * with the "action" answer changeable under a lock. FormActionTest builds a TEKCForm by hand and
 * checks exact request bodies, refused input and SetFormData; PostActionTest opens child forms in
 * a module window and checks that post-actions run after the action handler returns, in the order
 * given, and go on past a step that fails.
 */
#include "EKCBuilder.h"

#include "EKBActions.h"
#include "EKBErrors.h"
#include "EKBFormData.h"
#include "EKBFormDesc.h"
#include "EKCDataPack.h"
#include "EKCEdits.h"
#include "EKCForm.h"
#include "EKCFormHooks.h"
#include "EKCLog.h"
#include "EKCModuleForm.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKQtDatePicker.h"
#include "EKQtFieldFault.h"
#include "EKQtMaskEdit.h"
#include "EKQtNumEdit.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "FormsTestApp.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// Every request body starts with this declaration, so the expected bodies begin with it.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"windows-1250\" ?>\n";

// Takes the name of the root element: from the first '<' after the declaration's "?>" up to the
// first '>', '/' or space, so "<?xml ... ?>\n<action><id>" gives "action".
std::string RootOf(const std::string &body)
{
    const std::size_t open = body.find('<', body.find("?>") + 2);
    const std::size_t end = body.find_first_of(">/ ", open);
    return body.substr(open + 1, end - open - 1);
}

// One action element with the given confirmation text; the children's action 201 is built with
// none, so it is sent without a question.
std::string ActionXml(int id, const std::string &question)
{
    return "<action id=\"" + std::to_string(id) +
           "\"><actiontype>callaction</actiontype><category>record</category><name>Save</name>"
           "<shortcut></shortcut><predquesttext>" +
           question + "</predquesttext><browserequirerow>0</browserequirerow></action>";
}

class ActionTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application must exist before any widget or client is made.
        TestApp();
        ASSERT_TRUE(Server.Running());
        ResetRunState();
        ResetProgramHalt();
        // The settings are set before CreateHttpClient, so the client is made for the test
        // server's host, port and path.
        SettingValues().Host = Server.Host();
        SettingValues().Port = Server.Port();
        SettingValues().Path = "app";
        ASSERT_TRUE(CreateHttpClient());
        SetGuiHooks(&Hooks);
        // Form texts come out as "t" plus the id, so text 5 reads "t5".
        SetFormTextSource([](int id) { return "t" + std::to_string(id); });
        // ActionAnswer is read here only under AnswerMutex, the lock SetActionAnswer also takes.
        Server.SetHandler([this](const TEKTestRequest &request) {
            const std::string root = RootOf(request.Body);
            if (root == "codelistdef")
                return TEKTestAnswer::Xml(R"(<re_codelistdef><data><i code="3">three</i>)"
                                          R"(<i code="7">seven</i></data></re_codelistdef>)");
            if (root == "action") {
                std::lock_guard lock(AnswerMutex);
                return TEKTestAnswer::Xml(ActionAnswer);
            }
            if (root == "formdesc")
                return TEKTestAnswer::Xml(R"(<re_formdesc formid="40" entityid="2"><type>freeform)"
                                          R"(</type><name>Child</name></re_formdesc>)");
            if (root == "formactions")
                return TEKTestAnswer::Xml("<re_formactions defaultactionid=\"0\"><actionlist>" +
                                          ActionXml(201, "") + "</actionlist></re_formactions>");
            // Any other root gets an empty answer of its own name, so "formclose" gets
            // "<re_formclose/>".
            return TEKTestAnswer::Xml("<re_" + root + "/>");
        });
    }
    void TearDown() override
    {
        // The hooks and the text source are unset before the fixture's members are destroyed.
        SetGuiHooks(nullptr);
        SetFormTextSource(nullptr);
        ResetProgramHalt();
        ResetRunState();
    }

    void SetActionAnswer(const std::string &answer)
    {
        std::lock_guard lock(AnswerMutex);
        ActionAnswer = answer;
    }

    // The bodies of the "action" requests.
    std::vector<std::string> ActionBodies() const
    {
        // The action requests in the order the server received them.
        std::vector<std::string> bodies;
        for (const TEKTestRequest &request : Server.Requests())
            if (RootOf(request.Body) == "action")
                bodies.push_back(request.Body);
        return bodies;
    }

    // Three rounds of events and deferred deletes, so queued work and windows closed with
    // deleteLater are done before the test looks.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Declared before Hooks and Server, and members are built in declaration order, so the
    // application exists before either is constructed.
    struct TAppFirst
    {
        TAppFirst() { TestApp(); }
    } AppFirst;
    TEKRecordingHooks Hooks;
    TEKTestServer Server;
    std::mutex AnswerMutex;
    // The default answer carries no post-actions.
    std::string ActionAnswer = "<re_action/>";
};

// --- A form window on its own ------------------------------------------------------

class FormActionTest : public ActionTestBase
{
protected:
    void SetUp() override
    {
        ActionTestBase::SetUp();
        // A free form with a data group, entity 2 and instance 7; the form id, entity and instance
        // appear in every expected body.
        Form.FormDesc = std::make_unique<TEKBFormDesc>();
        Form.FormDesc->FormId = 40;
        Form.FormDesc->EntityId = 2;
        Form.FormDesc->FormType = ekftFreeForm;
        Form.FormDesc->Container->SetContainerType(ekfctDataGroup);
        Form.Instance = 7;
        Form.Actions = std::make_unique<TEKFormActions>();
    }

    // Every item gets the code list "list", which the server answers with codes 3 and 7, the only
    // codes the code-list tests use.
    void Add(const char *caption, int fieldId, TEKDataType type, bool required = false)
    {
        TEKFormDataGrItem *item = Form.FormDesc->Container->DataGroup->Add();
        item->Caption = caption;
        item->FieldId = fieldId;
        item->DataType = type;
        item->Required = required;
        item->CodeId = "list";
    }

    // Controls are found by name: "c" plus the field id, with "_d" and "_t" for the date and time
    // parts of a date-time field.
    template <typename T> T *Control(const char *name) const
    {
        return qobject_cast<T *>(Form.FindControl(name));
    }

    TEKCForm Form;
};

TEST_F(FormActionTest, ConfirmationAnsweredNoSendsNothing)
{
    // The recording hooks answer no by default, so the first run asks and sends nothing; answering
    // yes sends the action once.
    Form.Actions->Actions.Add()->Id = 201;
    Form.Actions->Actions.Items(0)->PredQuestText = "Really save?";
    Form.ExecuteCommand(201);
    EXPECT_EQ(Hooks.Questions, std::vector<std::string>{"Really save?"});
    EXPECT_TRUE(ActionBodies().empty());

    Hooks.Answer = true;
    Form.ExecuteCommand(201);
    EXPECT_EQ(ActionBodies().size(), 1u);
}

TEST_F(FormActionTest, FreeFormSendsEveryFieldByteExact)
{
    Add("Name", 1, ekdtString);
    Add("Count", 2, ekdtInteger);
    Add("Kind", 3, ekdtCodeList);
    Add("Sizes", 4, ekdtSetCList);
    Add("Done", 5, ekdtBool);
    Add("When", 6, ekdtDateTime);
    Add("Price", 7, ekdtNumeric);
    Add("At", 8, ekdtTime);
    ASSERT_TRUE(BuildFormControls(1, Form));
    // Clears what building the controls requested, so only the action is left to check.
    Server.ClearRequests();
    Control<QLineEdit>("c1")->setText(QString::fromUtf8("Nov\xc3\xa1k"));
    Control<TEKCCheckListBox>("c4")->SetSelectedValues("7");
    Control<QCheckBox>("c5")->setChecked(true);
    Control<TEKDatePicker>("c6_d")->SetDateTime(EncodeDate(2024, 3, 5));
    Control<TEKMaskEdit>("c6_t")->SetText("14:30");
    Control<TEKNumEdit>("c7")->setText("2.5");

    Form.ExecuteAction(201);

    const std::vector<std::string> bodies = ActionBodies();
    ASSERT_EQ(bodies.size(), 1u);
    // The UTF-8 name arrives as its windows-1250 byte; empty integer, code-list and time fields go
    // as empty items; the numeric value gets four decimals, 2.5 as 2.5000; the date and time parts
    // join into yyyymmddhhmmss, 20240305143000.
    EXPECT_EQ(bodies[0],
              kDeclaration +
                  "<action><moduleid>0</moduleid><id>201</id><formid>40</formid>"
                  "<entityid>2</entityid><forminstance>7</forminstance><formvalues>"
                  "<item id=\"1\" type=\"string\"><![CDATA[Nov\xe1k]]></item>"
                  "<item id=\"2\" type=\"integer\"/><item id=\"3\" type=\"codelist\"/>"
                  "<item id=\"4\" type=\"setclist\">7</item><item id=\"5\" type=\"bool\">1</item>"
                  "<item id=\"6\" type=\"datetime\">20240305143000</item>"
                  "<item id=\"7\" type=\"numeric\">2.5000</item><item id=\"8\" type=\"time\"/>"
                  "</formvalues></action>");
    EXPECT_TRUE(Hooks.Boxes.empty());
}

TEST_F(FormActionTest, AnImpossibleDateIsRefusedAndEveryFaultIsShownWhereItIs)
{
    // Typed into the real picker of the built form: once the date became
    // 28.02.2021 and was saved; a save showed one fault per attempt and left
    // the focus where it was.
    Add("Born", 1, ekdtDate);
    Add("Count", 2, ekdtInteger);
    Add("Price", 3, ekdtNumeric);
    Add("Name", 4, ekdtString);
    ASSERT_TRUE(BuildFormControls(1, Form));
    Form.resize(400, 160);
    Form.show();
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    Server.ClearRequests();
    auto *born = Control<TEKDatePicker>("c1");
    auto *count = Control<QLineEdit>("c2");
    auto *price = Control<TEKNumEdit>("c3");
    auto *name = Control<QLineEdit>("c4");
    // A click near the left edge puts the cursor at the start of the date before typing.
    QTest::mouseClick(born->Editor(), Qt::LeftButton, {}, QPoint(5, born->Editor()->height() / 2));
    ASSERT_TRUE(born->Editor()->hasFocus());
    QTest::keyClicks(born->Editor(), "31.02.2021");
    QTest::keyClick(born->Editor(), Qt::Key_Tab);
    EXPECT_EQ(born->Text(), "31.02.2021");
    // Leaving the picker with an impossible date marks the fault at once while keeping the text as
    // typed.
    EXPECT_TRUE(HasFieldFault(*born)) << "checked when left";
    QTest::keyClicks(count, "12a");
    QTest::keyClick(count, Qt::Key_Tab);
    EXPECT_TRUE(HasFieldFault(*count));
    price->setFocus();
    QTest::keyClicks(price, "1x");
    name->setFocus();
    EXPECT_TRUE(HasFieldFault(*price));

    Form.ExecuteAction(201);

    // The action is refused: no request, one box with every fault in field order, the typed texts
    // kept, and the focus moved to the first faulty field.
    EXPECT_TRUE(ActionBodies().empty());
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{
                               "error: form action\r\n"
                               "Field \"Born\": \"31.02.2021\" is not a valid date (dd.mm.yyyy).\n"
                               "Field \"Count\": the text is not a whole number.\n"
                               "Field \"Price\": \"1x\" is not a number."});
    EXPECT_EQ(born->Text(), "31.02.2021");
    EXPECT_EQ(count->text(), "12a");
    EXPECT_EQ(price->text(), "1x");
    EXPECT_TRUE(HasFieldFault(*born) && HasFieldFault(*count) && HasFieldFault(*price));
    EXPECT_FALSE(HasFieldFault(*name));
    EXPECT_TRUE(born->Editor()->hasFocus()) << "the focus is in the first faulty field";
    // A picture of the faulty form is saved beside the test binary.
    EXPECT_TRUE(Form.grab().save(QString(WEK_BIN_DIR) + "/form-action-faulty-fields.png"));

    // Put right, the same fields send what the user typed.
    Hooks.Boxes.clear();
    born->SetCurrentPart(1); // the day, after the check box
    QTest::keyClicks(born->Editor(), "28");
    count->setText("12");
    price->setText("2.5");
    Form.ExecuteAction(201);
    EXPECT_TRUE(Hooks.Boxes.empty());
    const std::vector<std::string> bodies = ActionBodies();
    ASSERT_EQ(bodies.size(), 1u);
    // Once corrected the three fields are sent together: the date as 20210228, the integer as 12
    // and the number as 2.5000.
    EXPECT_NE(bodies[0].find("<item id=\"1\" type=\"date\">20210228</item>"
                             "<item id=\"2\" type=\"integer\">12</item>"
                             "<item id=\"3\" type=\"numeric\">2.5000</item>"),
              std::string::npos)
        << bodies[0];
    EXPECT_FALSE(HasFieldFault(*born) || HasFieldFault(*count) || HasFieldFault(*price));
}

// Typed is set into the control named by Control; Reason is the message expected after the field's
// caption.
struct TStopCase
{
    const char *Name;
    TEKDataType DataType;
    const char *Control;
    const char *Typed; // UTF-8
    const char *Reason;
};

class FormActionStopTest : public FormActionTest, public ::testing::WithParamInterface<TStopCase>
{
};

TEST_P(FormActionStopTest, NothingIsSentAndTheTypedTextStays)
{
    const TStopCase &c = GetParam();
    Add("Name", 1, ekdtString);
    Add("Amount", 2, c.DataType);
    ASSERT_TRUE(BuildFormControls(1, Form));
    Server.ClearRequests();
    auto *edit = Control<QLineEdit>(c.Control);
    ASSERT_NE(edit, nullptr);
    // A mask edit takes its text through SetText; any other line edit through setText.
    if (auto *masked = qobject_cast<TEKMaskEdit *>(edit))
        masked->SetText(QString::fromUtf8(c.Typed));
    else
        edit->setText(QString::fromUtf8(c.Typed));
    // The text as the control holds it after setting, to be compared once the action is refused.
    const QString typed = edit->text();

    Form.ExecuteAction(201);

    // No request at all is made, not merely no action.
    EXPECT_EQ(Server.RequestCount(), 0u);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{"error: form action\r\nField \"Amount\": " +
                                                    std::string(c.Reason) + "."});
    EXPECT_EQ(edit->text(), typed);
    if (std::string(c.Name) == "HalfTypedTime") {
        Form.resize(320, 70);
        EXPECT_TRUE(Form.grab().save(QString(WEK_BIN_DIR) + "/form-action-half-typed-time.png"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormActionStopTest,
    ::testing::Values(TStopCase{"NotAnInteger", ekdtInteger, "c2", "12a",
                                "the text is not a whole number"},
                      TStopCase{"HalfTypedTime", ekdtDateTime, "c2_t", "12:3",
                                "the time is not complete or not a valid time"},
                      TStopCase{"NotInWindows1250", ekdtString, "c2", "\xe6\x97\xa5",
                                "the text holds a character that windows-1250 cannot carry"}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(FormActionTest, BrowseFormSendsTheKeyOfItsCurrentRow)
{
    // A browse form sends only its key field, id 4 as PkId says, taken from the current row.
    Form.FormDesc->FormType = ekftBrowse;
    Form.FormDesc->Container->DataGroup->PkId = 4;
    Add("Name", 9, ekdtString);
    Add("Key", 4, ekdtInteger);
    auto pack = std::make_unique<TEKCDataPack>();
    TEKMemDataSet &rows = *pack->DataSet();
    ASSERT_TRUE(rows.AddFieldDef("c9", ekdfString, 10, false));
    ASSERT_TRUE(rows.AddFieldDef("c4", ekdfInteger, 0, false));
    ASSERT_TRUE(rows.Open());
    for (int key : {31, 32, 33}) {
        ASSERT_TRUE(rows.Append());
        rows.FindField("c4")->SetAsInteger(key);
        rows.FindField("c9")->SetAsString("row");
    }
    // The last row is current, so the body carries key 33, not 31.
    rows.Last();
    Form.DataPack = std::move(pack);

    Form.ExecuteAction(201);

    const std::vector<std::string> bodies = ActionBodies();
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0], kDeclaration +
                             "<action><moduleid>0</moduleid><id>201</id><formid>40</formid>"
                             "<entityid>2</entityid><forminstance>7</forminstance><formvalues>"
                             "<item id=\"4\" type=\"integer\">33</item></formvalues></action>");
}

TEST_F(FormActionTest, UnreadablePostActionsAreReported)
{
    // An unknown post-action type: the action is still sent once, and the answer is then reported
    // with the post-action error code.
    SetActionAnswer(R"(<re_action><postactions><p type="nosuch"/></postactions></re_action>)");
    Form.ExecuteAction(201);
    EXPECT_EQ(ActionBodies().size(), 1u);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{"error: Calling form action\r\n" +
                                                    FormatErrorCode(ekbePostActions)});
}

TEST_F(FormActionTest, SetFormDataSkipsOtherTypesAndOtherControls)
{
    Add("Name", 1, ekdtString);
    Add("Count", 2, ekdtInteger);
    Add("Kind", 3, ekdtCodeList);
    Add("Sizes", 4, ekdtSetCList);
    Add("Note", 5, ekdtString);
    ASSERT_TRUE(BuildFormControls(1, Form));
    Control<QLineEdit>("c2")->setText("12");
    Control<QLineEdit>("c5")->setText("kept");

    TEKFormData values;
    values.AddValue(ekdtString, 1, TEKFormValue::FromText("new name"));
    values.AddValue(ekdtInteger, 2, TEKFormValue::FromInteger(99));
    values.AddValue(ekdtCodeList, 3, TEKFormValue::FromInteger(7));
    values.AddValue(ekdtSetCList, 4, TEKFormValue::FromText("3,7"));
    values.AddValue(ekdtString, 3, TEKFormValue::FromText("a combo is no text edit"));
    values.AddValue(ekdtCodeList, 5, TEKFormValue::FromInteger(3));
    values.AddValue(ekdtString, 77, TEKFormValue::FromText("no control"));
    // Only fields 1, 3 and 4 take the new values: the integer for field 2, the string aimed at the
    // combo, the code aimed at the text field 5 and field 77 without a control are all left alone,
    // with no box shown.
    EXPECT_TRUE(Form.SetFormData(values));

    EXPECT_EQ(Control<QLineEdit>("c1")->text(), "new name");
    EXPECT_EQ(Control<QLineEdit>("c2")->text(), "12");
    EXPECT_EQ(Control<TEKCCodeListCombo>("c3")->SelectedCode(), 7);
    EXPECT_EQ(Control<TEKCCheckListBox>("c4")->SelectedValues(), "3,7");
    EXPECT_EQ(Control<QLineEdit>("c5")->text(), "kept");

    // Empty values clear.
    TEKFormData empty;
    // Empty values clear: text becomes empty, the code 0 and the set of codes empty.
    empty.AddValue(ekdtString, 1, TEKFormValue());
    empty.AddValue(ekdtCodeList, 3, TEKFormValue());
    empty.AddValue(ekdtSetCList, 4, TEKFormValue());
    EXPECT_TRUE(Form.SetFormData(empty));
    EXPECT_EQ(Control<QLineEdit>("c1")->text(), "");
    EXPECT_EQ(Control<TEKCCodeListCombo>("c3")->SelectedCode(), 0);
    EXPECT_EQ(Control<TEKCCheckListBox>("c4")->SelectedValues(), "");
    EXPECT_TRUE(Hooks.Boxes.empty());
}

TEST_F(FormActionTest, SetFormDataWithABadSetOfCodesChangesNothing)
{
    Add("Name", 1, ekdtString);
    Add("Sizes", 4, ekdtSetCList);
    ASSERT_TRUE(BuildFormControls(1, Form));
    Control<QLineEdit>("c1")->setText("typed");
    Control<TEKCCheckListBox>("c4")->SetSelectedValues("3");

    TEKFormData values;
    values.AddValue(ekdtString, 1, TEKFormValue::FromText("new"));
    values.AddValue(ekdtSetCList, 4, TEKFormValue::FromText("7,x"));
    // One bad set of codes makes SetFormData fail and leaves every field as it was, even the valid
    // string for field 1, and the fault is reported by the field's caption.
    EXPECT_FALSE(Form.SetFormData(values));

    EXPECT_EQ(Control<QLineEdit>("c1")->text(), "typed");
    EXPECT_EQ(Control<TEKCCheckListBox>("c4")->SelectedValues(), "3");
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{
                               "error: setting form values\r\nField \"Sizes\": the value is "
                               "not a list of codes."});
}

// --- Post-actions in a module window ----------------------------------------------

class PostActionTest : public ActionTestBase
{
protected:
    void SetUp() override
    {
        ActionTestBase::SetUp();
        // Module is a QPointer, so TearDown deletes the window only while it still exists.
        Module = new TEKCModuleForm;
        Module->resize(700, 400);
        Module->FormDesc = std::make_unique<TEKBFormDesc>();
        Module->FormDesc->FormId = 1;
        Module->SetupModuleWindow();
        Module->show();
        Settle();
    }
    void TearDown() override
    {
        delete Module.data();
        Settle();
        ActionTestBase::TearDown();
    }

    // Runs the list as the answer to an action of the child.
    void RunFromChild(TEKCForm &child, const std::string &postActions)
    {
        // The post-actions are still pending when ExecuteAction returns and are done after Settle,
        // so they run from the event loop, not inside the action handler.
        SetActionAnswer("<re_action><postactions>" + postActions + "</postactions></re_action>");
        child.ExecuteAction(201);
        EXPECT_NE(Module->PendingPostActions(), nullptr) << "runs after the handler returns";
        Settle();
        EXPECT_EQ(Module->PendingPostActions(), nullptr);
    }

    std::size_t Count(const std::string &root) const
    {
        // Counts the requests whose body has the given root.
        std::size_t count = 0;
        for (const TEKTestRequest &request : Server.Requests())
            count += RootOf(request.Body) == root ? 1 : 0;
        return count;
    }

    QPointer<TEKCModuleForm> Module;
};

// Records the message together with whether the child was still open.
class TOrderHooks : public TEKRecordingHooks
{
public:
    // Notes whether the child still exists when the message shows, which proves the order of
    // showmsg and closeform.
    void ShowInfo(const std::string &text) override
    {
        Boxes.push_back("info: " + text + (Child ? " (child open)" : " (child gone)"));
    }
    QPointer<TEKCForm> Child;
};

TEST_F(PostActionTest, ShowMsgThenCloseFormInThatOrder)
{
    TOrderHooks hooks;
    SetGuiHooks(&hooks);
    QPointer<TEKCForm> child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    hooks.Child = child;
    hooks.Boxes.clear();
    Server.ClearRequests();

    RunFromChild(*child, R"(<p type="showmsg"><message>saved</message></p><p type="closeform"/>)");

    // The message shows while the child is open; then closeform sends one "formclose" and the
    // child is destroyed.
    EXPECT_EQ(hooks.Boxes, std::vector<std::string>{"info: saved (child open)"});
    EXPECT_EQ(Count("formclose"), 1u);
    EXPECT_TRUE(child.isNull());
    SetGuiHooks(&Hooks);
}

TEST_F(PostActionTest, RefreshDataForAnUnknownInstanceDoesNothing)
{
    QPointer<TEKCForm> child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    Hooks.Boxes.clear();
    Server.ClearRequests();
    RunFromChild(*child, R"(<p type="refreshdata"><instanceid>99</instanceid></p>)");
    // An unknown instance 99 makes no request past the action, shows nothing and leaves the child
    // open.
    EXPECT_EQ(Server.RequestCount(), 1u) << "the action alone";
    EXPECT_TRUE(Hooks.Boxes.empty());
    EXPECT_FALSE(child.isNull());
}

TEST_F(PostActionTest, AFormThatDoesNotOpenLeavesTheFollowingStepsGoing)
{
    QPointer<TEKCForm> child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    Hooks.Boxes.clear();
    // Now every form description fails with error 50, so the openform step cannot open form 41;
    // other requests are answered as before.
    Server.SetHandler([this](const TEKTestRequest &request) {
        const std::string root = RootOf(request.Body);
        if (root == "formdesc")
            return TEKTestAnswer::Xml("<error><code>50</code><text>no such form</text></error>");
        std::lock_guard lock(AnswerMutex);
        return TEKTestAnswer::Xml(root == "action" ? ActionAnswer : "<re_" + root + "/>");
    });
    RunFromChild(*child,
                 R"(<p type="openform"><formid>41</formid><entityid>2</entityid>)"
                 R"(<instanceid>8</instanceid></p><p type="showmsg"><message>next</message></p>)");
    // The last two boxes are the opening error and then the next step's message, so a failed
    // openform does not stop the steps after it, and the module still holds only the child.
    ASSERT_GE(Hooks.Boxes.size(), 2u);
    EXPECT_EQ(Hooks.Boxes[Hooks.Boxes.size() - 2],
              "error: opening form\r\n" + FormatErrorCode(ekbeOpenForm) +
                  "\nthe description of form 41 (entity 2) did not load");
    EXPECT_EQ(Hooks.Boxes.back().rfind("info: next", 0), 0u) << Hooks.Boxes.back();
    EXPECT_EQ(Module->FormWindows().size(), 1);
}

} // namespace
