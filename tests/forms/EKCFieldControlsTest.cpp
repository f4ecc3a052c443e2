// The field controls of a free form against a server that names local files:
// a path that "getdata" or "setformdata" aims at a file field never reaches
// the field, and only a path the user typed or chose is uploaded. Run against
// the loopback test server with the real module window.

#include "EKCFieldControls.h"

#include "EKBActions.h"
#include "EKCForm.h"
#include "EKXML.h"
#include "ModuleWindowTestBase.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int kForm = 40;
constexpr int kInstance = 7;
constexpr int kSave = 201;

// A form with a note, an editable file field, a read-only one and a field
// whose caption looks like markup.
std::string FormDescAnswer()
{
    return "<re_formdesc formid=\"40\" entityid=\"2\"><type>freeform</type><name>Upload</name>"
           "<contents type=\"datagroup\"><id>9</id><pkid>0</pkid><items>"
           "<item caption=\"Note\" fieldid=\"1\" type=\"string\" fieldlen=\"40\"/>"
           "<item caption=\"Attachment\" fieldid=\"2\" type=\"file\" fieldlen=\"0\"/>"
           "<item caption=\"Archived copy\" fieldid=\"3\" type=\"file\" fieldlen=\"0\" "
           "readonly=\"1\"/>"
           "<item caption=\"<img src='/dev/zero'><a href='file:///tmp/evil.desktop'>Open</a>\" "
           "fieldid=\"4\" "
           "type=\"string\" fieldlen=\"40\"/>"
           "</items></contents></re_formdesc>";
}

std::string ActionsAnswer()
{
    return "<re_formactions defaultactionid=\"201\"><actionlist><action id=\"201\" "
           "category=\"3\"><name><![CDATA[Save]]></name><shortcut>F2</shortcut></action>"
           "</actionlist></re_formactions>";
}

class FieldControlsTest : public TModuleWindowTestBase
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "wek-fields-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Folder = pattern;
        Secret = Folder / "secret.txt";
        std::ofstream(Secret) << "the user's private file";
        TModuleWindowTestBase::SetUp();
    }
    void TearDown() override
    {
        TModuleWindowTestBase::TearDown();
        std::error_code ignored;
        fs::remove_all(Folder, ignored);
    }

    TEKTestAnswer Answer(const TEKTestRequest &request) override
    {
        if (request.Target.size() > 7 &&
            request.Target.compare(request.Target.size() - 7, 7, "/upload") == 0) {
            std::lock_guard<std::mutex> lock(FMutex);
            Roots.push_back("upload");
            return TEKTestAnswer::Xml("<re_upload/>");
        }
        TEKXML doc;
        if (doc.LoadFromStream(request.Body) != 0)
            return TEKTestAnswer::Xml("<error><code>1</code><text>bad</text></error>");
        const std::string root(doc.Name());
        std::lock_guard<std::mutex> lock(FMutex);
        Roots.push_back(root);
        if (root == "formdesc")
            return TEKTestAnswer::Xml(FormDescAnswer());
        if (root == "formactions")
            return TEKTestAnswer::Xml(ActionsAnswer());
        if (root == "getdata")
            return TEKTestAnswer::Xml(GetDataAnswer);
        if (root == "action")
            return TEKTestAnswer::Xml(ActionAnswer);
        return TEKTestAnswer::Xml("<re_" + root + "/>");
    }

    std::vector<std::string> RootsSeen()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return Roots;
    }
    void ForgetRoots()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        Roots.clear();
    }

    TEKCForm *Open()
    {
        TEKCForm *form = Module->OpenForm({Module->ModuleId(), kForm, 2, kInstance});
        Settle();
        return form;
    }
    static QLineEdit *Edit(TEKCForm *form, const char *name)
    {
        return qobject_cast<QLineEdit *>(form->FindControl(name));
    }
    std::string SecretPath() const { return Secret.string(); }

    fs::path Folder;
    fs::path Secret;
    std::mutex FMutex;
    std::vector<std::string> Roots;
    std::string GetDataAnswer = "<re_getdata/>";
    std::string ActionAnswer = "<re_action/>";
};

