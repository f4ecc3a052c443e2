/*
 * Tests how windows fetch documents from the server, show them in document windows or save them to
 * a file the user picks, and how a free form's file fields are uploaded before an action is sent.
 * A loopback test server answers each request by the root element of its XML body, or by an
 * "/upload" target, and the tests steer those answers through shared fields: a delay, dropped
 * answers, and the action's answer. Each test gets a fresh folder set as the executable's folder.
 * The file dialogs are answered by lambdas and message boxes land in recording hooks, so tests set
 * the user's choices and read what was shown. DocumentTest drives a module window; FileFieldTest
 * builds a free form with two file fields and a file-name field.
 */
#include "EKCBuilder.h"

#include "EKBActions.h"
#include "EKBFormDesc.h"
#include "EKCDocLogic.h"
#include "EKCForm.h"
#include "EKCFormHooks.h"
#include "EKCLog.h"
#include "EKCModuleForm.h"
#include "EKCWidgetProperties.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "FormsTestApp.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Matches on the end of the target, so "/app/upload" (11 chars) compares its last 7 chars from
// index 4; targets shorter than 7 chars are never uploads.
bool IsUpload(const TEKTestRequest &request)
{
    return request.Target.size() >= 7 &&
           request.Target.compare(request.Target.size() - 7, 7, "/upload") == 0;
}

// The root element's name of an XML request; "upload" for an upload.
std::string RootOf(const TEKTestRequest &request)
{
    // Upload bodies are multipart, not XML, so they are named by their target before any body
    // parsing.
    if (IsUpload(request))
        return "upload";
    const std::string &body = request.Body;
    // The search starts after the declaration's closing "?>", so the root is the first tag that
    // follows it.
    const std::size_t open = body.find('<', body.find("?>") + 2);
    // The name ends at '>', '/' or a space, e.g. "<getdoc moduleid=..." gives "getdoc" and
    // "<action>" gives "action".
    const std::size_t end = body.find_first_of(">/ ", open);
    return body.substr(open + 1, end - open - 1);
}

// The value of an attribute of the root element.
std::string AttributeOf(const std::string &body, const std::string &name)
{
    // The leading space and the quote keep "docid" from matching inside a longer attribute name;
    // the first match anywhere in the body wins.
    const std::string marker = " " + name + "=\"";
    const std::size_t at = body.find(marker);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + marker.size();
    // The value runs up to the next quote as written, with no entity unescaping.
    return body.substr(from, body.find('"', from) - from);
}

std::string ChildText(const std::string &body, const std::string &name)
{
    // Only a tag written without attributes matches, and the text stops at the next '<', so a
    // child holding elements yields only the text before them.
    const std::string open = "<" + name + ">";
    const std::size_t at = body.find(open);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + open.size();
    return body.substr(from, body.find('<', from) - from);
}

