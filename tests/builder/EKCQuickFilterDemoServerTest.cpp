// Sorting and the quick filter of the demo server's 20,000 items, opened by
// a module window as the user would use them: title clicks and the filter
// panel change the rows shown, and the filter columns chosen in the dialog
// come back at the next login, through the profile written back at the end
// of the first session.

#include "EKCModuleForm.h"

#include "EKBFormDesc.h"
#include "EKBProfileManager.h"
#include "EKCDBGrid.h"
#include "EKCDataPack.h"
#include "EKCFormHooks.h"
#include "EKCLog.h"
#include "EKCQuickFilterLogic.h"
#include "EKCSelFLForm1.h"
#include "EKCStringGrid.h"
#include "EKCWidgetProperties.h"
#include "EKCodecs.h"
#include "EKMemDataSet.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKDemoServerProcess.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKXML.h"
#include "../forms/FormsTestApp.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include <sys/wait.h>

namespace {

// kItems is the demo server's item count. Only 200 of them are in the data set at a time.
constexpr int kModuleId = 100;
constexpr int kItemsForm = 120;
constexpr int kItems = 20000;

// Login fields are sent as "0:" followed by the hex of their bytes.
std::string Hex(const std::string &text)
{
    return "0:" + BytesToHex(text);
}

// Returns the visible column dialog, or nullptr once it has closed.
TEKCSelFLForm1 *OpenDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<TEKCSelFLForm1 *>(widget); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

class QuickFilterDemoServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestApp();
        ResetRunState();
        std::string reason;
        // FAIL() returns from SetUp, so a server that did not start skips the test body.
        if (!Server.Start("quickfilter", reason))
            FAIL() << reason;
        SettingValues().Host = "127.0.0.1";
        SettingValues().Port = Server.Port();
        SettingValues().Path = "wek";
        // The hooks record every message box, and the test expects none.
        SetGuiHooks(&Hooks);
    }
    void TearDown() override
    {
        // The session ends without writing back, and before the server is stopped, so the
        // logout-free teardown never reaches a dead server.
        EndSession(false);
        SetGuiHooks(nullptr);
        SetFormProfileStore(nullptr);
        ResetRunState();
        Server.Stop();
    }

    // Logs in as the run does: the login, then the user's profile received.
    void BeginSession()
    {
        ASSERT_TRUE(CreateHttpClient());
        TEKXML login;
        login.SetName("login");
        login.OpenLevel();
        login.AddTextElement("user", Hex("demo"));
        login.AddTextElement("password", Hex("demo"));
        login.CloseLevel();
        std::unique_ptr<TEKXML> answer;
        ASSERT_EQ(GetSrvXML(login, answer), ekpcrOK) << LastCallErrorText();
        ASSERT_EQ(answer->Name(), "re_login");
        Profile = std::make_unique<TEKBProfileManager>();
        // The user's profile is fetched and loaded, then set as the form profile store before the
        // module window is made. Forms opened later read their quick filter columns from it.
        ASSERT_EQ(GetSrvXML(*Profile->MakeRefreshRequest(false, true), answer), ekpcrOK);
        ASSERT_TRUE(Profile->LoadFromXML(answer.get()));
        SetFormProfileStore(Profile.get());
        Module = new TEKCModuleForm;
        Module->resize(1000, 700);
        Module->FormDesc = std::make_unique<TEKBFormDesc>();
        Module->FormDesc->FormId = kModuleId;
        Module->SetupModuleWindow();
        Module->show();
    }
    // Ends it as the run does: the windows closed, the profile written back,
    // the logout.
    void EndSession(bool writeBack)
    {
        // Module is a QPointer, so it is null when there is no window. The deferred deletes run
        // here, so the closed windows are gone before the profile is written back.
        delete Module.data();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Only the test's own end of session writes back. TearDown passes false, and by then
        // Profile is already null.
        if (writeBack && Profile) {
            std::unique_ptr<TEKXML> answer;
            EXPECT_EQ(GetSrvXML(*Profile->MakeRefreshRequest(true, false), answer), ekpcrOK)
                << LastCallErrorText();
            TEKXML logout;
            logout.SetName("logout");
            EXPECT_EQ(GetSrvXML(logout, answer), ekpcrOK) << LastCallErrorText();
        }
        SetFormProfileStore(nullptr);
        Profile.reset();
        DestroyHttpClient();
    }

    TEKMemDataSet *DataSet() const
    {
        // Returns null while no form is open or its data pack is of another type.
        auto *pack = Form ? dynamic_cast<TEKCDataPack *>(Form->DataPack.get()) : nullptr;
        return pack ? pack->DataSet() : nullptr;
    }
    // Column c1 holds the item's id.
    int Key(int row) const { return DataSet()->FindField("c1")->IntegerAt(row); }

    void ClickTitle(const std::string &fieldName)
    {
        auto *grid = qobject_cast<TEKCDBGrid *>(Form->Grid);
        QHeaderView *header = grid->horizontalHeader();
        const int logical = DataSet()->FindField(fieldName)->Index();
        // Clicks 10 pixels inside the column's header section. The field's index is used as the
        // section's logical index.
        const QPoint at(header->sectionViewportPosition(logical) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }

    QWidget *PanelControl(const QString &caption, int tag = -1) const
    {
        for (QObject *child : Form->QuickFilterPanel->children()) {
            auto *widget = qobject_cast<QWidget *>(child);
            if (!widget)
                continue;
            // The column choice button goes by its mark.
            if (auto *button = qobject_cast<QPushButton *>(widget); button && tag < 0)
                if (caption.isEmpty() ? button->property(kColumnChoiceProperty).toBool()
                                      : button->text() == caption)
                    return button;
            // With a tag, returns the filter input for that field id, skipping any button that
            // carries the same property.
            if (tag >= 0 && widget->property(kFilterFieldIdProperty).toInt() == tag &&
                !qobject_cast<QPushButton *>(widget))
                return widget;
        }
        return nullptr;
    }

    // The filter state the panel shows; empty while it is hidden.
    std::string StateText() const
    {
        for (QObject *child : Form->QuickFilterPanel->children())
            if (auto *label = qobject_cast<QLabel *>(child);
                label && label->property(kFilterStateProperty).toBool() &&
                label->isVisibleTo(Form->QuickFilterPanel))
                return label->text().toStdString();
        return "";
    }

    std::vector<std::string> Labels() const
    {
        // Every panel label except the filter state label, in the panel's child order.
        std::vector<std::string> labels;
        for (QObject *child : Form->QuickFilterPanel->children())
            if (auto *label = qobject_cast<QLabel *>(child);
                label && !label->property(kFilterStateProperty).toBool())
                labels.push_back(label->text().toStdString());
        return labels;
    }

    TEKDemoServerProcess Server;
    TEKRecordingHooks Hooks;
    std::unique_ptr<TEKBProfileManager> Profile;
    // QPointer fields read as null once their window is deleted, which DataSet and EndSession rely
    // on.
    QPointer<TEKCModuleForm> Module;
    QPointer<TEKCForm> Form;
};

