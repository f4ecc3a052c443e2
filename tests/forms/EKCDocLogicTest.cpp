/*
 * Tests for the document logic: building getdoc requests, numbering temporary document files,
 * taking a bare file name from a name the server offers, writing document files with the right
 * permissions and link handling, and sending the files named by file fields. DocLogicTest makes a
 * fresh folder with mkdtemp, adds its "temp" subfolder and registers it with SetExeFolder. It
 * resets the run state before and after each test and removes the folder at the end. The
 * parameterized suites take their cases from small structs and name each instance after the
 * struct's Name field.
 */
#include "EKCDocLogic.h"

#include "EKBFormDesc.h"
#include "EKPSetting.h"
#include "EKTestReset.h"
#include "EKXML.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const fs::path &file, const std::string &bytes)
{
    // The temporary ofstream truncates any existing content before writing.
    std::ofstream(file, std::ios::binary) << bytes;
}

// A fresh folder standing for the executable's, with its "temp" folder.
class DocLogicTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRunState();
        // mkdtemp overwrites the XXXXXX in place, so the pattern then holds the name of the folder
        // it created.
        std::string pattern = (fs::temp_directory_path() / "wek-doclogic-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        Folder = pattern;
        fs::create_directory(Folder / "temp");
        // DocumentFileName places its files under this folder's "temp" subfolder.
        SetExeFolder(Folder.string());
    }
    void TearDown() override
    {
        ResetRunState();
        // The error_code overload keeps cleanup from throwing in TearDown.
        std::error_code ignored;
        fs::remove_all(Folder, ignored);
    }

    fs::path Folder;
};

TEST_F(DocLogicTest, DocumentRequestsCarryTheirAttributesInOrder)
{
    // The show request repeats 55 as both doctype and docid and asks for htmlfull. The save
    // request takes doctype 8 and docid 55 separately and has no outtype.
    const std::string shown = MakeShowDocRequest(3, 55)->GetDocumentText();
    EXPECT_NE(
        shown.find("<getdoc moduleid=\"3\" doctype=\"55\" docid=\"55\" outtype=\"htmlfull\"/>"),
        std::string::npos)
        << shown;
    const std::string saved = MakeSaveDocRequest(3, 8, 55)->GetDocumentText();
    EXPECT_NE(saved.find("<getdoc moduleid=\"3\" doctype=\"8\" docid=\"55\"/>"), std::string::npos)
        << saved;
    EXPECT_EQ(saved.find("outtype"), std::string::npos);
}

TEST_F(DocLogicTest, TwoDocumentsGetNumbersAndFilesThatDifferOnlyInTheNumber)
{
    // After ResetRunState the numbers count down from -1. Each file is named
    // temp/f<run>_<number>.html, so two documents differ only in the number.
    const std::int32_t first = NextDocumentNumber();
    const std::int32_t second = NextDocumentNumber();
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -2);
    const std::string run = std::to_string(GetRunNumber());
    // The run number must not be 0.
    ASSERT_NE(GetRunNumber(), 0);
    EXPECT_EQ(DocumentFileName(first), (Folder / "temp").string() + "/f" + run + "_-1.html");
    EXPECT_EQ(DocumentFileName(second), (Folder / "temp").string() + "/f" + run + "_-2.html");
}

struct TSuggestionCase
{
    const char *Name;
    std::string Server;
    std::string Offered;
};

class SuggestedFileNameTest : public ::testing::TestWithParam<TSuggestionCase>
{
};