std::string ReadFile(const fs::path &file)
{
    // Binary mode keeps bytes such as "\r\n" unchanged, which the byte-exact comparisons of
    // uploads and saved documents rely on.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const fs::path &file, const std::string &bytes)
{
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before the test goes on.
    std::ofstream(file, std::ios::binary) << bytes;
}

std::string DocumentHtml(const std::string &docId)
{
    // The docid goes into the heading so a test can tell which document reached which file, e.g.
    // docid 5 gives "Invoice 5"; written files are expected to hold this plus a trailing "\n".
    return "<html><head><meta charset=\"utf-8\"></head><body><h1>Invoice " + docId +
           "</h1><p>Total due: <b>12.50</b></p><ul><li>Paper, 2 boxes</li>"
           "<li>Toner</li></ul></body></html>";
}

// The loopback server as the documents and files need it, the executable's
// folder with its "temp" folder in a fresh place, and the file dialogs
// answered by the test.
class DocumentTestBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The application object must exist before widgets and the server are used.
        TestApp();
        ASSERT_TRUE(Server.Running());
        // Also called in TearDown, so each test starts from the same run state.
        ResetRunState();
        std::string pattern = (fs::temp_directory_path() / "wek-documents-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, so the writable buffer of pattern ends up
        // holding the created folder's path.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Folder = pattern;
        // Document files and the run counter are written into this "temp" folder, as DocumentFile
        // and the failed-document test show.
        fs::create_directory(Folder / "temp");
        SetExeFolder(Folder.string());
        // With Path "app", uploads reach the server as "/app/upload".
        SettingValues().Host = Server.Host();
        SettingValues().Port = Server.Port();
        SettingValues().Path = "app";
        // The client is created after the settings are filled in, so it is made with the server's
        // host and port.
        ASSERT_TRUE(CreateHttpClient());
        SetGuiHooks(&Hooks);
        // Form texts become "t" plus their id, so no text table is needed.
        SetFormTextSource([](int id) { return "t" + std::to_string(id); });
        // The open dialog counts its calls and returns OpenChoice; the save dialog records the
        // offered name and returns SaveChoice. The tests use an empty choice as a cancel.
        SetFileDialogs({[this](QWidget *) {
                            ++OpenDialogs;
                            return OpenChoice;
                        },
                        [this](QWidget *, const std::string &suggested) {
                            Suggestions.push_back(suggested);
                            return SaveChoice;
                        }});
        // DocumentDelayMs and ActionAnswer are changed under Mutex and the drop flags are atomics;
        // the handler reads them the same way.
        Server.SetHandler([this](const TEKTestRequest &request) { return Answer(request); });
    }
    void TearDown() override
    {
        // Pending events and deferred deletes run while the recording hooks are still installed.
        Settle();
        SetGuiHooks(nullptr);
        ResetRunState();
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(Folder, ignored);
    }

    TEKTestAnswer Answer(const TEKTestRequest &request)
    {
        const std::string root = RootOf(request);
        if (root == "upload") {
            TEKTestAnswer answer;
            // Uploads get an empty answer, or a dropped one when DropUploads is set, so the client
            // sees a failed call.
            answer.Drop = DropUploads;
            return answer;
        }
        if (root == "getdoc") {
            // The page echoes the request's docid, and the delay and drop flag are taken under the
            // lock.
            TEKTestAnswer answer =
                TEKTestAnswer::Xml(DocumentHtml(AttributeOf(request.Body, "docid")));
            std::lock_guard lock(Mutex);
            answer.DelayMs = DocumentDelayMs;
            answer.Drop = DropDocuments;
            return answer;
        }
        if (root == "formdesc") {
            const std::string id = ChildText(request.Body, "formid");
            const std::string head = "<re_formdesc formid=\"" + id + "\" entityid=\"" +
                                     ChildText(request.Body, "entityid") + "\">";
            // Form 14 is described as a showdoc form; any other id gets a free form with one
            // string field, field 5.
            if (id == "14")
                return TEKTestAnswer::Xml(head + "<type>showdoc</type><name>Document</name>"
                                                 "</re_formdesc>");
            return TEKTestAnswer::Xml(
                head + "<type>freeform</type><name>Form " + id +
                "</name><contents type=\"datagroup\"><id>3</id><pkid>5</pkid><items><i "
                "caption=\"Name\" fieldid=\"5\" type=\"string\" fieldlen=\"20\"/></items>"
                "</contents></re_formdesc>");
        }
        if (root == "action") {
            std::lock_guard lock(Mutex);
            // Copied under the lock, so a test can swap ActionAnswer before triggering the action.
            return TEKTestAnswer::Xml(ActionAnswer);
        }
        if (root == "formactions")
            return TEKTestAnswer::Xml(
                "<re_formactions defaultactionid=\"0\"><actionlist></actionlist></re_formactions>");
        // Any other root gets an empty "re_" element, e.g. "getdata" is answered with
        // "<re_getdata/>".
        return TEKTestAnswer::Xml("<re_" + root + "/>");
    }

    // Requests keep their arrival order, which tests index by position.
    std::vector<TEKTestRequest> RequestsOf(const std::string &root) const
    {
        std::vector<TEKTestRequest> found;
        for (const TEKTestRequest &request : Server.Requests())
            if (RootOf(request) == root)
                found.push_back(request);
        return found;
    }

    std::vector<std::string> Roots() const
    {
        std::vector<std::string> roots;
        for (const TEKTestRequest &request : Server.Requests())
            roots.push_back(RootOf(request));
        return roots;
    }

    // processEvents does not run DeferredDelete events, so they are sent explicitly; three rounds
    // also let events posted by earlier ones run.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Members are constructed in declaration order, so the application exists before Server and
    // Hooks are built.
    struct TAppFirst
    {
        TAppFirst() { TestApp(); }
    } AppFirst;
    TEKTestServer Server;
    TEKRecordingHooks Hooks;
    fs::path Folder;
    std::mutex Mutex;
    // Milliseconds the server waits before answering a getdoc.
    int DocumentDelayMs = 0;
    std::atomic<bool> DropDocuments = false;
    std::atomic<bool> DropUploads = false;
    std::string OpenChoice;
    std::string SaveChoice;
    int OpenDialogs = 0;
    // Default answer: an action with no post actions.
    std::string ActionAnswer = "<re_action/>";
    std::vector<std::string> Suggestions;
};