TEST_F(QuickFilterDemoServerTest, SortingAndFilteringChangeTheRowsAndTheColumnsOutliveTheSession)
{
    BeginSession();
    Form = Module->OpenForm({Module->ModuleId(), kItemsForm, 0, 1});
    ASSERT_NE(Form, nullptr) << (Hooks.Boxes.empty() ? "" : Hooks.Boxes.back());
    ASSERT_NE(Form->QuickFilterPanel, nullptr);
    ASSERT_NE(DataSet(), nullptr);
    ASSERT_EQ(DataSet()->RecordCount(), 200);
    // Before any sort, the first row is id 1.
    EXPECT_EQ(Key(0), 1);
    EXPECT_EQ(Labels(), std::vector<std::string>{});

    // The same title twice: by id, then by id the other way round.
    ClickTitle("c1");
    ClickTitle("c1");
    // After two clicks the rows run 20000 down to 19801. The server sorts all 20,000 items:
    // reversing only the 200 loaded rows would start at 200.
    ASSERT_NE(DataSet(), nullptr);
    EXPECT_EQ(DataSet()->RecordCount(), 200);
    EXPECT_EQ(Key(0), kItems);
    EXPECT_EQ(Key(199), kItems - 199);

    // The columns Id and Name chosen in the dialog, which lists the quick
    // filter fields in description order.
    QRect dialogFrame;
    // click() returns only after the dialog closes, so the dialog is driven from a zero timer that
    // fires while it is open. If no dialog is found, dialogFrame stays null and the assert below
    // fails.
    QTimer::singleShot(0, [&dialogFrame] {
        TEKCSelFLForm1 *dialog = OpenDialog();
        if (!dialog)
            return;
        dialogFrame = dialog->frameGeometry();
        dialog->AvailableGrid->SetSelection(1, 2);
        dialog->butSel->click();
        dialog->butOK->click();
    });
    QPushButton *choose = qobject_cast<QPushButton *>(PanelControl(""));
    ASSERT_NE(choose, nullptr);
    choose->setFocus();
    choose->click();
    EXPECT_EQ(OpenDialog(), nullptr);
    // Labels come out as Name, then Id.
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Name", "Id"}));
    // The dialog opened over the form window, wholly on the screen.
    ASSERT_FALSE(dialogFrame.isNull());
    const QRect area = Form->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(dialogFrame)) << dialogFrame.x() << "," << dialogFrame.y();
    const QRect formArea(Form->mapToGlobal(QPoint(0, 0)), Form->size());
    EXPECT_TRUE(formArea.intersects(dialogFrame));

    // Filtering by id leaves one row, clearing brings all back, still sorted.
    auto *id = qobject_cast<QLineEdit *>(PanelControl("", 1));
    ASSERT_NE(id, nullptr);
    id->setText("5");
    qobject_cast<QPushButton *>(PanelControl("apply"))->click();
    ASSERT_NE(DataSet(), nullptr);
    EXPECT_EQ(DataSet()->RecordCount(), 1);
    EXPECT_EQ(Key(0), 5);
    EXPECT_EQ(StateText(), "Filter active: Id = 5");
    qobject_cast<QPushButton *>(PanelControl("clear"))->click();
    EXPECT_EQ(StateText(), "");
    EXPECT_EQ(DataSet()->RecordCount(), 200);
    // After clearing, the descending sort still holds.
    EXPECT_EQ(Key(0), kItems);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});

    // The first session writes its profile back. The second session starts a new module window and
    // fetches the profile again, so the columns can only come back from the server.
    EndSession(true);
    BeginSession();
    Form = Module->OpenForm({Module->ModuleId(), kItemsForm, 0, 1});
    ASSERT_NE(Form, nullptr);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"Name", "Id"}));
    // The stored value lists field ids 2 and 1, the same order as the labels Name and Id.
    EXPECT_EQ(Profile->GetValue(ekpiQuickFilter, QuickFilterProfileName(kItemsForm, 0)), "2;1;");
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
}

} // namespace
