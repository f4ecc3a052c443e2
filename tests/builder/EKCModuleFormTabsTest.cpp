/*
 * Drives a module window with the tabs setting on against a local test server, and checks the tab
 * panel, the Window menu, the keys that switch windows and the shortcut bar. The fixture answers
 * each request by its root element: form descriptions (form 14 as a document form), one action
 * list for the module window and one for every child, and an empty "re_" answer for anything else,
 * while recording the form id of each formclose in Closed. Module and form windows are subclassed
 * so the actions they run are logged instead of sent to the server, and tests compare that log. A
 * test sets its settings first, then calls MakeModule, opens children with Open and lets queued
 * events run with Settle before it checks anything. Modifier keys are held and released through
 * helpers that clear the offscreen platform's modifier state, so it does not reach the next test.
 */
#include "EKCModuleForm.h"

#include "EKBActions.h"
#include "EKBErrors.h"
#include "EKBFormDesc.h"
#include "EKCFormHooks.h"
#include "EKCLog.h"
#include "EKCDocumentView.h"
#include "EKCWidgetProperties.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "../forms/FormsTestApp.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Reads the integer right after the first "<name>" tag; atoi stops at the closing "<", so
// "<formid>40</formid>" gives 40. A missing tag gives 0, and so does text that does not start with
// a digit.
int ChildNumber(const std::string &body, const std::string &name)
{
    const std::string open = "<" + name + ">";
    const std::size_t at = body.find(open);
    return at == std::string::npos ? 0 : std::atoi(body.c_str() + at + open.size());
}

// Takes the first element name after the XML declaration: the search starts past "?>", and the
// name ends at ">", "/" or a space, so "<?xml ...?><formclose>" gives "formclose". Without any
// "?>", npos + 2 wraps to 1, so the search starts at the second character.
std::string RootOf(const std::string &body)
{
    const std::size_t open = body.find('<', body.find("?>") + 2);
    const std::size_t end = body.find_first_of(">/ ", open);
    return body.substr(open + 1, end - open - 1);
}

// Builds one <action> element of a formactions answer. Category, name and shortcut go in as given,
// without escaping. An empty shortCut makes an action without a key, which the bar shows by its
// name alone, as "Printers".
std::string Action(int id, const char *category, const std::string &name,
                   const std::string &shortCut)
{
    return "<action id=\"" + std::to_string(id) +
           "\"><actiontype>callaction</actiontype><category>" + category + "</category><name>" +
           name + "</name><shortcut>" + shortCut +
           "</shortcut><predquesttext></predquesttext><browserequirerow>0</browserequirerow>"
           "</action>";
}

// A form window that records the server actions it runs.
class TRecordingForm : public TEKCForm
{
public:
    // Log refers to the fixture's vector, which must outlive the form.
    TRecordingForm(QWidget *owner, std::vector<std::string> &log) : TEKCForm(owner), Log(log) {}
    void ExecuteAction(std::int32_t id) override
    {
        // Entries read "child <form id>: <action id>", e.g. "child 41: 202" when form 41 runs
        // Check.
        Log.push_back("child " + std::to_string(FormDesc->FormId) + ": " + std::to_string(id));
    }
    // Form 66 fails to load its data.
    void LoadData(std::int32_t, bool, TEKBErrorStack &errors, IEKModuleHost *) override
    {
        // The pushed error is what makes OpenForm return null for form 66, so that it leaves no
        // tab behind.
        if (FormDesc->FormId == 66)
            errors.Push(ekbeLoadFormData);
    }
    // The same vector the module window and the fixture use, so one log holds the module's and
    // every child's entries in the order they ran.
    std::vector<std::string> &Log;
};

class TRecordingModule : public TEKCModuleForm
{
public:
    explicit TRecordingModule(std::vector<std::string> &log) : Log(log) {}
    // An action passed on from a child to the module window ends up here, e.g. "module: 101" for
    // Orders.
    void ExecuteAction(std::int32_t id) override { Log.push_back("module: " + std::to_string(id)); }
    std::vector<std::string> &Log;

protected:
    // The module window's children are made here, which is how their actions reach the shared Log.
    TEKCForm *CreateFormWindow() override { return new TRecordingForm(this, Log); }
};

// Form id of the module window; Answer gives this id the module's own actions 101 to 103, and
// every other form the child list.
constexpr int kModuleId = 1;

