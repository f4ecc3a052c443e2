// The writing of a grid's rows as CSV, tab-separated text and HTML, over the
// display texts of an in-memory data set; no widget and no QApplication.

#include "EKCGridExport.h"

#include "EKMemDataSet.h"
#include "EKTestReset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A data set of a text column "c1" and an integer column "c2" with the rows.
std::unique_ptr<TEKMemDataSet> MakeDataSet(const std::vector<std::string> &texts)
{
    auto dataSet = std::make_unique<TEKMemDataSet>();
    dataSet->AddFieldDef("c1", ekdfString, 0, false);
    dataSet->AddFieldDef("c2", ekdfInteger, 0, false);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(dataSet->Open());
    int number = 1;
    for (const std::string &text : texts) {
        dataSet->Append();
        // An empty text leaves c1 unset rather than setting an empty string. c2 numbers the rows
        // from 1.
        if (!text.empty())
            dataSet->Fields(0)->SetAsString(text);
        dataSet->Fields(1)->SetAsInteger(number++);
    }
    dataSet->Post();
    return dataSet;
}

TEKExportTable AllOf(const TEKMemDataSet &dataSet)
{
    TEKExportTable table;
    table.Columns = {{dataSet.Fields(0), "Name"}, {dataSet.Fields(1), "No."}};
    // AllRows exports every row in the data set's order, and Rows is used only when it is false.
    table.AllRows = true;
    return table;
}

std::string ReadFile(const fs::path &path)
{
    // The file is read in binary mode, so the CR LF line ends come back exactly as written.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class GridExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetRunState();
        // The process id and the test's name keep the folders of parallel runs and of other tests
        // apart. remove_all clears anything left over from an earlier run.
        Dir = fs::path(::testing::TempDir()) /
              ("wek_export_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(Dir);
        fs::create_directories(Dir);
    }
    void TearDown() override
    {
        // The error_code overloads mean a failed cleanup never throws out of TearDown.
        std::error_code ignored;
        fs::permissions(Dir, fs::perms::owner_all, ignored);
        fs::remove_all(Dir, ignored);
        ResetRunState();
    }
    // Names come back in directory order, unsorted, so callers that expect more than one name sort
    // them first.
    std::vector<std::string> FilesIn(const fs::path &dir) const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir))
            names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path Dir;
};

TEST_F(GridExportTest, CsvQuotesFieldsWithCommasQuotesAndLineBreaks)
{
    struct Case
    {
        std::string Value;
        std::string Field;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r\nlf", "\"cr\r\nlf\""},
        {"tab\tstays", "tab\tstays"},
        {"\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88", // Žluťoučký kůň
         "\xC5\xBDlu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88"},
        {"", ""},
    };
    for (const Case &c : cases) {
        const auto dataSet = MakeDataSet({c.Value});
        // With true as the third argument, the output begins with the prefix bytes expected below.
        // Fields holding a comma, a quote, CR or LF are quoted, with inner quotes doubled, so say
        // "hi" becomes "say ""hi""". A tab alone does not cause quoting.
        const std::string csv =
            TEKGridExport::ToString(AllOf(*dataSet), TEKExportFormat::Csv, true);
        EXPECT_EQ(csv, "\xEF\xBB\xBFName,No.\r\n" + c.Field + ",1\r\n") << c.Value;
    }
}

