#pragma once

// Driving the whole client against the demo server as a user would: the
// steps of a user run on a timer inside the run's own event loops, boxes and
// questions are recorded, and the windows are found as a user sees them.
// Shared by the end-to-end tests of tests/shell.

#include "EKCInitWin.h"
#include "EKCLog.h"
#include "EKCMain.h"
#include "EKCModuleForm.h"
#include "EKCProgManager.h"
#include "EKCRecoveryWin.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <QTreeWidget>

#include <stdlib.h>

namespace wektest {

namespace fs = std::filesystem;

inline QApplication &TestApp()
{
    static int argc = 1;
    static char name[] = "WekEndToEnd";
    static char *argv[] = {name, nullptr};
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

// Boxes are recorded; questions are recorded and answered Answer.
class TRecordingHooks : public TEKGuiHooks
{
public:
    void ShowInfo(const std::string &text) override { Boxes.push_back("info: " + text); }
    void ShowError(const std::string &text) override { Boxes.push_back("error: " + text); }
    bool Confirm(const std::string &text, bool defaultYes) override
    {
        Questions.push_back(text);
        DefaultYes.push_back(defaultYes);
        return Answer;
    }
    void BeginBusy() override {}
    void EndBusy() override {}
    void AppendCommLog(const std::string &) override {}
    bool Answer = true;
    std::vector<std::string> Boxes;
    std::vector<std::string> Questions;
    std::vector<bool> DefaultYes;
};

inline std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The journal files of a folder, read whole.
inline std::string JournalTexts(const fs::path &folder)
{
    std::string all;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".journal")
            all += ReadFile(entry.path());
    return all;
}

inline int JournalFiles(const fs::path &folder)
{
    int count = 0;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec))
        count += entry.path().extension() == ".journal";
    return count;
}

inline TfmClMain *MainWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *main = qobject_cast<TfmClMain *>(widget))
            return main;
    return nullptr;
}

template <typename T> T *VisibleTopLevel()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<T *>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// A client folder of the test's own, as an installation beside the
// executable has it: logs, temp and the English locale library. Empty when
// it cannot be made.
inline fs::path MakeClientFolder(const std::string &testName)
{
    std::string tmpl = (fs::temp_directory_path() / (testName + ".XXXXXX")).string();
    if (!mkdtemp(tmpl.data()))
        return {};
    const fs::path dir = tmpl;
    fs::create_directory(dir / "logs");
    fs::create_directory(dir / "temp");
    fs::copy_file(fs::path(WEK_BIN_DIR) / "WEKCli.eng", dir / "WEKCli.eng");
    return dir;
}

// A step: the recovery window's entries as "title / field = value" into
// offered, the window closed once read.
inline std::function<bool()> ReadRecovery(std::vector<std::string> &offered)
{
    return [&offered] {
        TfmClRecovery *recovery = VisibleTopLevel<TfmClRecovery>();
        if (!recovery)
            return false;
        for (int i = 0; i < recovery->tvEdits->topLevelItemCount(); ++i) {
            QTreeWidgetItem *entry = recovery->tvEdits->topLevelItem(i);
            for (int j = 0; j < entry->childCount(); ++j)
                offered.push_back(entry->text(0).toStdString() + " / " +
                                  entry->child(j)->text(0).toStdString() + " = " +
                                  entry->child(j)->text(1).toStdString());
        }
        recovery->butClose->click();
        return true;
    };
}

inline TEKCForm *FormTitled(const std::string &title)
{
    if (TfmClMain *main = MainWindow())
        for (TEKCForm *form : main->FormWindows())
            if (form->windowTitle().toStdString() == title)
                return form;
    return nullptr;
}

inline QLineEdit *NameEdit()
{
    TEKCForm *form = FormTitled("All field types");
    return form ? qobject_cast<QLineEdit *>(form->FindControl("c2")) : nullptr;
}

// The user's steps, run one after another on a timer inside the run's own
// event loops: a step returns true when it is done. A run that does not get
// through its steps in time is ended, and the test fails.
class TUserSteps
{
public:
    void Add(std::function<bool()> step) { FSteps.push_back(std::move(step)); }
    // Runs the client with the steps; true when every step was done.
    bool Run()
    {
        QTimer driver;
        driver.setInterval(40);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (std::chrono::steady_clock::now() > deadline) {
                FTimedOut = true;
                driver.stop();
                for (QWidget *widget : QApplication::topLevelWidgets())
                    if (auto *dialog = qobject_cast<QDialog *>(widget);
                        dialog && dialog->isVisible())
                        dialog->reject();
                if (TfmClMain *main = MainWindow())
                    main->deleteLater();
                return;
            }
            if (FNext < FSteps.size() && FSteps[FNext]())
                ++FNext;
        });
        driver.start();
        TEKCProgManager manager;
        manager.Run();
        driver.stop();
        return FNext == FSteps.size() && !FTimedOut;
    }
    std::size_t Done() const { return FNext; }

private:
    std::vector<std::function<bool()>> FSteps;
    std::size_t FNext = 0;
    bool FTimedOut = false;
};

inline bool Login()
{
    TfmClInit *login = VisibleTopLevel<TfmClInit>();
    if (!login || !login->butOK->isEnabled())
        return false;
    login->edUserID->setText("demo");
    login->edPassword->setText("demo");
    login->butOKClick();
    return true;
}

// The module's action that opens the form of every field type.
inline bool OpenRecordForm()
{
    TfmClMain *main = MainWindow();
    if (!main || main->IsLoadingData() || main->FormWindows().isEmpty() ||
        VisibleTopLevel<TfmClRecovery>())
        return false;
    main->ExecuteCommand(102);
    return true;
}

// Types into the Name field as a user does, replacing what it holds.
inline std::function<bool()> TypeName(const QString &text)
{
    return [text] {
        QLineEdit *edit = NameEdit();
        if (!edit || !edit->isVisible())
            return false;
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        return true;
    };
}

} // namespace wektest