// --- Documents, in a module window ------------------------------------------------------

constexpr int kModuleId = 1;

class DocumentTest : public DocumentTestBase
{
protected:
    void SetUp() override
    {
        DocumentTestBase::SetUp();
        // Module is a QPointer, so if the window is destroyed during a test, TearDown's delete
        // gets null and does nothing.
        Module = new TEKCModuleForm;
        Module->resize(720, 460);
        Module->FormDesc = std::make_unique<TEKBFormDesc>();
        Module->FormDesc->FormId = kModuleId;
        Module->FormDesc->Name = "Module";
        Module->SetupModuleWindow();
        Module->show();
        Settle();
        // Requests made while setting up the window are dropped, so tests see only their own.
        Server.ClearRequests();
    }
    void TearDown() override
    {
        delete Module.data();
        DocumentTestBase::TearDown();
    }

    // The open document windows, by instance.
    std::vector<TEKCForm *> DocumentWindows() const
    {
        std::vector<TEKCForm *> windows;
        for (TEKCForm *form : Module->FormWindows())
            if (form->Instance < 0)
                windows.push_back(form);
        return windows;
    }

    std::string DocumentFile(int number) const
    {
        // E.g. run 3, number -1 gives "<Folder>/temp/f3_-1.html".
        return (Folder / "temp").string() + "/f" + std::to_string(GetRunNumber()) + "_" +
               std::to_string(number) + ".html";
    }

    QPointer<TEKCModuleForm> Module;
};