// A spreadsheet takes a CSV cell that starts with "=", "+", "-", "@", a tab
// or a carriage return for a formula; text cells like that get a leading
// "'", which shows them as text. Numbers, dates and times stay as they are.
TEST_F(GridExportTest, CsvTextCellsThatWouldBeFormulasStartWithAnApostrophe)
{
    struct Case
    {
        std::string Value;
        std::string Field;
    };
    const Case cases[] = {
        {"=1+2", "'=1+2"},     {"+420 123", "'+420 123"},
        {"-5", "'-5"},         {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"\tx", "'\tx"},       {"\rx", "\"'\rx\""},
        {"=a,b", "\"'=a,b\""}, {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {" =1", " =1"},        {"a=1", "a=1"},
        {"'=1", "'=1"},        {"\n=1", "\"\n=1\""},
    };
    // The guard looks only at a text cell's first character. " =1" and "a=1" pass through
    // unchanged, and "'=1" already starts with the apostrophe. "\n=1" is only quoted. "\rx" gets
    // the apostrophe and is then quoted for its CR.
    for (const Case &c : cases) {
        auto dataSet = std::make_unique<TEKMemDataSet>();
        dataSet->AddFieldDef("c1", ekdfString, 0, false);
        dataSet->AddFieldDef("c2", ekdfInteger, 0, false);
        dataSet->AddFieldDef("c3", ekdfFloat, 0, false);
        ASSERT_TRUE(dataSet->Open());
        dataSet->Append();
        dataSet->Fields(0)->SetAsString(c.Value);
        dataSet->Fields(1)->SetAsInteger(-7);
        dataSet->Fields(2)->SetAsFloat(-2.5);
        dataSet->Post();
        TEKExportTable table;
        // Captions are guarded too, so "=Name" becomes "'=Name" and "-No." becomes "'-No.". The
        // integer -7 and the float -2.5 are not touched.
        table.Columns = {{dataSet->Fields(0), "=Name"},
                         {dataSet->Fields(1), "-No."},
                         {dataSet->Fields(2), "Sum"}};
        table.AllRows = true;
        // With false as the third argument, no prefix bytes are written, so the expected text
        // starts directly with the header.
        EXPECT_EQ(TEKGridExport::ToString(table, TEKExportFormat::Csv, false),
                  "'=Name,'-No.,Sum\r\n" + c.Field + ",-7,-2.5\r\n")
            << c.Value;
    }
}

TEST(CsvConventionOf, TheLanguagesSeparators)
{
    struct Case
    {
        const char *Language;
        TEKCsvConvention Expected;
    };
    const Case cases[] = {
        {"ENG", {',', '.'}}, {"DEU", {';', ','}}, {"deu", {';', ','}},
        {"CSY", {';', ','}}, {"XYZ", {',', '.'}}, {"", {',', '.'}},
    };
    // The language code is matched without regard to case. DEU and CSY give ';' with ',', while an
    // unknown or empty code falls back to ',' with '.'.
    for (const Case &c : cases)
        EXPECT_EQ(CsvConventionOf(c.Language), c.Expected) << c.Language;
    EXPECT_EQ(TEKCsvConvention(), (TEKCsvConvention{',', '.'}));
}

// A German spreadsheet splits a line at ";" and reads "1234,5" as a number;
// a field that holds the separator in use is quoted, one that holds the
// other is not.
TEST_F(GridExportTest, CsvFollowsItsConventionForSeparatorsAndDecimals)
{
    auto dataSet = std::make_unique<TEKMemDataSet>();
    dataSet->AddFieldDef("c1", ekdfString, 0, false);
    dataSet->AddFieldDef("c2", ekdfInteger, 0, false);
    dataSet->AddFieldDef("c3", ekdfFloat, 0, false);
    dataSet->AddFieldDef("c4", ekdfFloat, 0, false);
    ASSERT_TRUE(dataSet->Open());
    const auto add = [&](const char *text, int number, double amount) {
        dataSet->Append();
        dataSet->Fields(0)->SetAsString(text);
        dataSet->Fields(1)->SetAsInteger(number);
        dataSet->Fields(2)->SetAsFloat(amount);
        dataSet->Fields(3)->SetAsFloat(amount);
    };
    add("a;b", 1234, 1234.5);
    add("x, y. \"z\"", -3, -0.25);
    dataSet->Post();
    // A display handler's text gets the decimal comma only when it is a
    // plain number.
    dataSet->Fields(3)->SetOnGetText(
        [](const TEKMemField &, int row, std::string &text) { text = row ? "n/a" : "1.234"; });
    TEKExportTable table;
    table.Columns = {{dataSet->Fields(0), "Name; Ort"},
                     {dataSet->Fields(1), "No."},
                     {dataSet->Fields(2), "Sum"},
                     {dataSet->Fields(3), "Shown"}};
    table.AllRows = true;
    struct Case
    {
        TEKCsvConvention Convention;
        std::string Expected;
    };
    // "a;b" is quoted only when ';' separates the fields, while "x, y. \"z\"" is quoted under both
    // conventions because of its quotes. The caption "Name; Ort" follows the same rule as the
    // data.
    const Case cases[] = {
        {{',', '.'},
         "Name; Ort,No.,Sum,Shown\r\n"
         "a;b,1234,1234.5,1.234\r\n"
         "\"x, y. \"\"z\"\"\",-3,-0.25,n/a\r\n"},
        {{';', ','},
         "\"Name; Ort\";No.;Sum;Shown\r\n"
         "\"a;b\";1234;1234,5;1,234\r\n"
         "\"x, y. \"\"z\"\"\";-3;-0,25;n/a\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TEKGridExport::ToString(table, TEKExportFormat::Csv, false, c.Convention),
                  c.Expected)
            << c.Convention.Separator;
    // The convention is CSV's alone.
    const std::string tsv = TEKGridExport::ToString(table, TEKExportFormat::Tsv, false, {';', ','});
    // The TSV output keeps "a;b" unquoted and 1234.5 with a dot even though the ';' convention was
    // passed.
    EXPECT_NE(tsv.find("a;b\t1234\t1234.5\t"), std::string::npos) << tsv;
    // And reaches the file.
    std::string reason;
    const fs::path target = Dir / "rows.csv";
    ASSERT_TRUE(
        TEKGridExport::WriteFile(target.string(), table, TEKExportFormat::Csv, reason, {';', ','}))
        << reason;
    // The file holds the prefix bytes followed by the same text as ToString produces under that
    // convention.
    EXPECT_EQ(ReadFile(target), "\xEF\xBB\xBF" + cases[1].Expected);
}

TEST_F(GridExportTest, EachFormatWritesTheHeaderAndTheRowsInTheirOrder)
{
    const auto dataSet = MakeDataSet({"a\tb \"c\"", "x<y & z", "", "last"});
    TEKExportTable table = AllOf(*dataSet);
    table.AllRows = false;
    // Rows are written in the order given: row 3 ("last"), then row 0, then row 1. Row 2 is left
    // out. Rows 0 and 1 hold ids 1 and 2.
    table.Rows = {3, 0, 1};
    struct Case
    {
        TEKExportFormat Format;
        std::string Expected;
    };
    // In TSV the tab makes the first text quoted, as the comma does in CSV. In HTML, <, & and the
    // quote are written as entities, and the tab stays.
    const Case cases[] = {
        {TEKExportFormat::Csv, "Name,No.\r\nlast,4\r\n\"a\tb \"\"c\"\"\",1\r\nx<y & z,2\r\n"},
        {TEKExportFormat::Tsv, "Name\tNo.\r\nlast\t4\r\n\"a\tb \"\"c\"\"\"\t1\r\nx<y & z\t2\r\n"},
        {TEKExportFormat::Html, "<tr><th>Name</th><th>No.</th></tr>\n</thead>\n<tbody>\n"
                                "<tr><td>last</td><td>4</td></tr>\n"
                                "<tr><td>a\tb &quot;c&quot;</td><td>1</td></tr>\n"
                                "<tr><td>x&lt;y &amp; z</td><td>2</td></tr>\n</tbody>\n</table>"},
    };
    for (const Case &c : cases) {
        const std::string out = TEKGridExport::ToString(table, c.Format, false);
        if (c.Format == TEKExportFormat::Html) {
            EXPECT_NE(out.find("<meta charset=\"utf-8\">"), std::string::npos);
            // The HTML is checked by fragments, since the document's head around the table is not
            // fixed here.
            EXPECT_NE(out.find(c.Expected), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, c.Expected);
        }
    }
}

TEST_F(GridExportTest, ManyRowsReachTheSinkInBoundedPieces)
{
    // Each line is 40 x's, a comma, the row number and CR LF. That makes 860,000 bytes plus 88,894
    // digits, plus the 10-byte header, for 948,904 bytes in total. Pieces under 80 KiB therefore
    // need at least 12 calls.
    const auto dataSet = MakeDataSet(std::vector<std::string>(20000, std::string(40, 'x')));
    std::size_t largest = 0;
    std::size_t total = 0;
    int pieces = 0;
    ASSERT_TRUE(TEKGridExport::Write(AllOf(*dataSet), TEKExportFormat::Csv, false,
                                     [&](std::string_view bytes) {
                                         largest = std::max(largest, bytes.size());
                                         total += bytes.size();
                                         ++pieces;
                                         return true;
                                     }));
    EXPECT_GT(pieces, 5);
    EXPECT_LT(largest, std::size_t(80 * 1024));
    // Equal totals show that the pieces joined together are the whole ToString output.
    EXPECT_EQ(total, TEKGridExport::ToString(AllOf(*dataSet), TEKExportFormat::Csv, false).size());
    // A sink that refuses stops the writing.
    int calls = 0;
    EXPECT_FALSE(TEKGridExport::Write(AllOf(*dataSet), TEKExportFormat::Csv, false,
                                      [&](std::string_view) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

TEST_F(GridExportTest, AFileIsWrittenWholeUnderItsNameWithNothingBeside)
{
    const auto dataSet = MakeDataSet({"\xC4\x8D", "b"});
    const fs::path target = Dir / "rows.csv";
    // An older file already stands under the target name, and it must be replaced.
    std::ofstream(target) << "an older file";
    std::string reason;
    ASSERT_TRUE(
        TEKGridExport::WriteFile(target.string(), AllOf(*dataSet), TEKExportFormat::Csv, reason))
        << reason;
    EXPECT_EQ(ReadFile(target), "\xEF\xBB\xBFName,No.\r\n\xC4\x8D,1\r\nb,2\r\n");
    // Only rows.csv is left, so nothing written beside it under another name survives the rename.
    EXPECT_EQ(FilesIn(Dir), std::vector<std::string>{"rows.csv"});
}

TEST_F(GridExportTest, AnUnwritableTargetGivesTheReasonAndLeavesNothing)
{
    const auto dataSet = MakeDataSet({"a"});
    std::ofstream(Dir / "plain.txt") << "x";
    fs::create_directories(Dir / "locked");
    // Owner read and execute without write means files cannot be created inside this folder,
    // unless the process runs as root.
    fs::permissions(Dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    fs::create_directories(Dir / "taken.csv");
    struct Case
    {
        fs::path Target;
        std::string Reason;
        bool SkippedAsRoot;
    };
    const Case cases[] = {
        // A folder that cannot be written, even by root: one under a file.
        {Dir / "plain.txt" / "rows.csv", std::strerror(ENOTDIR), false},
        {Dir / "missing" / "rows.csv", std::strerror(ENOENT), false},
        // A read-only folder; root writes there all the same.
        {Dir / "locked" / "rows.csv", std::strerror(EACCES), true},
        // A folder stands under the name: the rename fails, the data went
        // nowhere.
        {Dir / "taken.csv", "", false},
    };
    for (const Case &c : cases) {
        // geteuid of 0 means root, for whom the read-only folder would not make the write fail.
        if (c.SkippedAsRoot && geteuid() == 0) {
            std::cout << "Skipped as root, who may write a read-only folder: " << c.Target
                      << std::endl;
            continue;
        }
        std::string reason;
        EXPECT_FALSE(TEKGridExport::WriteFile(c.Target.string(), AllOf(*dataSet),
                                              TEKExportFormat::Csv, reason))
            << c.Target;
        // Every failure gives a reason. Only the taken.csv case skips the exact strerror text.
        EXPECT_FALSE(reason.empty()) << c.Target;
        if (!c.Reason.empty()) {
            EXPECT_EQ(reason, c.Reason) << c.Target;
        }
    }
    std::vector<std::string> left = FilesIn(Dir);
    std::sort(left.begin(), left.end());
    // After every failed write, the folder still holds only the three prepared entries, and the
    // two folders inside are empty, so no partial file is left.
    EXPECT_EQ(left, (std::vector<std::string>{"locked", "plain.txt", "taken.csv"}));
    EXPECT_TRUE(FilesIn(Dir / "locked").empty());
    EXPECT_TRUE(FilesIn(Dir / "taken.csv").empty());
}

TEST_F(GridExportTest, TheFormatFollowsTheFileNamesExtension)
{
    struct Case
    {
        std::string Path;
        TEKExportFormat Format;
    };
    const Case cases[] = {
        {"/a/rows.csv", TEKExportFormat::Csv},   {"/a/rows.CSV", TEKExportFormat::Csv},
        {"/a/rows.txt", TEKExportFormat::Tsv},   {"/a/rows.tsv", TEKExportFormat::Tsv},
        {"/a/rows.html", TEKExportFormat::Html}, {"/a/rows.HTM", TEKExportFormat::Html},
        {"/a/rows", TEKExportFormat::Html},      {"/a.b/rows", TEKExportFormat::Html},
        {"/a/rows.xls", TEKExportFormat::Html},
    };
    // The extension is matched without regard to case, and .txt and .tsv both give TSV. With no
    // extension or an unknown one, the default passed in is used. The dot in "/a.b" belongs to a
    // folder and is not taken as an extension.
    for (const Case &c : cases)
        EXPECT_EQ(TEKGridExport::FormatOfFileName(c.Path, TEKExportFormat::Html), c.Format)
            << c.Path;
}

} // namespace
