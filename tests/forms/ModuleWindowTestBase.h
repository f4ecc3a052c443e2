#pragma once

// A module window connected to the loopback test server, for tests of form
// windows opened in it: the server answers through Answer, the user-interface
// hooks record what the user would see.

#include "EKBFormDesc.h"
#include "EKCModuleForm.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "FormsTestApp.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

class TModuleWindowTestBase : public ::testing::Test
{
protected:
    static constexpr int kModuleId = 5;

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
        Server.SetHandler([this](const TEKTestRequest &request) { return Answer(request); });
        BeforeModuleWindow();
        Module = new TEKCModuleForm;
        Module->resize(900, 600);
        Module->FormDesc = std::make_unique<TEKBFormDesc>();
        Module->FormDesc->FormId = kModuleId;
        Module->SetupModuleWindow();
        Module->show();
        Settle();
    }
    void TearDown() override
    {
        delete Module.data();
        Settle();
        // No answer reaches the fixture once it goes.
        Server.SetHandler({});
        SetGuiHooks(nullptr);
        ResetRunState();
    }

    // What the test sets up before the module window is made (a profile
    // store, say).
    virtual void BeforeModuleWindow() {}
    // The server's answer to a request; called on the server's thread.
    virtual TEKTestAnswer Answer(const TEKTestRequest &request) = 0;

    // Runs the events posted so far, deferred deletions included.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    TEKTestServer Server;
    TEKRecordingHooks Hooks;
    QPointer<TEKCModuleForm> Module;
};