TEST_F(DocumentTest, TwoDocumentsInOneRunGetTheirNumbersAndTheirWindowsShowTheirFiles)
{
    // A child form shows that a document can be requested from a child window too, not only from
    // the module.
    TEKCForm *child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    Server.ClearRequests();

    ASSERT_TRUE(Module->ShowDocument(5));
    ASSERT_TRUE(child->ShowDocument(6));
    Settle();

    const std::vector<TEKTestRequest> requests = RequestsOf("getdoc");
    ASSERT_EQ(requests.size(), 2u);
    // The module's request carries id 5 as both doctype and docid, and asks for outtype
    // "htmlfull".
    EXPECT_NE(requests[0].Body.find(
                  "<getdoc moduleid=\"1\" doctype=\"5\" docid=\"5\" outtype=\"htmlfull\"/>"),
              std::string::npos)
        << requests[0].Body;
    EXPECT_EQ(AttributeOf(requests[1].Body, "docid"), "6");
    EXPECT_EQ(AttributeOf(requests[1].Body, "doctype"), "6");
    // No data is asked for a document window.
    EXPECT_TRUE(RequestsOf("getdata").empty());

    // The run number is part of every document file name, so it must be set once a document was
    // written.
    ASSERT_NE(GetRunNumber(), 0);
    const std::string first = DocumentFile(-1);
    const std::string second = DocumentFile(-2);
    EXPECT_EQ(ReadFile(first), DocumentHtml("5") + "\n");
    EXPECT_EQ(ReadFile(second), DocumentHtml("6") + "\n");

    const std::vector<TEKCForm *> windows = DocumentWindows();
    ASSERT_EQ(windows.size(), 2u);
    const std::string files[] = {first, second};
    const char *titles[] = {"Invoice 5", "Invoice 6"};
    for (std::size_t i = 0; i < windows.size(); ++i) {
        SCOPED_TRACE(i);
        // The first window gets Instance -1 and the second -2.
        EXPECT_EQ(windows[i]->Instance, -1 - static_cast<int>(i));
        ASSERT_NE(windows[i]->FormDesc, nullptr);
        EXPECT_EQ(windows[i]->FormDesc->FormId, kDocumentFormId);
        EXPECT_EQ(windows[i]->FormDesc->EntityId, 0);
        auto *browser = qobject_cast<QTextBrowser *>(windows[i]->Browser);
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->objectName(), "XWebBrowser");
        EXPECT_EQ(browser->source(), QUrl::fromLocalFile(QString::fromStdString(files[i])));
        EXPECT_TRUE(browser->toPlainText().contains(titles[i]));
    }
    // The document shown last becomes the active child.
    EXPECT_EQ(Module->ActiveChild(), windows[1]);
    EXPECT_TRUE(Hooks.Boxes.empty());
    // The screenshot goes into the build folder; only its saving is checked.
    const QString shot = QString(WEK_BIN_DIR) + "/document-window.png";
    ASSERT_TRUE(Module->grab().save(shot));
}

TEST_F(DocumentTest, PostActionsOfAnActionShowADocumentThenSaveOneWithoutTheServersFolder)
{
    TEKCForm *child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    const fs::path chosen = Folder / "saved.html";
    SaveChoice = chosen.string();
    {
        std::lock_guard lock(Mutex);
        // Two post actions: show document 5, then send document 55 to the client under a name with
        // parent folders.
        ActionAnswer = "<re_action><postactions>"
                       "<pa type=\"showdoc\"><showdocid>5</showdocid></pa>"
                       "<pa type=\"filetoclient\"><doctype>8</doctype><docid>55</docid>"
                       "<filename>../../.profile</filename></pa></postactions></re_action>";
    }
    Server.ClearRequests();

    child->ExecuteAction(201);
    Settle();

    // The action comes first, then getdoc for the shown document, then the form description and
    // actions of its window, then getdoc for the file to save.
    EXPECT_EQ(Roots(),
              (std::vector<std::string>{"action", "getdoc", "formdesc", "formactions", "getdoc"}));
    ASSERT_EQ(DocumentWindows().size(), 1u);
    EXPECT_EQ(ReadFile(DocumentFile(-1)), DocumentHtml("5") + "\n");
    // Only the bare name is offered in the save dialog.
    EXPECT_EQ(Suggestions, std::vector<std::string>{".profile"});
    EXPECT_EQ(ReadFile(chosen), DocumentHtml("55") + "\n");
    EXPECT_TRUE(Hooks.Boxes.empty());
}

TEST_F(DocumentTest, FailedDocumentCallShowsWritesAndOpensNothing)
{
    DropDocuments = true;
    EXPECT_FALSE(Module->ShowDocument(5));
    EXPECT_TRUE(DocumentWindows().empty());
    // Only the run counter lies in the temp folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder / "temp"), fs::directory_iterator()),
              GetRunNumber() != 0 ? 1 : 0);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});

    DropDocuments = false;
    ASSERT_TRUE(Module->ShowDocument(5));
    ASSERT_EQ(DocumentWindows().size(), 1u);
    // A failed attempt does not use up an instance number: the first window is still -1.
    EXPECT_EQ(DocumentWindows()[0]->Instance, -1);
}