class ModuleTabsTest : public ::testing::Test
{
protected:
    // The settings point the HTTP client at the test server before CreateHttpClient reads them.
    // ModuleWinTabs is on by default, so a test that wants it off has to change it before
    // MakeModule.
    void SetUp() override
    {
        TestApp();
        ASSERT_TRUE(Server.Running());
        ResetRunState();
        SettingValues().Host = Server.Host();
        SettingValues().Port = Server.Port();
        SettingValues().Path = "app";
        SettingValues().ModuleWinTabs = true;
        ASSERT_TRUE(CreateHttpClient());
        SetGuiHooks(&Hooks);
        // Text ids map to "t<id>", which makes built-in captions such as "t28" for Ctrl+F4
        // predictable in the expectations.
        SetFormTextSource([](int id) { return "t" + std::to_string(id); });
        // The handler captures this, so it relies on Server, a member, going away together with
        // the fixture.
        Server.SetHandler([this](const TEKTestRequest &request) { return Answer(request); });
    }
    void TearDown() override
    {
        // Keys are released while the module window may still exist, since ReleaseModifiers falls
        // back to it when the widget they were held on is gone.
        ReleaseModifiers();
        // Module is a QPointer, so this is a no-op when a test already destroyed the window;
        // Settle then runs the deferred deletions it leaves behind.
        delete Module.data();
        Settle();
        // The hooks and the text source are global and refer to fixture members, so they are
        // cleared before those members go away.
        SetGuiHooks(nullptr);
        SetFormTextSource(nullptr);
        ResetRunState();
    }

    // The module window, made after the test chose its settings.
    void MakeModule()
    {
        Module = new TRecordingModule(Log);
        Module->resize(800, 500);
        // The description is in place before SetupModuleWindow, since the server tells the module
        // window apart from children only by form id.
        Module->FormDesc = std::make_unique<TEKBFormDesc>();
        Module->FormDesc->FormId = kModuleId;
        Module->FormDesc->Name = "Module";
        Module->SetupModuleWindow();
        Module->show();
        Module->activateWindow();
        // Lets the show and activation events run before a test measures geometry or sends keys.
        Settle();
    }

    TEKTestAnswer Answer(const TEKTestRequest &request)
    {
        const std::string root = RootOf(request.Body);
        const int formId = ChildNumber(request.Body, "formid");
        // Recorded and then answered like any other request, by the generic empty answer at the
        // end.
        if (root == "formclose")
            Closed.push_back(formId);
        if (root == "formdesc") {
            const std::string id = std::to_string(formId);
            // Form 14 shows documents.
            if (formId == 14)
                return TEKTestAnswer::Xml("<re_formdesc formid=\"14\" entityid=\"0\"><type>showdoc"
                                          "</type><name>Document</name></re_formdesc>");
            // Every other form is a freeform of entity 2 named "Form <id>", which is where tab
            // captions such as "Form 40" come from.
            return TEKTestAnswer::Xml("<re_formdesc formid=\"" + id +
                                      "\" entityid=\"2\"><type>freeform</type><name>Form " + id +
                                      "</name></re_formdesc>");
        }
        if (root == "formactions") {
            // The module window gets Orders on F7, Printers without a key in the settings
            // category, and Extras on Alt+X.
            if (formId == kModuleId)
                return TEKTestAnswer::Xml(
                    "<re_formactions defaultactionid=\"0\"><actionlist>" +
                    Action(101, "main", "Orders", "F7") + Action(102, "settings", "Printers", "") +
                    Action(103, "main", "Extras", "Alt+X") + "</actionlist></re_formactions>");
            // All children share one list: New on Ctrl+N, Check on F8, Export without a key and
            // Dump on Shift+Alt+D, which the bar cases rely on.
            return TEKTestAnswer::Xml(
                "<re_formactions defaultactionid=\"0\"><actionlist>" +
                Action(201, "record", "New", "Ctrl+N") + Action(202, "record", "Check", "F8") +
                Action(203, "main", "Export", "") + Action(204, "record", "Dump", "Shift+Alt+D") +
                "</actionlist></re_formactions>");
        }
        // Any other request gets an empty element named after its root, e.g. "<re_formclose/>".
        return TEKTestAnswer::Xml("<re_" + root + "/>");
    }

    // Three rounds, each followed by DeferredDelete, because processEvents alone leaves deferred
    // deletions queued, and one close can post further events that need another pass.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Opens forms 40, 41, ... with instances 7, 8, ...
    std::vector<TEKCForm *> Open(int count)
    {
        std::vector<TEKCForm *> forms;
        for (int i = 0; i < count; ++i) {
            // The fields are module id, form id, entity 2 and instance; the instance is what
            // ListedInstances and ActivateWindow go by.
            TEKCForm *form = Module->OpenForm({Module->ModuleId(), 40 + i, 2, 7 + i});
            // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a
            // value; a null is still pushed, so callers can index every entry.
            EXPECT_NE(form, nullptr);
            forms.push_back(form);
        }
        Settle();
        return forms;
    }

    // Empty when there is no strip, so captions can still be compared after the panel is gone.
    std::vector<std::string> TabCaptions() const
    {
        std::vector<std::string> captions;
        if (QTabBar *strip = Module->TabStrip())
            for (int i = 0; i < strip->count(); ++i)
                captions.push_back(strip->tabText(i).toStdString());
        return captions;
    }

