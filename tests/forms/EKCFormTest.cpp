/*
 * Tests a form window's life against a local test server: bounds read from and written to the
 * profile, the formclose request on closing, and the handling of a refused close. They also cover
 * the lookup of child controls, the time format given to pickers on showing, and the running of
 * commands and actions. The fixture starts the server, points the settings at it, builds the HTTP
 * client from those settings, and routes message boxes and questions to recording hooks. Each test
 * then drives a single TEKCForm whose description carries form 40 and entity 2.
 */
#include "EKCForm.h"

#include "EKQtDatePicker.h"

#include "EKBActions.h"
#include "EKBErrors.h"
#include "EKBFormDesc.h"
#include "EKBProfileManager.h"
#include "EKCLog.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "FormsTestApp.h"

#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FormWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        // Without a running server, the host and port copied into the settings below would lead
        // nowhere.
        ASSERT_TRUE(Server.Running());
        ResetRunState();
        SettingValues().Host = Server.Host();
        SettingValues().Port = Server.Port();
        SettingValues().Path = "app";
        // The client is built from the host, port and path set just above, so these settings must
        // come first.
        ASSERT_TRUE(CreateHttpClient());
        // The recording hooks collect message boxes and questions instead of showing them, so
        // tests can count them.
        SetGuiHooks(&Hooks);
        SetFormProfileStore(&Profile);
        // An empty formclose reply is the default answer, and it lets a close succeed.
        Server.SetDefault(TEKTestAnswer::Xml("<re_formclose/>"));
        Form.FormDesc = std::make_unique<TEKBFormDesc>();
        Form.FormDesc->FormId = 40;
        Form.FormDesc->EntityId = 2;
        // These bounds stay in place whenever a saved value is rejected.
        Form.setGeometry(10, 20, 300, 200);
    }
    void TearDown() override
    {
        SetFormProfileStore(nullptr);
        ResetRunState();
    }

    // The application exists before the window member is built.
    struct TAppFirst
    {
        TAppFirst() { TestApp(); }
    } AppFirst;
    TEKTestServer Server;
    TEKRecordingHooks Hooks;
    TEKBProfileManager Profile;
    TEKCForm Form;
};

struct TCoordinatesCase
{
    const char *Saved;
    QRect Expected;
};

class FormCoordinatesTest : public FormWindowTest,
                            public ::testing::WithParamInterface<TCoordinatesCase>
{
};

TEST_P(FormCoordinatesTest, FourNumbersMoveAndSizeTheWindowAnythingElseNothing)
{
    Profile.SetValue(ekpiFormCoor, "formcoor 40:2", GetParam().Saved);
    Form.LoadCoordinates();
    EXPECT_EQ(Form.geometry(), GetParam().Expected) << GetParam().Saved;
}

// "50 60 400" has three fields and "50 x 400 250" has a non-number, so both leave the window at
// 10,20,300,200, as the empty value does.
INSTANTIATE_TEST_SUITE_P(Cases, FormCoordinatesTest,
                         ::testing::Values(TCoordinatesCase{"50 60 400 250", {50, 60, 400, 250}},
                                           TCoordinatesCase{"50 60 400", {10, 20, 300, 200}},
                                           TCoordinatesCase{"50 x 400 250", {10, 20, 300, 200}},
                                           TCoordinatesCase{"", {10, 20, 300, 200}}));

TEST_F(FormWindowTest, CoordinatesAreSavedAfterASuccessfulFormClose)
{
    // The instance number goes into the request's forminstance. The form is in no module window,
    // and the request carries moduleid 0.
    Form.Instance = 3;
    Form.show();
    // The frame's position and the client's size: the pair that is placed
    // again as it was, frame or no frame.
    Form.move(70, 80);
    Form.resize(320, 240);
    // The default reply holds no error, so the close succeeds, and only then are the bounds
    // written to the profile.
    EXPECT_TRUE(Form.close());
    EXPECT_EQ(Profile.GetValue(ekpiFormCoor, "formcoor 40:2"), "70 80 320 240");
    ASSERT_EQ(Server.RequestCount(), 1u);
    const std::string body = Server.LastRequest().Body;
    EXPECT_NE(body.find("<formclose><moduleid>0</moduleid><formid>40</formid>"
                        "<forminstance>3</forminstance></formclose>"),
              std::string::npos)
        << body;

    // Read back into another window of the same form.
    TEKCForm again;
    again.FormDesc = std::make_unique<TEKBFormDesc>();
    again.FormDesc->FormId = 40;
    again.FormDesc->EntityId = 2;
    // A second window with the same ids reads the same profile entry.
    again.LoadCoordinates();
    EXPECT_EQ(QRect(again.pos(), again.size()), QRect(70, 80, 320, 240));
}