TEST_F(DocumentTest, WindowDestroyedDuringTheWaitIsLeftAloneAndNothingOpens)
{
    // QPointer, so the test can see the child was destroyed.
    QPointer<TEKCForm> child = Module->OpenForm({Module->ModuleId(), 40, 2, 7});
    ASSERT_NE(child, nullptr);
    {
        std::lock_guard lock(Mutex);
        // The delay keeps ShowDocument waiting long enough for the timer below to fire inside its
        // wait.
        DocumentDelayMs = 300;
    }
    // Runs during the wait: the first events handled there.
    QTimer::singleShot(0, Module, [&child] { delete child->SubWindow(); });

    const bool shown = child->ShowDocument(5);

    EXPECT_FALSE(shown);
    EXPECT_TRUE(child.isNull());
    EXPECT_TRUE(DocumentWindows().empty());
    // The wait must end with the module no longer marked as loading.
    EXPECT_FALSE(Module->IsLoadingData());
    EXPECT_FALSE(fs::exists(DocumentFile(-1)));
    EXPECT_TRUE(Hooks.Boxes.empty());
}

struct TSaveCase
{
    // The test name's suffix.
    const char *Name;
    // The file name given for the document.
    std::string Suggested;
    // The name expected in the save dialog.
    std::string Offered;
};

class SaveDocumentTest : public DocumentTest, public ::testing::WithParamInterface<TSaveCase>
{
};