TEST_P(SuggestedFileNameTest, OffersTheNameWithoutAnyFolder)
{
    // Both slash and backslash count as folder separators. A trailing separator, "..", or a name
    // ending in ".." give an empty name. Control characters, DEL included, are dropped.
    EXPECT_EQ(SuggestedFileName(GetParam().Server), GetParam().Offered);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SuggestedFileNameTest,
    ::testing::Values(TSuggestionCase{"Plain", "invoice 12.pdf", "invoice 12.pdf"},
                      TSuggestionCase{"UpTwoFolders", "../../.profile", ".profile"},
                      TSuggestionCase{"Absolute", "/etc/x", "x"},
                      TSuggestionCase{"WindowsFolders", "C:\\Users\\a\\..\\b.txt", "b.txt"},
                      TSuggestionCase{"MixedSeparators", "..\\../x\\y.csv", "y.csv"},
                      TSuggestionCase{"FolderOnly", "/tmp/", ""},
                      TSuggestionCase{"DotDot", "..", ""},
                      TSuggestionCase{"DotDotAfterFolder", "a/..", ""},
                      TSuggestionCase{"ControlCharacters", "a\nb\r\tc\x7f.txt", "abc.txt"},
                      TSuggestionCase{"Empty", "", ""}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(DocLogicTest, WrittenFileHoldsTheAnswerAndALineBreakAndReplacesAnOldOne)
{
    const fs::path file = Folder / "doc.html";
    WriteFile(file, "an older and much longer content");
    std::string reason;
    // The explicit length 10 keeps the embedded NUL. The file must hold it followed by "\n", and
    // the longer old content must be cut off.
    const std::string answer("<p>a\0b</p>", 10);
    ASSERT_TRUE(WriteDocumentFile(file.string(), answer, TEKWriteTarget::ClientFile, reason))
        << reason;
    EXPECT_EQ(ReadFile(file), answer + "\n");
}

// A shown document is the server's answer, kept among the client's
// temporary files: for the user alone, also when a file of the same name
// was left wider; a file the user saves keeps the usual rights.
TEST_F(DocLogicTest, AClientFileIsForTheUserAlone)
{
    // With umask 0 the mode on disk is exactly the one the writer asks for. That is 0600 for a
    // client file, even one that existed as 0644, and 0666 for the user's choice. The old mask is
    // restored afterwards.
    const mode_t oldMask = umask(0);
    struct Case
    {
        const char *Name;
        bool Exists;
        TEKWriteTarget Target;
        unsigned Mode;
    };
    const Case cases[] = {
        {"new.html", false, TEKWriteTarget::ClientFile, 0600u},
        {"old.html", true, TEKWriteTarget::ClientFile, 0600u},
        {"saved.pdf", false, TEKWriteTarget::UserChoice, 0666u},
    };
    for (const Case &c : cases) {
        const fs::path file = Folder / c.Name;
        if (c.Exists) {
            WriteFile(file, "older");
            // Widens the existing file first, so the write must also narrow the rights of a file
            // that is already there.
            chmod(file.c_str(), 0644);
        }
        std::string reason;
        EXPECT_TRUE(WriteDocumentFile(file.string(), "doc", c.Target, reason)) << reason;
        struct stat st = {};
        EXPECT_EQ(stat(file.c_str(), &st), 0) << c.Name;
        EXPECT_EQ(st.st_mode & 0777, c.Mode) << c.Name;
    }
    umask(oldMask);
}

struct TLinkCase
{
    const char *Name;
    TEKWriteTarget Target;
    bool Written;
};

class DocLogicLinkTest : public DocLogicTest, public ::testing::WithParamInterface<TLinkCase>
{
};

TEST_P(DocLogicLinkTest, ALinkIsFollowedOnlyForTheUsersChoice)
{
    // The link stands in place of the target file. ClientFile refuses it, leaves "keep" in the
    // victim and gives a reason. UserChoice writes through the link and leaves the reason empty.
    const fs::path victim = Folder / "victim";
    WriteFile(victim, "keep");
    const fs::path link = Folder / "link.html";
    fs::create_symlink(victim, link);
    std::string reason;
    EXPECT_EQ(WriteDocumentFile(link.string(), "doc", GetParam().Target, reason),
              GetParam().Written);
    EXPECT_EQ(ReadFile(victim), GetParam().Written ? "doc\n" : "keep");
    EXPECT_EQ(reason.empty(), GetParam().Written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocLogicLinkTest,
    ::testing::Values(TLinkCase{"ClientFile", TEKWriteTarget::ClientFile, false},
                      TLinkCase{"UserChoice", TEKWriteTarget::UserChoice, true}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(DocLogicTest, AFileThatCannotBeWrittenGivesTheReason)
{
    std::string reason;
    // A missing folder and an empty path both fail and fill in the reason.
    EXPECT_FALSE(WriteDocumentFile((Folder / "no" / "such.html").string(), "x",
                                   TEKWriteTarget::UserChoice, reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(WriteDocumentFile("", "x", TEKWriteTarget::ClientFile, reason));
    EXPECT_FALSE(reason.empty());
}

// --- File fields ---------------------------------------------------------------------

struct TFileFieldsCase
{
    const char *Name;
    // The paths of the file fields ("<dir>" stands for the test's folder),
    // one string field in between.
    std::vector<std::string> Paths;
    // Uploads that fail (by path).
    std::string FailingPath;
    std::vector<std::string> Uploaded;
    std::string Title;
};

class SendFileFieldsTest : public DocLogicTest,
                           public ::testing::WithParamInterface<TFileFieldsCase>
{
protected:
    // Only the first "<dir>" is replaced by the test's folder.
    std::string Resolve(const std::string &path) const
    {
        const std::string marker = "<dir>";
        const std::size_t at = path.find(marker);
        return at == std::string::npos
                   ? path
                   : path.substr(0, at) + Folder.string() + path.substr(at + marker.size());
    }
};

TEST_P(SendFileFieldsTest, SendsInOrderAndStopsAtTheFirstBadFile)
{
    WriteFile(Folder / "a.bin", "a");
    WriteFile(Folder / "b.bin", "b");
    TEKFormDataGroup group;
    std::vector<std::string> paths;
    int fieldId = 1;
    // Each path adds a string field and then a file field, with ids 1, 2, 3 and so on. The getter
    // maps an id to paths[id - 1], so string fields read text and file fields read the resolved
    // path. An empty file path is not sent.
    for (const std::string &path : GetParam().Paths) {
        TEKFormDataGrItem *text = group.Add();
        text->FieldId = fieldId++;
        text->DataType = ekdtString;
        paths.push_back("a text, not a file");
        TEKFormDataGrItem *file = group.Add();
        file->FieldId = fieldId++;
        file->DataType = ekdtFile;
        paths.push_back(Resolve(path));
    }
    std::vector<std::string> uploaded;
    const TEKFileFieldsResult result = SendFileFields(
        group, [&](const TEKFormDataGrItem &field) { return paths.at(field.FieldId - 1); },
        [&](const std::string &fileName) {
            uploaded.push_back(fileName);
            return fileName == Resolve(GetParam().FailingPath) ? 2 : 0;
        });

    std::vector<std::string> expected;
    for (const std::string &path : GetParam().Uploaded)
        expected.push_back(Resolve(path));
    EXPECT_EQ(uploaded, expected);
    EXPECT_EQ(result.OK, GetParam().Title.empty());
    EXPECT_EQ(result.Title, Resolve(GetParam().Title));
    // A failed upload is the transport's to tell; a bad file is ours.
    const bool upload = GetParam().Title.rfind("Sending", 0) == 0;
    EXPECT_EQ(result.CallError, upload);
    EXPECT_EQ(result.Text.empty(), result.OK || upload);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SendFileFieldsTest,
    ::testing::Values(TFileFieldsCase{"EmptyFieldsSendNothing", {"", ""}, "", {}, ""},
                      TFileFieldsCase{"EveryFileInOrder",
                                      {"<dir>/b.bin", "", "<dir>/a.bin"},
                                      "",
                                      {"<dir>/b.bin", "<dir>/a.bin"},
                                      ""},
                      TFileFieldsCase{"MissingFileStopsBeforeLaterOnes",
                                      {"<dir>/a.bin", "<dir>/gone.bin", "<dir>/b.bin"},
                                      "",
                                      {"<dir>/a.bin"},
                                      "Invalid file: <dir>/gone.bin"},
                      TFileFieldsCase{"FolderIsNoFile", {"<dir>"}, "", {}, "Invalid file: <dir>"},
                      TFileFieldsCase{
                          "DeviceIsNoFile", {"/dev/zero"}, "", {}, "Invalid file: /dev/zero"},
                      TFileFieldsCase{"FailedUploadStops",
                                      {"<dir>/a.bin", "<dir>/b.bin"},
                                      "<dir>/a.bin",
                                      {"<dir>/a.bin"},
                                      "Sending file contents: <dir>/a.bin"}),
    [](const auto &info) { return std::string(info.param.Name); });

} // namespace