    // Reads the module window's WindowList in order; the tests compare it side by side with the
    // tab captions.
    std::vector<int> ListedInstances() const
    {
        std::vector<int> instances;
        for (int i = 0; i < Module->WindowList->Count(); ++i)
            instances.push_back(Module->WindowList->Items(i)->Instance);
        return instances;
    }

    // Holds the modifiers down as key presses on the widget would.
    void HoldModifiers(QWidget *widget, Qt::KeyboardModifiers modifiers)
    {
        // Whatever was held before is released first, so each call starts from no modifiers.
        ReleaseModifiers();
        // HeldOn is a QPointer, so it turns null when the widget, such as a closed child's editor,
        // is deleted.
        HeldOn = widget;
        Qt::KeyboardModifiers held;
        // Each press carries the modifiers held so far including its own: for Ctrl+Shift, Control
        // goes down with Ctrl, then Shift with Ctrl+Shift.
        for (const auto &[modifier, key] : kModifierKeys)
            if (modifiers & modifier) {
                held |= modifier;
                QTest::keyPress(widget, key, held);
            }
        Held = held;
        Settle();
    }
    // The keys go up on the widget they went down on, or on the module
    // window when that widget is gone. The offscreen platform takes the
    // modifiers held from the last key event, for the next test too, and a
    // key click leaves those of its last release (the modifier released
    // among them): one more release without modifiers clears them.
    void ReleaseModifiers()
    {
        // Module may itself be null after a test deleted it; then no key is sent at all.
        QWidget *widget = HeldOn ? HeldOn.data() : static_cast<QWidget *>(Module.data());
        for (const auto &[modifier, key] : kModifierKeys)
            if (Held & modifier) {
                // Each release carries only the modifiers still down once its own is taken away.
                Held &= ~modifier;
                if (widget)
                    QTest::keyRelease(widget, key, Held);
            }
        if (widget)
            QTest::keyRelease(widget, Qt::Key_Shift, Qt::NoModifier);
        Held = {};
        HeldOn = nullptr;
        Settle();
    }

    // The bar's controls left to right: "[label]" and the button captions.
    std::vector<std::string> BarTexts() const
    {
        std::vector<std::string> texts;
        for (QWidget *control : BarControls()) {
            if (auto *label = qobject_cast<QLabel *>(control))
                texts.push_back("[" + label->text().toStdString() + "]");
            else if (auto *button = qobject_cast<QToolButton *>(control))
                texts.push_back(button->text().toStdString());
        }
        return texts;
    }
    // Direct children of the shortcut bar sorted by x, since findChildren does not give them in
    // left-to-right order.
    QList<QWidget *> BarControls() const
    {
        QList<QWidget *> controls =
            Module->ShortcutBar()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        std::sort(controls.begin(), controls.end(),
                  [](QWidget *a, QWidget *b) { return a->x() < b->x(); });
        return controls;
    }
    // Matches the whole caption, e.g. "F8 - Check"; a null result lets tests check that a button
    // is gone.
    QToolButton *BarButton(const std::string &caption) const
    {
        for (QWidget *control : BarControls())
            if (auto *button = qobject_cast<QToolButton *>(control))
                if (button->text().toStdString() == caption)
                    return button;
        return nullptr;
    }

    // The order Ctrl, Shift, Alt sets both the press order in HoldModifiers and the release order
    // in ReleaseModifiers.
    static inline const std::vector<std::pair<Qt::KeyboardModifier, Qt::Key>> kModifierKeys = {
        {Qt::ControlModifier, Qt::Key_Control},
        {Qt::ShiftModifier, Qt::Key_Shift},
        {Qt::AltModifier, Qt::Key_Alt}};

    TEKTestServer Server;
    TEKRecordingHooks Hooks;
    std::vector<std::string> Log;
    // Form ids of the formclose requests, in the order they arrived.
    std::vector<int> Closed;
    QPointer<TRecordingModule> Module;
    QPointer<QWidget> HeldOn;
    // Modifiers the test holds now, so ReleaseModifiers knows which keys to let go.
    Qt::KeyboardModifiers Held;
};