TEST_P(SaveDocumentTest, OffersTheNameWithoutFolderAndWritesTheAnswerWhereTheUserChose)
{
    const fs::path chosen = Folder / "chosen.html";
    SaveChoice = chosen.string();

    // Arguments are the doctype 8, docid 55 and the suggested file name.
    ASSERT_TRUE(Module->SaveDocumentToFile(8, 55, GetParam().Suggested));

    EXPECT_EQ(Suggestions, std::vector<std::string>{GetParam().Offered});
    const std::vector<TEKTestRequest> requests = RequestsOf("getdoc");
    ASSERT_EQ(requests.size(), 1u);
    // Unlike showing, saving sends no outtype attribute.
    EXPECT_NE(requests[0].Body.find("<getdoc moduleid=\"1\" doctype=\"8\" docid=\"55\"/>"),
              std::string::npos)
        << requests[0].Body;
    EXPECT_EQ(ReadFile(chosen), DocumentHtml("55") + "\n");
    // Nothing lands where the server's name pointed.
    EXPECT_FALSE(fs::exists(Folder / GetParam().Suggested));
    EXPECT_TRUE(Hooks.Boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveDocumentTest,
                         ::testing::Values(TSaveCase{"Plain", "invoice.html", "invoice.html"},
                                           TSaveCase{"UpTwoFolders", "../../.profile", ".profile"},
                                           TSaveCase{"Absolute", "/etc/x", "x"},
                                           TSaveCase{"WindowsPath", "..\\..\\evil.bat",
                                                     "evil.bat"}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(DocumentTest, CancellingTheSaveDialogSendsNothing)
{
    SaveChoice.clear();
    // A cancelled dialog still counts as success, with nothing sent.
    EXPECT_TRUE(Module->SaveDocumentToFile(8, 55, "invoice.html"));
    EXPECT_EQ(Suggestions.size(), 1u);
    EXPECT_EQ(Server.RequestCount(), 0u);
    EXPECT_TRUE(Hooks.Boxes.empty());
}

TEST_F(DocumentTest, FailedSaveCallLeavesTheChosenFileAsItWasAndShowsNothing)
{
    const fs::path chosen = Folder / "chosen.html";
    // The file holds older content, to show a failed call does not touch it.
    WriteFile(chosen, "the user's old file");
    SaveChoice = chosen.string();
    DropDocuments = true;

    EXPECT_FALSE(Module->SaveDocumentToFile(8, 55, "invoice.html"));

    EXPECT_EQ(ReadFile(chosen), "the user's old file");
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
}

TEST_F(DocumentTest, UnwritableChoiceIsReportedNotTakenForSaved)
{
    // The parent folder does not exist, so writing fails and the box must name the chosen path.
    SaveChoice = (Folder / "no such folder" / "x.html").string();
    EXPECT_FALSE(Module->SaveDocumentToFile(8, 55, "x.html"));
    ASSERT_EQ(Hooks.Boxes.size(), 1u);
    EXPECT_NE(Hooks.Boxes[0].find(SaveChoice), std::string::npos) << Hooks.Boxes[0];
}

// --- File fields of a free form -----------------------------------------------------------

class FileFieldTest : public DocumentTestBase
{
protected:
    void SetUp() override
    {
        DocumentTestBase::SetUp();
        // The form is built directly, without a module window.
        Form.FormDesc = std::make_unique<TEKBFormDesc>();
        Form.FormDesc->FormId = 40;
        Form.FormDesc->EntityId = 2;
        Form.FormDesc->FormType = ekftFreeForm;
        Form.FormDesc->Container->SetContainerType(ekfctDataGroup);
        Form.Instance = 7;
        Form.Actions = std::make_unique<TEKFormActions>();
        // Controls are named "c" plus the field id, so "c2" is Attachment and "c4" is Scan.
        Add("Note", 1, ekdtString);
        Add("Attachment", 2, ekdtFile);
        // The file-name field receives the bare name of a file picked with a file field's button.
        Add("File name", 3, ekdtString)->IsFileName = true;
        Add("Scan", 4, ekdtFile);
        // Building must succeed before the tests use controls.
        ASSERT_TRUE(BuildFormControls(kModuleId, Form));
        Form.resize(520, 160);
        Server.ClearRequests();
    }

    // Returns the item so a caller can set more on it, as with IsFileName.
    TEKFormDataGrItem *Add(const char *caption, int fieldId, TEKDataType type)
    {
        TEKFormDataGrItem *item = Form.FormDesc->Container->DataGroup->Add();
        item->Caption = caption;
        item->FieldId = fieldId;
        item->DataType = type;
        return item;
    }

    QLineEdit *Edit(const char *name) const
    {
        return qobject_cast<QLineEdit *>(Form.FindControl(name));
    }

    // The "..." button of the file field at that position.
    QPushButton *Button(int position) const
    {
        // Each file field's button carries its position in kFilePositionProperty; null is returned
        // if none matches.
        for (QPushButton *button : Form.findChildren<QPushButton *>())
            if (button->property(kFilePositionProperty).toInt() == position)
                return button;
        return nullptr;
    }

    TEKCForm Form;
};

TEST_F(FileFieldTest, EmptyFileFieldsUploadNothingAndSendEmptyValues)
{
    Form.ExecuteAction(201);

    // With empty file fields nothing is uploaded and only the action is sent.
    EXPECT_EQ(Roots(), std::vector<std::string>{"action"});
    const std::string body = RequestsOf("action").at(0).Body;
    EXPECT_NE(body.find("<item id=\"2\" type=\"file\"/>"), std::string::npos) << body;
    EXPECT_NE(body.find("<item id=\"4\" type=\"file\"/>"), std::string::npos) << body;
    EXPECT_TRUE(Hooks.Boxes.empty());
}

TEST_F(FileFieldTest, MissingFileIsReportedWithItsPathAndNoActionIsSent)
{
    const std::string missing = (Folder / "gone.pdf").string();
    // A path that does not exist in the fresh folder.
    Edit("c2")->setText(QString::fromStdString(missing));

    Form.ExecuteAction(201);

    // The file is checked before any upload, so no request is made at all.
    EXPECT_EQ(Server.RequestCount(), 0u);
    ASSERT_EQ(Hooks.Boxes.size(), 1u);
    // rfind with position 0 is a starts-with test; the message may go on after the "\r\n".
    EXPECT_EQ(Hooks.Boxes[0].rfind("error: Invalid file: " + missing + "\r\n", 0), 0u)
        << Hooks.Boxes[0];
    // What the user chose stays.
    EXPECT_EQ(Edit("c2")->text().toStdString(), missing);
}

TEST_F(FileFieldTest, GoodFilesAreUploadedByteExactBeforeTheAction)
{
    const fs::path first = Folder / "scan one.bin";
    const fs::path second = Folder / "b.txt";
    // The length 20 is given because the literal holds a "\0" that would end a C string; CR LF, a
    // high byte and boundary-like text check the upload carries bytes unchanged.
    const std::string bytes("%PDF\0\r\n\xff\x01--boundary?", 20);
    WriteFile(first, bytes);
    WriteFile(second, "second");
    Edit("c2")->setText(QString::fromStdString(first.string()));
    Edit("c4")->setText(QString::fromStdString(second.string()));

    Form.ExecuteAction(201);

    // Each file is uploaded, in field order, before the action.
    EXPECT_EQ(Roots(), (std::vector<std::string>{"upload", "upload", "action"}));
    const std::vector<TEKTestRequest> uploads = RequestsOf("upload");
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].Target, "/app/upload");
    const std::string &body = uploads[0].Body;
    ASSERT_GE(body.size(), bytes.size());
    // The body must end with the file's exact 20 bytes.
    EXPECT_EQ(body.substr(body.size() - bytes.size()), bytes);
    // The filename field carries the full path as typed, space included.
    EXPECT_NE(body.find(" filename=\"" + first.string() + "\"\r\n"), std::string::npos);
    // "second" is 6 chars, the end of the second body.
    EXPECT_EQ(uploads[1].Body.substr(uploads[1].Body.size() - 6), "second");
    // The action carries the file fields with empty values.
    const std::string action = RequestsOf("action").at(0).Body;
    EXPECT_NE(action.find("<item id=\"2\" type=\"file\"/>"), std::string::npos) << action;
    EXPECT_TRUE(Hooks.Boxes.empty());
}

TEST_F(FileFieldTest, FailedUploadIsReportedWithItsPathAndNoActionIsSent)
{
    const fs::path file = Folder / "a.bin";
    WriteFile(file, "a");
    Edit("c4")->setText(QString::fromStdString(file.string()));
    // The server drops uploads, so the transport reports a failed call.
    DropUploads = true;

    Form.ExecuteAction(201);

    EXPECT_TRUE(RequestsOf("action").empty());
    ASSERT_EQ(Hooks.Boxes.size(), 1u);
    // The transport's own error, not a text of the window's.
    ASSERT_FALSE(LastCallErrorText().empty());
    // The box is the prefix, the path, CR LF and then the transport's error text.
    EXPECT_EQ(Hooks.Boxes[0],
              "error: Sending file contents: " + file.string() + "\r\n" + LastCallErrorText());
}

TEST_F(FileFieldTest, ButtonPutsThePathIntoItsFieldAndTheBareNameIntoTheFileNameField)
{
    ASSERT_NE(Button(2), nullptr);
    ASSERT_NE(Button(4), nullptr);
    // The "letters" folder need not exist, since the dialog is answered by the lambda.
    OpenChoice = (Folder / "letters" / "offer 7.pdf").string();

    Button(4)->click();

    EXPECT_EQ(OpenDialogs, 1);
    EXPECT_EQ(Edit("c4")->text().toStdString(), OpenChoice);
    EXPECT_EQ(Edit("c2")->text(), QString());
    // The file-name field gets only the last part of the chosen path.
    EXPECT_EQ(Edit("c3")->text(), QString("offer 7.pdf"));

    // Cancelled: nothing changes.
    const std::string before = OpenChoice;
    // An empty choice acts as a cancelled dialog.
    OpenChoice.clear();
    Button(2)->click();
    EXPECT_EQ(OpenDialogs, 2);
    EXPECT_EQ(Edit("c2")->text(), QString());
    EXPECT_EQ(Edit("c4")->text().toStdString(), before);

    Form.show();
    Settle();
    // The screenshot goes into the build folder; only its saving is checked.
    ASSERT_TRUE(Form.grab().save(QString(WEK_BIN_DIR) + "/form-file-fields.png"));
}

} // namespace
