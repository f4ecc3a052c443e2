/*
 * Tests the Help/About window and the connection and user information boxes against a local test
 * server. The fixture starts the test application, points the connection settings at the server,
 * creates the HTTP client and installs recording GUI hooks, which TearDown removes again. Building
 * a TfmHelpAbout sends a serverinfo request at once, so each test sets the server's answer before
 * constructing the window and then checks the edits it filled. The parameterized cases cover a
 * dropped connection, an error root and text that is not XML.
 */
#include "EKCHelpAbout.h"

#include "EKCLog.h"
#include "EKCProgManager.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "EKVersion.h"
#include "../forms/FormsTestApp.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

class HelpAboutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        ASSERT_TRUE(Server.Running());
        // Clears state left by earlier tests before the settings are filled.
        ResetRunState();
        SettingValues().Host = Server.Host();
        SettingValues().Port = Server.Port();
        SettingValues().Path = "app";
        // The client is created only after host, port and path point at the server.
        ASSERT_TRUE(CreateHttpClient());
        SetGuiHooks(&Hooks);
    }
    void TearDown() override
    {
        SetGuiHooks(nullptr);
        ResetRunState();
    }

    TEKTestServer Server;
    TEKRecordingHooks Hooks;
};

TEST_F(HelpAboutTest, FillsItsEditsFromServerInfo)
{
    // The answer is queued before the window exists, because its constructor makes the request.
    Server.Enqueue(TEKTestAnswer::Xml(
        "<re_serverinfo><version>3.2</version><dbinfo_ident>SQLite</dbinfo_ident>"
        "<dbinfo_version>3.40</dbinfo_version><dbinfo_modif>demo.db</dbinfo_modif></"
        "re_serverinfo>"));
    TfmHelpAbout window;

    ASSERT_EQ(Server.RequestCount(), 1u);
    const std::string body = Server.LastRequest().Body;
    EXPECT_NE(body.find("<serverinfo/>"), std::string::npos) << body;
    EXPECT_EQ(window.edSrvVersion->text(), QString("3.2"));
    // The database edit joins ident, version and modification text with single spaces.
    EXPECT_EQ(window.edDBInfo->text(), QString("SQLite 3.40 demo.db"));
    EXPECT_EQ(window.edClVersion->text(), QString(WEK_CLIENT_VERSION));
    const QString exe = QCoreApplication::applicationFilePath();
    EXPECT_EQ(window.edClientExe->text(), exe);
    EXPECT_EQ(window.edClientExe->toolTip(), exe);
    EXPECT_TRUE(window.edDBInfo->isReadOnly());
    EXPECT_EQ(window.windowTitle(), QString("WEK"));
    // At least the designed size, wider where a text needs it: every text
    // shows whole, and OK keeps its place at the right edge.
    EXPECT_GE(window.width(), 474);
    // The width may grow with the texts, but the height is fixed.
    EXPECT_EQ(window.height(), 175);
    for (const QLineEdit *edit : {window.edClientExe, window.edClVersion, window.edSrvVersion,
                                  window.edDBInfo, window.Edit1}) {
        EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width())
            << edit->text().toStdString();
        EXPECT_LE(edit->geometry().right(), window.width());
    }
    for (const QLabel *label : {window.lClientVer, window.lSrvVer, window.Label1})
        EXPECT_LT(label->geometry().right(), window.edSrvVersion->x())
            << label->text().toStdString();
    // OK sits 70 pixels in from the right edge at y 148 and measures 65 by 21.
    EXPECT_EQ(window.butCancel->geometry(), QRect(window.width() - 70, 148, 65, 21));
    EXPECT_EQ(window.butCancel->text(), QString("OK"));

    // The window is shown and grabbed to a PNG in the temp directory for inspection, and the test
    // only requires the save to succeed.
    window.show();
    const QString file = QString::fromStdString(
        (std::filesystem::temp_directory_path() / "wek-about-window.png").string());
    EXPECT_TRUE(window.grab().save(file));
}

// One failing answer: Drop has the server drop the connection, and Body is the text otherwise
// sent.
struct TFailCase
{
    const char *Name;
    bool Drop;
    const char *Body;
};

class HelpAboutFailTest : public HelpAboutTest, public ::testing::WithParamInterface<TFailCase>
{
};

TEST_P(HelpAboutFailTest, AFailedCallLeavesTwoSpacesAndSaysNothing)
{
    const TFailCase &c = GetParam();
    TEKTestAnswer answer = TEKTestAnswer::Xml(c.Body);
    answer.Drop = c.Drop;
    Server.SetDefault(answer);

    TfmHelpAbout window;

    EXPECT_EQ(window.edSrvVersion->text(), QString());
    // With no server info, the three database parts are empty, and joining them with spaces leaves
    // two spaces.
    EXPECT_EQ(window.edDBInfo->text(), QString("  "));
    // No message box reports the failure.
    EXPECT_TRUE(Hooks.Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HelpAboutFailTest,
    ::testing::Values(TFailCase{"Dropped", true, ""},
                      TFailCase{
                          "ErrorRoot", false,
                          "<error><code>6</code><text>request processing error</text></error>"},
                      TFailCase{"NotXml", false, "<<<"}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(HelpAboutTest, InformationBoxesShowConnectionAndUser)
{
    SettingValues().Host = "srv";
    SettingValues().Port = 8080;
    SettingValues().Path = "app";
    SettingValues().NoopFrequency = 60;
    SetUserName("anna");
    SetSessionSeq(17);

    ShowConnectionInfo();
    ShowUserInfo();

    // Lines inside one box are separated by a carriage return.
    EXPECT_EQ(Hooks.Boxes, (std::vector<std::string>{"info: srv:8080/app\rrefresh interval: 60",
                                                     "info: user: anna\rsession: 17"}));
}

} // namespace