TEST_F(ModuleTabsTest, OneTabPerOpenWindowTheNewOneSelected)
{
    MakeModule();
    // There is no panel before the first child; opening a window makes it.
    EXPECT_EQ(Module->TabPanel(), nullptr);
    const std::vector<TEKCForm *> forms = Open(3);

    ASSERT_NE(Module->TabPanel(), nullptr);
    ASSERT_NE(Module->TabStrip(), nullptr);
    EXPECT_EQ(TabCaptions(), (std::vector<std::string>{"Form 40", "Form 41", "Form 42"}));
    EXPECT_EQ(ListedInstances(), (std::vector<int>{7, 8, 9}));
    // The newest window is the active one and its tab is current: index 2 for the third.
    EXPECT_EQ(Module->TabStrip()->currentIndex(), 2);
    EXPECT_EQ(Module->ActiveChild(), forms[2]);
    // The panel sits above the windows, across the whole width.
    EXPECT_EQ(Module->TabPanel()->height(), 23);
    EXPECT_LE(Module->TabPanel()->geometry().bottom(), Module->MdiArea()->geometry().top());
    EXPECT_EQ(Module->TabStrip()->width(), Module->TabPanel()->width());
    EXPECT_EQ(Module->TabCloseButton(), nullptr) << "without \"modulewinmax\"";
    EXPECT_EQ(Module->TabStrip()->focusPolicy(), Qt::NoFocus);

    // Closing the middle one takes its tab away, the others keep theirs.
    ASSERT_TRUE(forms[1]->CloseWindow());
    Settle();
    EXPECT_EQ(TabCaptions(), (std::vector<std::string>{"Form 40", "Form 42"}));
    EXPECT_EQ(ListedInstances(), (std::vector<int>{7, 9}));
    // The test does not fix which neighbour becomes active after the close, only that the current
    // tab and the active child agree.
    const int selected = Module->TabStrip()->currentIndex();
    ASSERT_GE(selected, 0);
    EXPECT_EQ(Module->ActiveChild()->Instance, ListedInstances()[std::size_t(selected)]);

    // The last one closed takes the panel along; the next window makes it again.
    forms[0]->CloseWindow();
    forms[2]->CloseWindow();
    Settle();
    EXPECT_EQ(Module->TabPanel(), nullptr);
    EXPECT_EQ(Module->TabStrip(), nullptr);
    // Checks that no QTabBar is left among the children at all, not only that the accessor returns
    // null.
    EXPECT_EQ(Module->findChildren<QTabBar *>().size(), 0);
    EXPECT_EQ(Module->WindowList->Count(), 0);
    Open(1);
    ASSERT_NE(Module->TabStrip(), nullptr);
    EXPECT_EQ(TabCaptions(), std::vector<std::string>{"Form 40"});
    EXPECT_EQ(Module->TabStrip()->currentIndex(), 0);
    // Exactly one strip after it is made again, so the old one did not linger.
    EXPECT_EQ(Module->findChildren<QTabBar *>().size(), 1);
}

// One key press: From and To are indexes into the three forms the test opens.
struct TSwitchCase
{
    const char *Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
    int From;
    int To;
};

class ModuleTabsSwitchTest : public ModuleTabsTest,
                             public ::testing::WithParamInterface<TSwitchCase>
{
};

TEST_P(ModuleTabsSwitchTest, KeysStepThroughTheTabsWrapping)
{
    const TSwitchCase &c = GetParam();
    MakeModule();
    const std::vector<TEKCForm *> forms = Open(3);
    // Activated by instance, so each case starts from a chosen window and not from the one opened
    // last.
    Module->ActivateWindow(forms[std::size_t(c.From)]->Instance);
    Settle();
    ASSERT_EQ(Module->ActiveChild(), forms[std::size_t(c.From)]);
    ASSERT_EQ(Module->TabStrip()->currentIndex(), c.From);

    // The key goes to the form widget itself, as it would from inside the child.
    QTest::keyClick(forms[std::size_t(c.From)], c.Key, c.Modifiers);
    Settle();

    EXPECT_EQ(Module->ActiveChild(), forms[std::size_t(c.To)]);
    EXPECT_EQ(Module->TabStrip()->currentIndex(), c.To);
    EXPECT_TRUE(Log.empty()) << "no server action runs";
}

// Forward keys wrap from the last tab (2) to the first (0), and backward ones from 0 to 2. Qt
// reports Shift+Tab as Key_Backtab, hence Backtab with Ctrl+Shift.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleTabsSwitchTest,
    ::testing::Values(
        TSwitchCase{"CtrlTabFromTheLastToTheFirst", Qt::Key_Tab, Qt::ControlModifier, 2, 0},
        TSwitchCase{"CtrlTabToTheNext", Qt::Key_Tab, Qt::ControlModifier, 0, 1},
        TSwitchCase{"CtrlShiftTabFromTheFirstToTheLast", Qt::Key_Backtab,
                    Qt::ControlModifier | Qt::ShiftModifier, 0, 2},
        TSwitchCase{"CtrlShiftTabToThePrevious", Qt::Key_Backtab,
                    Qt::ControlModifier | Qt::ShiftModifier, 2, 1},
        TSwitchCase{"CtrlF6FromTheLastToTheFirst", Qt::Key_F6, Qt::ControlModifier, 2, 0},
        TSwitchCase{"CtrlShiftF6FromTheFirstToTheLast", Qt::Key_F6,
                    Qt::ControlModifier | Qt::ShiftModifier, 0, 2}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(ModuleTabsTest, NoTabsWithoutTheSettingAndTheKeysSwitchNothing)
{
    // Turned off before MakeModule, so no panel or list is ever made.
    SettingValues().ModuleWinTabs = false;
    MakeModule();
    const std::vector<TEKCForm *> forms = Open(3);
    EXPECT_EQ(Module->TabPanel(), nullptr);
    EXPECT_EQ(Module->TabStrip(), nullptr);
    // Without tabs the WindowList stays empty as well.
    EXPECT_EQ(Module->WindowList->Count(), 0);
    EXPECT_TRUE(Module->findChildren<QTabBar *>().isEmpty());
    ASSERT_EQ(Module->ActiveChild(), forms[2]);

    const std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys = {
        {Qt::Key_Tab, Qt::ControlModifier},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_F6, Qt::ControlModifier},
        {Qt::Key_F6, Qt::ControlModifier | Qt::ShiftModifier}};
    // Each key, forward or backward, has to leave the third form active.
    for (const auto &[key, modifiers] : keys) {
        QTest::keyClick(forms[2], key, modifiers);
        Settle();
        EXPECT_EQ(Module->ActiveChild(), forms[2]) << key;
    }
    // Closing still works without tabs.
    forms[1]->CloseWindow();
    Settle();
    EXPECT_EQ(Module->FormWindows().size(), 2);
}

