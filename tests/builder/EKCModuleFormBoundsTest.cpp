// What one server answer can make the module window open is bounded: the
// forms its post-actions open, and the windows open at once. Against the
// loopback test server.

#include "EKCModuleForm.h"

#include "EKBActions.h"
#include "EKCModuleLogic.h"
#include "EKXML.h"
#include "../forms/ModuleWindowTestBase.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ModuleFormBoundsTest : public TModuleWindowTestBase
{
protected:
    TEKTestAnswer Answer(const TEKTestRequest &request) override
    {
        TEKXML doc;
        if (doc.LoadFromStream(request.Body) != 0)
            return TEKTestAnswer::Xml("<error><code>1</code><text>bad</text></error>");
        const std::string root(doc.Name());
        if (root == "formdesc")
            return TEKTestAnswer::Xml(
                "<re_formdesc formid=\"40\" entityid=\"2\"><type>freeform</type>"
                "<name>Note</name><contents type=\"datagroup\"><id>9</id><pkid>0</pkid>"
                "<items><item caption=\"Text\" fieldid=\"1\" type=\"string\" "
                "fieldlen=\"20\"/></items></contents></re_formdesc>");
        if (root == "formactions")
            return TEKTestAnswer::Xml(
                "<re_formactions defaultactionid=\"0\"><actionlist/></re_formactions>");
        return TEKTestAnswer::Xml("<re_" + root + "/>");
    }
    // Hands the post-actions of an answer to the module window and runs them.
    void RunAnswer(const std::string &postActions)
    {
        TEKXML answer;
        ASSERT_EQ(answer.LoadFromStream("<re_action><postactions>" + postActions +
                                        "</postactions></re_action>"),
                  0);
        auto list = std::make_unique<TEKPostActionList>();
        ASSERT_TRUE(list->LoadFromXML(answer.FindElement("postactions")));
        Module->SetPendingPostActions(std::move(list));
        Module->PostNotice(NoticePostActions, 0);
        Settle();
    }
};

std::string OpenForms(int count, int firstInstance)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<p type=\"openform\"><formid>40</formid><entityid>2</entityid><instanceid>" +
                std::to_string(firstInstance + i) + "</instanceid></p>";
    return text;
}

// An answer that opens thousands of forms opens the bound's worth, says so
// once, and leaves the window answering.
TEST_F(ModuleFormBoundsTest, OneAnswerOpensAtMostTheBoundOfForms)
{
    RunAnswer(OpenForms(kMaxFormsPerAnswer + 300, 1));
    EXPECT_EQ(Module->FormWindows().size(), kMaxFormsPerAnswer);
    ASSERT_EQ(Hooks.Boxes.size(), 1u);
    EXPECT_EQ(Hooks.Boxes[0], "error: opening form\r\n" + TooManyFormsText(kMaxFormsPerAnswer));
    // The next answer may open forms again.
    Hooks.Boxes.clear();
    RunAnswer(OpenForms(1, 1000));
    EXPECT_EQ(Module->FormWindows().size(), kMaxFormsPerAnswer + 1);
    EXPECT_TRUE(Hooks.Boxes.empty());
}

// Once the bound of windows is open, a further form is refused before any
// request, with the reason.
TEST_F(ModuleFormBoundsTest, TheOpenWindowsAreBounded)
{
    for (int i = 0; i < kMaxOpenWindows; ++i)
        ASSERT_NE(Module->OpenForm({Module->ModuleId(), 40, 2, i + 1}), nullptr) << i;
    Server.ClearRequests();
    EXPECT_EQ(Module->OpenForm({Module->ModuleId(), 40, 2, 500}), nullptr);
    EXPECT_EQ(Server.RequestCount(), 0u);
    ASSERT_EQ(Hooks.Boxes.size(), 1u);
    EXPECT_EQ(Hooks.Boxes[0], "error: opening form\r\n" + TooManyWindowsText());
    EXPECT_EQ(Module->FormWindows().size(), kMaxOpenWindows);
}

} // namespace
