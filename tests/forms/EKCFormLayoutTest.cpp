// A form window's bounds as the toolkit places them: inside the screen or the
// module window's area, and maximised again when it was.
#include "EKCFormLayout.h"

#include "EKBFormDesc.h"
#include "EKBProfileManager.h"
#include "EKCForm.h"
#include "EKCFormHooks.h"
#include "EKPSetting.h"
#include "EKTestReset.h"
#include "FormsTestApp.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Each test works on one form window with FormId 40 and EntityId 2, which starts at 10,20 with a
// size of 300x200. Saved and SavedValue read and write the profile entry that these tests expect
// such a form to use.
class FormLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // ResetRunState also clears the form hooks, including the profile store, so the store has
        // to be set after the reset and not before it.
        ResetRunState();
        SetFormProfileStore(&Profile);
        Form.FormDesc = std::make_unique<TEKBFormDesc>();
        Form.FormDesc->FormId = 40;
        Form.FormDesc->EntityId = 2;
        Form.move(10, 20);
        Form.resize(300, 200);
    }
    void TearDown() override
    {
        // The store is cleared before the fixture's Profile member is destroyed, so the hook is
        // left pointing at nothing rather than at a dead object.
        SetFormProfileStore(nullptr);
        ResetRunState();
    }

    // The value is raw text: x, y, width and height, followed by a fifth field "1" when the window
    // was maximised.
    void Saved(const std::string &value) { Profile.SetValue(ekpiFormCoor, "formcoor 40:2", value); }
    std::string SavedValue() const { return Profile.GetValue(ekpiFormCoor, "formcoor 40:2"); }
    static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // Members are built in declaration order, so TAppFirst calls TestApp before the TEKCForm
    // widget below is constructed.
    struct TAppFirst
    {
        TAppFirst() { TestApp(); }
    } AppFirst;
    TEKBProfileManager Profile;
    TEKCForm Form;
};

struct TScreenCase
{
    const char *Saved;
};

class FormLayoutScreenTest : public FormLayoutTest,
                             public ::testing::WithParamInterface<TScreenCase>
{
};

// The window with its frame (as estimated before it is shown) stays on the
// screen whatever the value says.
TEST_P(FormLayoutScreenTest, TheRestoredWindowIsOnTheScreen)
{
    Saved(GetParam().Saved);
    Form.LoadCoordinates();
    // pos() gives where the frame sits and size() gives the client area, which is the same pair
    // the saved value holds.
    const QRect placed(Form.pos(), Form.size());
    EXPECT_TRUE(Available().contains(placed))
        << GetParam().Saved << ": " << placed.x() << "," << placed.y() << " " << placed.width()
        << "x" << placed.height();
    EXPECT_GT(placed.width(), 0);
    EXPECT_GT(placed.height(), 0);
}

// Each value would put the window off the screen or give it no size. The cases are a far position
// with negative sizes, a position up and left of the screen, a size larger than the area, the int
// limits, and a maximised value.
INSTANTIATE_TEST_SUITE_P(Cases, FormLayoutScreenTest,
                         ::testing::Values(TScreenCase{"99999 99999 -5 -5"},
                                           TScreenCase{"-400 -300 200 100"},
                                           TScreenCase{"0 0 5000 4000"},
                                           TScreenCase{"2147483647 -2147483648 2147483647 0"},
                                           TScreenCase{"700 500 300 200 1"}));

// This test assumes a screen on which 50,60 with 400x250 fits the available area. With no fifth
// field the window is not maximised.
TEST_F(FormLayoutTest, AWindowThatFitsIsPlacedAsSaved)
{
    Saved("50 60 400 250");
    Form.LoadCoordinates();
    EXPECT_EQ(QRect(Form.pos(), Form.size()), QRect(50, 60, 400, 250));
    EXPECT_FALSE(Form.isMaximized());
}

TEST_F(FormLayoutTest, AMaximisedWindowComesBackMaximisedAndKeepsItsNormalBounds)
{
    Saved("50 60 400 250 1");
    Form.LoadCoordinates();
    Form.show();
    EXPECT_TRUE(Form.isMaximized());
    // Not the bounds it has maximised, but those it returns to.
    SaveFormBounds(Form);
    EXPECT_EQ(SavedValue(), "50 60 400 250 1");

    Form.showNormal();
    EXPECT_FALSE(Form.isMaximized());
    Form.move(70, 80);
    SaveFormBounds(Form);
    EXPECT_EQ(SavedValue(), "70 80 400 250");

    // Maximised by the user: the bounds before that are kept.
    Form.showMaximized();
    SaveFormBounds(Form);
    EXPECT_EQ(SavedValue(), "70 80 400 250 1");
}

TEST_F(FormLayoutTest, AFormWindowStaysInsideTheModuleWindowsArea)
{
    // Inside a module window, the bounds are clamped to the MDI area's viewport rather than to the
    // screen.
    QMainWindow module;
    auto *area = new QMdiArea(&module);
    module.setCentralWidget(area);
    module.resize(640, 480);
    module.show();
    auto *child = new TEKCForm;
    child->FormDesc = std::make_unique<TEKBFormDesc>();
    child->FormDesc->FormId = 40;
    child->FormDesc->EntityId = 2;
    QMdiSubWindow *subWindow = area->addSubWindow(child);
    child->SetSubWindow(subWindow);
    subWindow->show();
    const QSize viewport = area->viewport()->size();
    // A viewport this small would mean the area has not been laid out, and the checks below would
    // then measure nothing.
    ASSERT_GT(viewport.width(), 100);

    Saved("5000 -70 250 150");
    child->LoadCoordinates();
    // The x of 5000 is pulled back so the right edge meets the viewport's, and a y of -70 becomes
    // 0. For example, a viewport 620 wide gives 370,0,250,150.
    EXPECT_EQ(subWindow->geometry(), QRect(viewport.width() - 250, 0, 250, 150));

    Saved("10 10 9000 9000");
    child->LoadCoordinates();
    // A size of 9000x9000 shrinks to the viewport, and the window moves to 0,0 so it fits.
    EXPECT_EQ(subWindow->geometry(), QRect(QPoint(0, 0), viewport));

    // A form window maximised in the area saves the bounds it had before.
    subWindow->move(20, 30);
    subWindow->resize(200, 100);
    subWindow->showMaximized();
    SaveFormBounds(*child);
    // Unlike a top-level window, a subwindow maximised in the area saves only the four numbers and
    // no "1".
    EXPECT_EQ(SavedValue(), "20 30 200 100");
}

} // namespace