TEST_F(ModuleTabsTest, PickingATabBringsItsWindowToTheFront)
{
    MakeModule();
    const std::vector<TEKCForm *> forms = Open(3);
    QTabBar *strip = Module->TabStrip();
    ASSERT_NE(strip, nullptr);

    // Clicks the centre of a tab's rectangle, as a user would, instead of setting the index
    // directly.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(0).center());
    Settle();
    EXPECT_EQ(Module->ActiveChild(), forms[0]);
    EXPECT_EQ(strip->currentIndex(), 0);

    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->tabRect(1).center());
    Settle();
    EXPECT_EQ(Module->ActiveChild(), forms[1]);
    EXPECT_TRUE(Log.empty());
}

// The Window menu of the menu bar shown (the active child's once there is
// one), as it is when it opens.
QMenu *OpenedWindowMenu(QMainWindow &module)
{
    // Searches the top-level menus of the bar shown now; emitting aboutToShow lets the menu
    // rebuild its window entries and enabled states, as a real opening would.
    for (QAction *action : module.menuBar()->actions())
        if (QMenu *menu = action->menu(); menu && menu->property("groupIndex").toInt() == 7) {
            emit menu->aboutToShow();
            return menu;
        }
    return nullptr;
}

// The first action whose text equals the given one exactly, "&" mnemonics included; null if there
// is none.
QAction *MenuItem(QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The listed windows, "*" before the checked one.
std::vector<std::string> ListedWindows(QMenu &menu)
{
    std::vector<std::string> listed;
    // Only the window entries are checkable, so the other items of the menu drop out.
    for (QAction *action : menu.actions())
        if (action->isCheckable())
            listed.push_back((action->isChecked() ? "*" : "") + action->text().toStdString());
    return listed;
}

TEST_F(ModuleTabsTest, TheWindowMenuListsTheOpenWindowsAndActivatesThePickedOne)
{
    MakeModule();
    QMenu *menu = OpenedWindowMenu(*Module);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(ListedWindows(*menu).empty());
    // t24 and t25 are the cascade and tile items; both stay off while no window is open.
    EXPECT_FALSE(MenuItem(*menu, "t24")->isEnabled()) << "cascade without windows";
    EXPECT_FALSE(MenuItem(*menu, "t25")->isEnabled()) << "tile without windows";

    const std::vector<TEKCForm *> forms = Open(3);
    menu = OpenedWindowMenu(*Module);
    ASSERT_NE(menu, nullptr);
    // Entries are numbered "&1", "&2" and so on in the order the windows opened, and the newest is
    // checked.
    EXPECT_EQ(ListedWindows(*menu),
              (std::vector<std::string>{"&1 Form 40", "&2 Form 41", "*&3 Form 42"}));
    EXPECT_TRUE(MenuItem(*menu, "t24")->isEnabled());
    EXPECT_TRUE(MenuItem(*menu, "t25")->isEnabled());

    MenuItem(*menu, "&1 Form 40")->trigger();
    Settle();
    EXPECT_EQ(Module->ActiveChild(), forms[0]);
    EXPECT_EQ(Module->TabStrip()->currentIndex(), 0);
    menu = OpenedWindowMenu(*Module);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ListedWindows(*menu),
              (std::vector<std::string>{"*&1 Form 40", "&2 Form 41", "&3 Form 42"}));

    ASSERT_TRUE(forms[1]->CloseWindow());
    Settle();
    menu = OpenedWindowMenu(*Module);
    ASSERT_NE(menu, nullptr);
    // Numbers are given again after a close: Form 42 moves from &3 to &2.
    EXPECT_EQ(ListedWindows(*menu), (std::vector<std::string>{"*&1 Form 40", "&2 Form 42"}));
    EXPECT_TRUE(Log.empty());
}