TEST_F(FormWindowTest, FailedFormCloseKeepsTheWindowAndItsSavedBounds)
{
    // With an error reply the close is refused. The window stays visible, the profile entry stays
    // empty, and the hooks record one question.
    TEKTestAnswer refused = TEKTestAnswer::Xml("<error><code>51</code><text>busy</text></error>");
    Server.SetDefault(refused);
    Form.show();
    EXPECT_FALSE(Form.close());
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(Profile.GetValue(ekpiFormCoor, "formcoor 40:2"), "");
    ASSERT_EQ(Hooks.Questions.size(), 1u);
}

TEST_F(FormWindowTest, WindowWithoutDescriptionClosesWithoutARequest)
{
    // Without a description there is nothing to send, so closing makes no request.
    Form.FormDesc.reset();
    Form.show();
    EXPECT_TRUE(Form.close());
    EXPECT_EQ(Server.RequestCount(), 0u);
}

TEST_F(FormWindowTest, FindControlLooksAtDirectChildrenInAnyLetterCase)
{
    auto *edit = new QLineEdit(&Form);
    edit->setObjectName("c12");
    auto *holder = new QWidget(&Form);
    auto *nested = new QLineEdit(holder);
    nested->setObjectName("c13");
    // Names are matched without regard to case, and only among the form's direct children. The
    // nested "c13" is not found, and "c1" does not match "c12" by its beginning.
    EXPECT_EQ(Form.FindControl("C12"), edit);
    EXPECT_EQ(Form.FindControl("c13"), nullptr);
    EXPECT_EQ(Form.FindControl("c1"), nullptr);
}

TEST_F(FormWindowTest, ShowingGivesTimePickersHoursAndMinutes)
{
    // The controls sit on the window's central surface, as the builder puts them.
    auto *surface = new QWidget;
    Form.setCentralWidget(surface);
    auto *time = new TEKDatePicker(surface);
    time->SetKind(TEKPickerKind::Time);
    auto *date = new TEKDatePicker(surface);
    Form.show();
    // A picker set to the time kind gets hours and minutes when the form is shown, while a picker
    // left alone gets a date format.
    EXPECT_EQ(time->DisplayFormat(), "H:mm");
    EXPECT_EQ(date->DisplayFormat(), "dd.MM.yyyy");
}

TEST_F(FormWindowTest, UnknownCommandOfAWindowOutsideAModuleIsReported)
{
    Form.Actions = std::make_unique<TEKFormActions>();
    // The actions are empty, so command 77 finds no action and is reported in one message box.
    Form.ExecuteCommand(77);
    ASSERT_EQ(Hooks.Boxes.size(), 1u);
    EXPECT_EQ(Hooks.Boxes[0], "error: form action\r\n" + FormatErrorCode(8) +
                                  "\nno action of the form has the command id 77");
    // Without a module window the window commands have nothing to act on.
    Form.ExecuteCommand(-2);
    Form.ExecuteCommand(-5);
    EXPECT_EQ(Hooks.Boxes.size(), 1u);
    EXPECT_EQ(Form.GetModuleForm(), nullptr);
}

TEST_F(FormWindowTest, ActionWithAQuestionRunsOnlyAfterYes)
{
    struct TCountingForm : TEKCForm
    {
        // Actions are recorded here instead of run, so the test sees only whether ExecuteCommand
        // reached them.
        void ExecuteAction(std::int32_t id) override { Ran.push_back(id); }
        std::vector<int> Ran;
    } form;
    form.Actions = std::make_unique<TEKFormActions>();
    form.Actions->AddAction(ekacRecord, 5, "", "Delete")->PredQuestText = "Delete it?";
    form.Actions->AddAction(ekacRecord, 6, "", "Show");
    form.ExecuteCommand(5);
    form.ExecuteCommand(6);
    EXPECT_EQ(Hooks.Questions, std::vector<std::string>{"Delete it?"});
    // Action 5 asks its question, but the recording hooks do not give a yes here, so only action 6
    // runs.
    EXPECT_EQ(form.Ran, std::vector<int>{6});
}

} // namespace