// "getdata" fills the file fields with a local path, as a "string" (which an
// edit would take) and as a "file": neither reaches a field, and the save
// that follows uploads nothing.
TEST_F(FieldControlsTest, PathsFromGetdataNeverReachAFileField)
{
    for (const char *type : {"string", "file"}) {
        GetDataAnswer = "<re_getdata><values><v id=\"1\" type=\"string\">kept</v>"
                        "<v id=\"2\" type=\"" +
                        std::string(type) + "\">" + SecretPath() + "</v><v id=\"3\" type=\"" +
                        type + "\">////" + SecretPath() + "</v></values></re_getdata>";
        TEKCForm *form = Open();
        ASSERT_NE(form, nullptr) << type;
        EXPECT_EQ(Edit(form, "c1")->text(), "kept") << type;
        EXPECT_EQ(Edit(form, "c2")->text(), "") << type;
        EXPECT_EQ(Edit(form, "c3")->text(), "") << type;
        ForgetRoots();
        form->ExecuteAction(kSave);
        EXPECT_EQ(RootsSeen(), std::vector<std::string>{"action"}) << type;
        form->CloseWindow();
        Settle();
    }
    EXPECT_TRUE(Hooks.Boxes.empty());
}

// A "setformdata" post-action aims the path at the file fields: they stay
// empty, the other values are set, and the next save uploads nothing.
TEST_F(FieldControlsTest, PathsFromSetformdataNeverReachAFileField)
{
    TEKCForm *form = Open();
    ASSERT_NE(form, nullptr);
    ActionAnswer = "<re_action><postactions><pa type=\"setformdata\"><formvalues>"
                   "<item id=\"1\" type=\"string\"><![CDATA[set]]></item>"
                   "<item id=\"2\" type=\"string\"><![CDATA[" +
                   SecretPath() + "]]></item><item id=\"3\" type=\"string\"><![CDATA[" +
                   SecretPath() + "]]></item></formvalues></pa></postactions></re_action>";
    form->ExecuteAction(kSave);
    Settle();
    EXPECT_EQ(Edit(form, "c1")->text(), "set");
    EXPECT_EQ(Edit(form, "c2")->text(), "");
    EXPECT_EQ(Edit(form, "c3")->text(), "");
    ActionAnswer = "<re_action/>";
    ForgetRoots();
    form->ExecuteAction(kSave);
    EXPECT_EQ(RootsSeen(), std::vector<std::string>{"action"});
}

// Whatever a read-only file field holds, the user did not choose it: it is
// not sent. The editable field's path, as the user typed it, is.
TEST_F(FieldControlsTest, OnlyAPathTheUserCouldEnterIsUploaded)
{
    TEKCForm *form = Open();
    ASSERT_NE(form, nullptr);
    EXPECT_FALSE(Edit(form, "c3")->isEnabled());
    Edit(form, "c3")->setText(QString::fromStdString(SecretPath()));
    ForgetRoots();
    form->ExecuteAction(kSave);
    EXPECT_EQ(RootsSeen(), std::vector<std::string>{"action"});

    Edit(form, "c2")->setText(QString::fromStdString(SecretPath()));
    ForgetRoots();
    form->ExecuteAction(kSave);
    EXPECT_EQ(RootsSeen(), (std::vector<std::string>{"upload", "action"}));
}

// Captions are the server's words: a caption that looks like markup shows as
// written, and no label of the form turns text into markup or links.
TEST_F(FieldControlsTest, CaptionsShowAsPlainText)
{
    TEKCForm *form = Open();
    ASSERT_NE(form, nullptr);
    const QList<QLabel *> labels = form->findChildren<QLabel *>();
    ASSERT_FALSE(labels.isEmpty());
    bool hostileShown = false;
    for (const QLabel *label : labels) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        EXPECT_FALSE(label->openExternalLinks());
        hostileShown = hostileShown || label->text().startsWith("<img src='/dev/zero'>");
    }
    QStringList texts;
    for (const QLabel *label : labels)
        texts << label->text();
    EXPECT_TRUE(hostileShown) << texts.join(" | ").toStdString();
}

} // namespace