TEST_F(ModuleTabsTest, CascadeAndTileArrangeTheOpenWindows)
{
    MakeModule();
    const std::vector<TEKCForm *> forms = Open(3);
    QMenu *menu = OpenedWindowMenu(*Module);
    ASSERT_NE(menu, nullptr);
    // The viewport's own rect, in the coordinates that sub-window geometry uses.
    const QRect area = Module->MdiArea()->viewport()->rect();

    MenuItem(*menu, "t24")->trigger();
    Settle();
    std::vector<QPoint> corners;
    for (TEKCForm *form : forms) {
        EXPECT_FALSE(form->SubWindow()->isMaximized());
        corners.push_back(form->SubWindow()->pos());
    }
    // Each window a step down and to the right of the one before.
    std::sort(corners.begin(), corners.end(),
              [](const QPoint &a, const QPoint &b) { return a.y() < b.y(); });
    EXPECT_LT(corners[0].x(), corners[1].x());
    EXPECT_LT(corners[0].y(), corners[1].y());
    EXPECT_LT(corners[1].y(), corners[2].y());

    menu = OpenedWindowMenu(*Module);
    ASSERT_NE(menu, nullptr);
    MenuItem(*menu, "t25")->trigger();
    Settle();
    // Each tile lies inside the viewport and overlaps none of the tiles after it, so no pair
    // overlaps.
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const QRect tile = forms[i]->SubWindow()->geometry();
        EXPECT_FALSE(forms[i]->SubWindow()->isMaximized());
        EXPECT_TRUE(area.contains(tile)) << i;
        for (std::size_t j = i + 1; j < forms.size(); ++j)
            EXPECT_FALSE(tile.intersects(forms[j]->SubWindow()->geometry())) << i << " " << j;
    }
}

TEST_F(ModuleTabsTest, ADocumentWindowAndItsTabCarryTheDocumentsTitle)
{
    MakeModule();
    Open(1);
    // Form 14 gets a showdoc description from Answer, so its Browser is a document view.
    TEKCForm *document = Module->OpenForm({Module->ModuleId(), 14, 0, -1});
    ASSERT_NE(document, nullptr);
    Settle();
    // Nothing shown yet: the form's name.
    EXPECT_EQ(TabCaptions(), (std::vector<std::string>{"Form 40", "Document"}));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("doc1.html");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The title holds a line break and double spaces, which the window title collapses to single
    // spaces: "Items of March".
    file.write("<html><head><title>Items\n  of  March</title></head><body>x</body></html>");
    file.close();
    // A null here means the document form was given another kind of browser.
    auto *view = qobject_cast<TEKCDocumentView *>(document->Browser);
    ASSERT_NE(view, nullptr);
    view->ShowFile(path);
    Settle();
    // The title reaches the form, its sub-window, its tab and its Window menu entry alike.
    EXPECT_EQ(document->windowTitle().toStdString(), "Items of March");
    EXPECT_EQ(document->SubWindow()->windowTitle().toStdString(), "Items of March");
    EXPECT_EQ(TabCaptions(), (std::vector<std::string>{"Form 40", "Items of March"}));
    QMenu *menu = OpenedWindowMenu(*Module);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(ListedWindows(*menu), (std::vector<std::string>{"&1 Form 40", "*&2 Items of March"}));
}

TEST_F(ModuleTabsTest, WindowWhoseDataDoesNotLoadLeavesNoTab)
{
    MakeModule();
    Open(1);
    // LoadData of form 66 fails, so OpenForm returns null and neither a tab nor a list entry stays
    // behind.
    EXPECT_EQ(Module->OpenForm({Module->ModuleId(), 66, 2, 30}), nullptr);
    Settle();
    EXPECT_EQ(TabCaptions(), std::vector<std::string>{"Form 40"});
    EXPECT_EQ(ListedInstances(), std::vector<int>{7});
    // The tab that was there stays current.
    EXPECT_EQ(Module->TabStrip()->currentIndex(), 0);

    // Alone, it takes the panel it made along.
    Module->FormWindows().first()->CloseWindow();
    Settle();
    EXPECT_EQ(Module->OpenForm({Module->ModuleId(), 66, 2, 31}), nullptr);
    Settle();
    // Neither the panel nor any strip is left over from the failed window.
    EXPECT_EQ(Module->TabPanel(), nullptr);
    EXPECT_TRUE(Module->findChildren<QTabBar *>().isEmpty());
    EXPECT_TRUE(Module->FormWindows().isEmpty());
}

TEST_F(ModuleTabsTest, ActivatingAnInstanceNoChildHasDoesNothing)
{
    MakeModule();
    const std::vector<TEKCForm *> forms = Open(2);
    // Instance 77 belongs to no child; both calls must leave the active child and the list as they
    // were.
    Module->ActivateWindow(77);
    Module->RemoveWindowTab(77);
    Settle();
    EXPECT_EQ(Module->ActiveChild(), forms[1]);
    EXPECT_EQ(ListedInstances(), (std::vector<int>{7, 8}));
    // Painting is left on when the instance is not found.
    EXPECT_TRUE(Module->updatesEnabled());
}

TEST_F(ModuleTabsTest, WithModuleWinMaxTheCloseButtonClosesTheActiveChild)
{
    SettingValues().ModuleWinMax = true;
    MakeModule();
    const std::vector<TEKCForm *> forms = Open(2);
    QWidget *panel = Module->TabPanel();
    QToolButton *close = Module->TabCloseButton();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(panel->children().first(), close) << "the button is the panel's first child";
    // The 18 by 18 button sits 2 from the top, and its right edge is 1 from the panel's (width -
    // 19 + 18 = width - 1).
    EXPECT_EQ(close->geometry(), QRect(panel->width() - 19, 2, 18, 18));
    // The strip gives up 21 pixels on the right for the button and its gaps, and keeps the panel's
    // height of 23.
    EXPECT_EQ(Module->TabStrip()->geometry(), QRect(0, 0, panel->width() - 21, 23));
    EXPECT_TRUE(close->text().isEmpty());
    // The button shows an icon of 15 by 15 and no text.
    EXPECT_EQ(close->icon().availableSizes().value(0), QSize(15, 15));

    // Both follow the panel's width.
    Module->resize(640, 480);
    Settle();
    EXPECT_EQ(close->x(), panel->width() - 19);
    EXPECT_EQ(Module->TabStrip()->width(), panel->width() - 21);

    // A restored child is maximised again when it is activated.
    QMdiSubWindow *active = forms[1]->SubWindow();
    ASSERT_NE(active, nullptr);
    // Restored first, so activation has something to maximise.
    active->showNormal();
    ASSERT_FALSE(active->isMaximized());
    Module->ActivateWindow(forms[1]->Instance);
    EXPECT_TRUE(active->isMaximized());
    EXPECT_TRUE(Module->updatesEnabled()) << "painting resumed";

    // The active child is form 41, so the server sees one formclose for it.
    close->click();
    Settle();
    EXPECT_EQ(Closed, std::vector<int>{41});
    EXPECT_EQ(Module->FormWindows().size(), 1);
    EXPECT_EQ(TabCaptions(), std::vector<std::string>{"Form 40"});
}

// Held is pressed on the target; WithChild opens one child with a line edit to take the keys;
// Texts is the bar expected from left to right.
struct TBarCase
{
    const char *Name;
    Qt::KeyboardModifiers Held;
    bool WithChild;
    std::vector<std::string> Texts;
};

class ModuleTabsBarTest : public ModuleTabsTest, public ::testing::WithParamInterface<TBarCase>
{
};

TEST_P(ModuleTabsBarTest, ShowsTheModifiersAndTheActionsReachableWithThem)
{
    const TBarCase &c = GetParam();
    MakeModule();
    // Without a child the keys go to the MDI area.
    QWidget *target = Module->MdiArea();
    if (c.WithChild) {
        TEKCForm *child = Open(1)[0];
        // The keys go to a line edit inside the child, as they would while the user types in a
        // form field.
        auto *edit = new QLineEdit(child);
        edit->show();
        target = edit;
    }
    HoldModifiers(target, c.Held);

    EXPECT_EQ(BarTexts(), c.Texts);
    // The label first at 5, 3; the buttons 3 apart after it (from 1 without
    // one), each as wide as its caption and 10 more.
    const QList<QWidget *> controls = BarControls();
    // right is the right edge of the control before, -1 before the first, which gives a button x
    // of 1 or right + 3.
    int right = -1;
    for (QWidget *control : controls) {
        if (qobject_cast<QLabel *>(control)) {
            EXPECT_EQ(control->pos(), QPoint(5, 3));
            EXPECT_EQ(control->height(), 18);
        } else {
            auto *button = qobject_cast<QToolButton *>(control);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->x(), right < 0 ? 1 : right + 3) << button->text().toStdString();
            EXPECT_EQ(button->y(), 1);
            EXPECT_EQ(button->height(), 18);
            EXPECT_EQ(button->width(),
                      Module->fontMetrics().horizontalAdvance(button->text()) + 10);
        }
        // A label counts as the control before as well, so the first button after a label starts 3
        // past the label's right edge.
        right = control->x() + control->width();
    }
}

// Each modifier set reaches a different set of actions. Ctrl reaches the child's Ctrl+N and the
// built-in close and switch items, and no modifier reaches every keyless action of child and
// module besides the plain keys. Alt alone shows no label, Shift alone only its label, and without
// a child only the module window's actions are left.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModuleTabsBarTest,
    ::testing::Values(
        TBarCase{"CtrlWithChild",
                 Qt::ControlModifier,
                 true,
                 {"[Ctrl]", "Ctrl+F4 - t28", "Ctrl+F6 - t29", "Ctrl+N - New", "Ctrl+Tab - t29"}},
        TBarCase{"AltAloneHasNoLabel", Qt::AltModifier, true, {"Alt+X - Extras"}},
        TBarCase{"NoneIncludesTheKeyless",
                 Qt::NoModifier,
                 true,
                 {"F7 - Orders", "F8 - Check", "Export", "Printers"}},
        TBarCase{
            "ShiftAlt", Qt::ShiftModifier | Qt::AltModifier, true, {"[??]", "Shift+Alt+D - Dump"}},
        TBarCase{"CtrlShift",
                 Qt::ControlModifier | Qt::ShiftModifier,
                 true,
                 {"[Ctrl+Shift]", "Ctrl+Shift+F6 - t30", "Ctrl+Shift+Tab - t30"}},
        TBarCase{"ShiftAloneWithChild", Qt::ShiftModifier, true, {"[Shift]"}},
        TBarCase{"NoneWithoutChild", Qt::NoModifier, false, {"F7 - Orders", "Printers"}},
        TBarCase{"CtrlWithoutChild", Qt::ControlModifier, false, {"[Ctrl]"}}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(ModuleTabsTest, BarFollowsTheModifiersAndTheActiveChild)
{
    MakeModule();
    const std::vector<TEKCForm *> forms = Open(2);
    // 0 while no modifier is held; ekssCtrl while Ctrl is held on the child.
    EXPECT_EQ(Module->ShortcutShiftState(), 0);
    HoldModifiers(forms[1], Qt::ControlModifier);
    EXPECT_EQ(Module->ShortcutShiftState(), ekssCtrl);
    EXPECT_NE(BarButton("Ctrl+N - New"), nullptr);
    ReleaseModifiers();
    EXPECT_EQ(Module->ShortcutShiftState(), 0);
    // After the release the Ctrl items go and the plain keys come back.
    EXPECT_EQ(BarButton("Ctrl+N - New"), nullptr);
    EXPECT_NE(BarButton("F8 - Check"), nullptr);

    // Without children only the module window's actions are left.
    forms[0]->CloseWindow();
    forms[1]->CloseWindow();
    Settle();
    EXPECT_EQ(BarTexts(), (std::vector<std::string>{"F7 - Orders", "Printers"}));
    // The bar repaints again once it is rebuilt.
    EXPECT_TRUE(Module->ShortcutBar()->updatesEnabled());
    Log.clear();
    BarButton("F7 - Orders")->click();
    // With no child left the module window's own action runs directly.
    EXPECT_EQ(Log, std::vector<std::string>{"module: 101"});
}

TEST_F(ModuleTabsTest, ClickingAButtonRunsItsAction)
{
    MakeModule();
    const std::vector<TEKCForm *> forms = Open(2);
    ASSERT_NE(BarButton("F8 - Check"), nullptr);
    // Each bar button carries its action id in the kCommandIdProperty property.
    EXPECT_EQ(BarButton("F8 - Check")->property(kCommandIdProperty).toInt(), 202);

    // Check runs in the active child, form 41.
    BarButton("F8 - Check")->click();
    // A module window's action goes from the active child to the module window.
    BarButton("F7 - Orders")->click();
    Settle();
    EXPECT_EQ(Log, (std::vector<std::string>{"child 41: 202", "module: 101"}));

    // Ctrl+F4 on the bar closes the active child.
    HoldModifiers(forms[1], Qt::ControlModifier);
    QToolButton *closeButton = BarButton("Ctrl+F4 - t28");
    ASSERT_NE(closeButton, nullptr);
    closeButton->click();
    Settle();
    EXPECT_EQ(Closed, std::vector<int>{41});
    EXPECT_EQ(Module->FormWindows(), QList<TEKCForm *>{forms[0]});
}

TEST_F(ModuleTabsTest, ScreenshotOfTwoFormsWithTabsAndTheShortcutBar)
{
    // ModuleWinMax also puts the close button on the tab panel in the shot.
    SettingValues().ModuleWinMax = true;
    MakeModule();
    const std::vector<TEKCForm *> forms = Open(2);
    auto *field = new QLineEdit("a field of form 41", forms[1]);
    field->setGeometry(20, 20, 240, 24);
    field->show();
    Settle();
    ASSERT_EQ(TabCaptions(), (std::vector<std::string>{"Form 40", "Form 41"}));
    ASSERT_EQ(BarTexts(),
              (std::vector<std::string>{"F7 - Orders", "F8 - Check", "Export", "Printers"}));
    // Written into the build's WEK_BIN_DIR; the test fails if the file cannot be saved.
    ASSERT_TRUE(Module->grab().save(QString(WEK_BIN_DIR) + "/module-window-tabs-shortcut-bar.png"));

    // Ctrl held on the field of form 41 changes the bar, which the second shot shows.
    HoldModifiers(field, Qt::ControlModifier);
    ASSERT_EQ(BarTexts().front(), "[Ctrl]");
    ASSERT_TRUE(
        Module->grab().save(QString(WEK_BIN_DIR) + "/module-window-tabs-shortcut-bar-ctrl.png"));
}

} // namespace
