/*
 * Checks how TEKXMLData fills a TEKMemDataSet from a server answer. LoadDefinition turns the col
 * children of an xmlsetdef element into field definitions, replacing the set's columns and
 * dropping its rows. The set is then opened, and LoadRows appends each child of xmlsetdata as one
 * row, placing each cell by its fldord attribute. Answers are written as UTF-8 and converted to
 * Win1250 before TEKXML parses them. The fixture binds one TEKXMLData to one data set, so
 * definitions and rows in a test share state. The parameterised suite compares ReadAnswer, which
 * loads rows while the text is read, with loading from the finished document.
 */
#include "EKXMLData.h"

#include "EKCodecs.h"
#include "EKWin1250.h"
#include "EKXML.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The text is UTF-8; the reader gets it as the server sends it.
std::unique_ptr<TEKXML> Parse(const std::string &utf8)
{
    auto doc = std::make_unique<TEKXML>();
    // A non-zero result from LoadFromStream marks the test failed, but the document is still
    // returned, so the caller goes on with what was parsed and the failing text shows in the
    // message.
    EXPECT_EQ(doc->LoadFromStream(Utf8ToWin1250(utf8)), 0) << utf8;
    return doc;
}

// Values are pasted in unescaped, so tests can pass empty, malformed or mixed-case values on
// purpose.
std::string Column(const std::string &name, const std::string &size, const std::string &type)
{
    return "<col><name>" + name + "</name><size>" + size + "</size><type>" + type + "</type></col>";
}

// fldord is the zero-based index of the target column: fldord 0 fills c0 of kSixColumns.
std::string Cell(int fldord, const std::string &text)
{
    return "<c fldord=\"" + std::to_string(fldord) + "\">" + text + "</c>";
}

// The six column types in the order of the table, named c0 .. c5.
const std::string kSixColumns = Column("c0", "10", "string") + Column("c1", "0", "integer") +
                                Column("c2", "0", "numeric") + Column("c3", "0", "date") +
                                Column("c4", "0", "datetime") + Column("c5", "0", "time");

class XMLDataTest : public ::testing::Test
{
protected:
    // Defines the columns and opens the data set.
    void Define(const std::string &columns)
    {
        // LoadDefinition gets the xmlsetdef element itself, found by name inside the answer
        // wrapper.
        auto doc = Parse("<re_getdata><xmlsetdef>" + columns + "</xmlsetdef></re_getdata>");
        // An ASSERT inside a helper only returns from the helper, so the calling test keeps
        // running after a failed definition.
        ASSERT_TRUE(data.LoadDefinition(doc->FindElement("xmlsetdef"))) << data.LastError();
        // Opening comes after the definition, because LoadRows fails on a closed data set.
        ASSERT_TRUE(ds.Open());
    }

    // Loads "xmlsetdata" with the rows; returns LoadRows' result.
    bool Rows(const std::string &rows, int &count)
    {
        auto doc = Parse("<re_getdata><xmlsetdata>" + rows + "</xmlsetdata></re_getdata>");
        // LoadRows writes count; callers check it against the number of rows they wrote.
        return data.LoadRows(doc->FindElement("xmlsetdata"), count);
    }

    TEKMemDataSet ds;
    // data holds ds by reference; ds is declared first, so it is constructed before data and
    // destroyed after it.
    TEKXMLData data{ds};
};

TEST(XMLDataTypes, TypeNameToFieldType)
{
    struct Case
    {
        std::string name;
        TEKFieldType type;
    };
    // Names match exactly: case, a leading space and the empty name all give ekdfUnknown, as do
    // names outside the first six; "numeric" maps to ekdfFloat.
    const std::vector<Case> cases = {
        {"string", ekdfString}, {"integer", ekdfInteger},   {"numeric", ekdfFloat},
        {"date", ekdfDate},     {"datetime", ekdfDateTime}, {"time", ekdfTime},
        {"bool", ekdfUnknown},  {"String", ekdfUnknown},    {"", ekdfUnknown},
        {" date", ekdfUnknown}, {"codelist", ekdfUnknown},  {"recnumber", ekdfUnknown}};
    for (const auto &c : cases)
        EXPECT_EQ(TEKXMLData::TypeNameToFieldType(c.name), c.type) << c.name;
}

TEST_F(XMLDataTest, SixColumnTypesInOrder)
{
    Define(kSixColumns);
    const std::vector<TEKFieldType> types = {ekdfString, ekdfInteger,  ekdfFloat,
                                             ekdfDate,   ekdfDateTime, ekdfTime};
    // Columns keep document order and none is required; the size is checked only on c0, whose size
    // element holds 10.
    ASSERT_EQ(ds.FieldCount(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(ds.Fields(i)->Name(), "c" + std::to_string(i));
        EXPECT_EQ(ds.Fields(i)->FieldType(), types[static_cast<std::size_t>(i)]);
        EXPECT_FALSE(ds.Fields(i)->Required());
    }
    EXPECT_EQ(ds.Fields(0)->Size(), 10);
}

TEST_F(XMLDataTest, DefinitionReplacesTheColumnsAndClosesTheDataSet)
{
    Define(kSixColumns);
    int count = 0;
    // A row is loaded first, so the checks below show the new definition also discards existing
    // records.
    ASSERT_TRUE(Rows("<r>" + Cell(1, "5") + "</r>", count));
    // Define opens the set again after the second definition, so RecordCount reads 0 from an open,
    // empty set.
    Define(Column("c9", "3", "string"));
    EXPECT_EQ(ds.FieldCount(), 1);
    EXPECT_EQ(ds.RecordCount(), 0);
}

TEST_F(XMLDataTest, DefinitionFailuresLeaveNoColumns)
{
    struct Case
    {
        std::string columns;
        std::string error; // part of the reason
    };
    // Each error entry is a fragment of LastError, not its whole text. A missing child is named in
    // quotes, a size must be a whole number, and a repeated column name is refused.
    const std::vector<Case> cases = {
        {Column("c1", "0", "integer") + Column("c2", "0", "bool"), "invalid data type"},
        {Column("c1", "0", "Integer"), "invalid data type"},
        {Column("c1", "0", ""), "invalid data type"},
        {"<col><size>1</size><type>string</type></col>", "\"name\""},
        {"<col><name>c1</name><type>string</type></col>", "\"size\""},
        {"<col><name>c1</name><size>1</size></col>", "\"type\""},
        {"<col/>", "\"name\""},
        {Column("c1", "x", "string"), "not a number"},
        {Column("c1", "", "string"), "not a number"},
        {Column("c1", "1.5", "string"), "not a number"},
        // A broken column stops the load before any type is looked at.
        {Column("c1", "0", "bool") + Column("c2", "?", "string"), "not a number"},
        {Column("c1", "0", "integer") + Column("c1", "5", "string"), "twice"},
    };
    for (const auto &c : cases) {
        // Every case starts from an open set holding one field, so the checks below show that a
        // failure removes existing fields and closes the set, not merely that nothing was added.
        ds.Close();
        ds.ClearFields();
        ASSERT_TRUE(ds.AddFieldDef("old", ekdfString, 1, false));
        ASSERT_TRUE(ds.Open());
        // The parsed top element, named xmlsetdef, is handed over directly instead of through
        // FindElement.
        auto doc = Parse("<xmlsetdef>" + c.columns + "</xmlsetdef>");
        EXPECT_FALSE(data.LoadDefinition(doc.get())) << c.columns;
        EXPECT_NE(data.LastError().find(c.error), std::string::npos) << data.LastError();
        EXPECT_EQ(ds.FieldCount(), 0) << c.columns;
        EXPECT_TRUE(ds.FieldDefs().empty());
        EXPECT_FALSE(ds.Active());
    }
}

TEST_F(XMLDataTest, OtherElementsDefineNoColumns)
{
    // None of these gives LoadDefinition an xmlsetdef with col children. The empty forms define
    // nothing, and under another element name the columns are ignored; each call still succeeds
    // and removes the old field.
    const std::vector<std::string> texts = {"<xmlsetdef/>", "<xmlsetdef></xmlsetdef>",
                                            "<xmlsetdefs>" + kSixColumns + "</xmlsetdefs>"};
    for (const auto &text : texts) {
        ASSERT_TRUE(ds.AddFieldDef("old", ekdfString, 1, false));
        auto doc = Parse(text);
        EXPECT_TRUE(data.LoadDefinition(doc.get())) << text;
        EXPECT_EQ(ds.FieldCount(), 0);
        EXPECT_TRUE(ds.FieldDefs().empty());
    }
    // A null element is accepted as a definition with no columns.
    EXPECT_TRUE(data.LoadDefinition(nullptr));
}

TEST_F(XMLDataTest, CellOnlyInColumnTwo)
{
    Define(kSixColumns);
    int count = 0;
    // The second row has no cells at all, yet it still counts, so count is 2.
    ASSERT_TRUE(Rows("<r>" + Cell(2, "1.25") + "</r><r></r>", count)) << data.LastError();
    EXPECT_EQ(count, 2);
    ds.First();
    // Columns without a cell stay null rather than taking a default value.
    EXPECT_TRUE(ds.Fields(0)->IsNull());
    EXPECT_TRUE(ds.Fields(1)->IsNull());
    EXPECT_EQ(ds.Fields(2)->AsFloat(), 1.25);
    ds.Next();
    for (int i = 0; i < ds.FieldCount(); ++i)
        EXPECT_TRUE(ds.Fields(i)->IsNull()) << "a row without cells is an empty row";
}

TEST_F(XMLDataTest, CellsInAnyOrderAndAnyName)
{
    Define(kSixColumns);
    int count = 0;
    // Cell element names are ignored and fldord alone picks the column, so cells may come in any
    // order.
    ASSERT_TRUE(Rows("<row><x fldord=\"1\">7</x><y fldord=\"0\">a</y></row>", count));
    ds.First();
    EXPECT_EQ(ds.Fields(0)->AsString(), "a");
    EXPECT_EQ(ds.Fields(1)->AsInteger(), 7);
}

TEST_F(XMLDataTest, TextCells)
{
    Define(Column("c0", "0", "string"));
    struct Case
    {
        std::string cell;
        std::string stored;
    };
    // The cases fix the text rules. Plain text is trimmed at both ends. A cell holding only CDATA
    // sections, with whitespace around them, gives their joined content untouched, inner spaces
    // and newlines included. An entity such as &amp; stays as written. Text after a CDATA section
    // makes the whole cell plain text.
    const std::vector<Case> cases = {
        {"\n<![CDATA[  two\nlines  ]]>\n", "  two\nlines  "},
        {"  plain text \t", "plain text"},
        {"<![CDATA[a]]]]><![CDATA[>b]]>", "a]]>b"},
        {"<![CDATA[]]>", ""},
        {"<![CDATA[šžč ŠŽČ]]>", "šžč ŠŽČ"},
        {"a &amp; b", "a &amp; b"},
        {"<![CDATA[x]]> tail", "<![CDATA[x]]> tail"},
        {"<![CDATA[a]]]>", "a]"},
        {"<![CDATA[a]]>b]]>", "a]]>b"},
    };
    std::string rows;
    // All cases go into one load, one row each, so row i holds case i.
    for (const auto &c : cases)
        rows += "<r>" + Cell(0, c.cell) + "</r>";
    int count = 0;
    ASSERT_TRUE(Rows(rows, count)) << data.LastError();
    ASSERT_EQ(count, static_cast<int>(cases.size()));
    for (int i = 0; i < count; ++i) {
        const auto &c = cases[static_cast<std::size_t>(i)];
        EXPECT_EQ(ds.Fields(0)->TextAt(i), c.stored) << c.cell;
        // The loader must agree with FromCDATA on every case, so the two readers cannot drift
        // apart.
        EXPECT_EQ(ds.Fields(0)->TextAt(i), FromCDATA(c.cell)) << "same as the codec: " << c.cell;
    }
}

TEST_F(XMLDataTest, TextCellsAreCutToTheColumnSize)
{
    Define(Column("c0", "3", "string"));
    int count = 0;
    // The column size cuts by characters of the Win1250 text, where each of č, š and ž is one
    // byte, so a size of 3 keeps exactly those three letters.
    ASSERT_TRUE(Rows("<r>" + Cell(0, "<![CDATA[čšžabc]]>") + "</r>", count));
    EXPECT_EQ(ds.Fields(0)->TextAt(0), "čšž");
}

TEST_F(XMLDataTest, DatesTimesAndDateTimes)
{
    Define(kSixColumns);
    int count = 0;
    // Dates take eight digits and datetimes fourteen; a time column also takes fourteen, with the
    // date part all zero, so 00000000083000 is 08:30:00.
    ASSERT_TRUE(Rows("<r>" + Cell(3, "20121231") + Cell(4, "20121231235959") +
                         Cell(5, "00000000083000") + "</r>",
                     count))
        << data.LastError();
    ds.First();
    EXPECT_EQ(ds.Fields(3)->AsDateTime(), EncodeDate(2012, 12, 31));
    EXPECT_EQ(ds.Fields(4)->AsString(), "31.12.2012 23:59:59");
    // A datetime is a fractional day count, so the sum is compared within a tolerance.
    EXPECT_NEAR(ds.Fields(4)->AsDateTime(), EncodeDate(2012, 12, 31) + EncodeTime(23, 59, 59),
                1e-9);
    EXPECT_EQ(ds.Fields(5)->AsString(), "08:30:00");
    EXPECT_NEAR(ds.Fields(5)->AsDateTime(), EncodeTime(8, 30, 0), 1e-10);
}

// Cells are read without the general readers where they can be; the values
// must be exactly what CompactToDateTime and TextToFloat give.
TEST_F(XMLDataTest, CellValuesMatchTheGeneralReaders)
{
    Define(kSixColumns);
    // Eight-character entries go to the date column and longer ones to the datetime column. Row i
    // pairs date i with number i, so both lists need the same length.
    const std::vector<std::string> dates = {
        "00010101",       "99991231",       "20000229",       "19000228",       "18991230",
        "18991229",       "17000301",       "20240101",       "00000000000000", "00000000235959",
        "00010101000001", "99991231235959", "18991229120000", "16000229060000", "2012123123595999"};
    const std::vector<std::string> numbers = {"0",
                                              "7",
                                              "12.5",
                                              "0.1",
                                              "99999.99",
                                              "123456789012345",
                                              "1234567890123456",
                                              ".5",
                                              "5.",
                                              "0.30000000000000004",
                                              "-12.5",
                                              " 3",
                                              "1e3",
                                              "007.250",
                                              "3.141592653589793"};
    std::string rows;
    for (std::size_t i = 0; i < dates.size(); ++i) {
        const std::string &date = dates[i];
        rows += "<r>" + Cell(date.size() == 8 ? 3 : 4, date) + Cell(2, numbers[i]) + "</r>";
    }
    int count = 0;
    ASSERT_TRUE(Rows(rows, count)) << data.LastError();
    ASSERT_EQ(count, static_cast<int>(dates.size()));
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const int column = dates[k].size() == 8 ? 3 : 4;
        // EXPECT_EQ on doubles demands bit-for-bit equality with the general readers, not a close
        // value.
        EXPECT_EQ(ds.Fields(column)->FloatAt(i), CompactToDateTime(dates[k])) << dates[k];
        EXPECT_EQ(ds.Fields(2)->FloatAt(i), TextToFloat(numbers[k])) << numbers[k];
    }
}

TEST_F(XMLDataTest, NumericCellsThatAreNoNumberGiveZero)
{
    Define(kSixColumns);
    struct Case
    {
        std::string text;
        double value;
    };
    // A comma is no decimal separator here, so 12,5 gives 0, while an exponent is read: -1e3 gives
    // -1000.
    const std::vector<Case> cases = {
        {"12.5", 12.5}, {"12,5", 0.0}, {"", 0.0}, {"abc", 0.0}, {"-1e3", -1000.0}};
    std::string rows;
    for (const auto &c : cases)
        rows += "<r>" + Cell(2, c.text) + "</r>";
    int count = 0;
    ASSERT_TRUE(Rows(rows, count)) << data.LastError();
    for (int i = 0; i < count; ++i) {
        EXPECT_FALSE(ds.Fields(2)->IsNullAt(i)) << "0, not empty";
        EXPECT_EQ(ds.Fields(2)->FloatAt(i), cases[static_cast<std::size_t>(i)].value)
            << cases[static_cast<std::size_t>(i)].text;
    }
}

TEST_F(XMLDataTest, EmptyRowSetAppendsNothing)
{
    Define(kSixColumns);
    // The element is taken by position through ElementByOrd, so its name does not matter; each of
    // these answers adds no record.
    const std::vector<std::string> answers = {"<re><xmlsetdata/></re>",
                                              "<re><xmlsetdata></xmlsetdata></re>",
                                              "<re><rows><r/></rows></re>"};
    for (const auto &rows : answers) {
        auto doc = Parse(rows);
        // count starts at -1, so the check below shows that LoadRows writes 0.
        int count = -1;
        EXPECT_TRUE(data.LoadRows(doc->ElementByOrd(1), count)) << rows;
        EXPECT_EQ(count, 0);
        EXPECT_EQ(ds.RecordCount(), 0);
    }
}

TEST_F(XMLDataTest, BadCellsStopTheLoadAndKeepTheRowsBefore)
{
    Define(kSixColumns);
    // The cases are bad fldord values (missing, empty, not a number, with a leading space, or out
    // of range at 6 or -1), integer cells that are empty, fractional, too large or wrapped in
    // CDATA, and date, datetime and time texts that have the wrong length, a field out of range or
    // no digits. Each fails the load, unlike a bad numeric cell, which gives 0.
    const std::vector<std::string> badCells = {
        "<c>1</c>",
        "<c fldord=\"\">1</c>",
        "<c fldord=\"x\">1</c>",
        "<c fldord=\" 1\">1</c>",
        Cell(6, "1"),
        Cell(-1, "1"),
        Cell(1, ""),
        Cell(1, "1.5"),
        Cell(1, "99999999999"),
        Cell(1, "<![CDATA[1]]>"),
        Cell(3, ""),
        Cell(3, "2012123"),
        Cell(3, "20121332"),
        Cell(4, "201212311430"),
        Cell(4, "20121231250000"),
        Cell(5, "abc"),
        Cell(5, ""),
    };
    for (const auto &bad : badCells) {
        // Closing and reopening drops the previous case's row, so RecordCount reflects this case
        // only.
        ds.Close();
        ASSERT_TRUE(ds.Open());
        int count = -1;
        // The bad cell follows a good cell in the second row, and the third row is never reached.
        EXPECT_FALSE(Rows("<r>" + Cell(0, "kept") + Cell(1, "1") + "</r><r>" + Cell(0, "half") +
                              bad + "</r><r>" + Cell(1, "3") + "</r>",
                          count))
            << bad;
        EXPECT_FALSE(data.LastError().empty());
        // Only the first row counts: the failing row is not appended, not even the part read
        // before the bad cell.
        EXPECT_EQ(count, 1) << bad;
        ASSERT_EQ(ds.RecordCount(), 1) << "the failing row is dropped: " << bad;
        EXPECT_EQ(ds.Fields(0)->TextAt(0), "kept");
        EXPECT_EQ(ds.Fields(1)->IntegerAt(0), 1);
        EXPECT_FALSE(ds.ControlsDisabled()) << "notifications are resumed after a failure";
    }
}

TEST_F(XMLDataTest, LoadRowsIntoAClosedDataSetFails)
{
    Define(kSixColumns);
    ds.Close();
    int count = -1;
    EXPECT_FALSE(Rows("<r>" + Cell(1, "1") + "</r>", count));
    // count is written as 0 even when the load is refused.
    EXPECT_EQ(count, 0);
}

TEST_F(XMLDataTest, NotificationsAreSuspendedDuringTheLoad)
{
    Define(kSixColumns);
    std::vector<std::pair<int, int>> appended;
    bool suspendedWhenHeard = false;
    // The listener records every rows-appended notice and whether any notice arrived while
    // notifications were suspended.
    ds.AddListener([&](const TEKDataSetNotice &n) {
        if (n.Change == ekdcRowsAppended)
            appended.emplace_back(n.FirstRow, n.Count);
        suspendedWhenHeard = suspendedWhenHeard || ds.ControlsDisabled();
    });
    int count = 0;
    ASSERT_TRUE(
        Rows("<r>" + Cell(1, "1") + "</r><r>" + Cell(1, "2") + "</r><r>" + Cell(1, "3") + "</r>",
             count));
    EXPECT_FALSE(ds.ControlsDisabled());
    ds.First(); // completes the last row
    // Rows 0 and 1 arrive as one append of two; the third row, completed by First, arrives as a
    // separate append of one starting at row 2.
    const std::vector<std::pair<int, int>> expected = {{0, 2}, {2, 1}};
    EXPECT_EQ(appended, expected);
    // Notices go out only after the load resumes notifications, never while it holds them.
    EXPECT_FALSE(suspendedWhenHeard);

    // Suspended by the caller: still suspended afterwards, nothing heard.
    appended.clear();
    ds.DisableControls();
    ASSERT_TRUE(Rows("<r>" + Cell(1, "4") + "</r>", count));
    EXPECT_TRUE(ds.ControlsDisabled());
    EXPECT_TRUE(appended.empty());
    ds.EnableControls();
}

TEST_F(XMLDataTest, FixtureAnswerWithChunks)
{
    // The fixture bytes go to the parser unconverted, unlike Parse, which turns UTF-8 into Win1250
    // first.
    std::ifstream in(std::string(WEK_TEST_DATA) + "/model/xmldata_answer.xml", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    TEKXML doc;
    ASSERT_EQ(doc.LoadFromStream(bytes.str()), 0);
    ASSERT_TRUE(data.LoadDefinition(doc.FindElement("xmlsetdef"))) << data.LastError();
    ASSERT_TRUE(ds.Open());
    int count = 0;
    ASSERT_TRUE(data.LoadRows(doc.FindElement("xmlsetdata"), count)) << data.LastError();
    EXPECT_EQ(count, 3);
    ds.First();
    // Locate moves to the row whose c101 column holds 2, and the checks below read that row.
    ASSERT_TRUE(ds.Locate("c101", 2LL));
    // A CR LF pair inside a text cell is kept.
    EXPECT_EQ(ds.Fields(1)->AsString(), "Žluťoučký kůň\r\núpěl");
    EXPECT_EQ(ds.Fields(2)->AsFloat(), 1234.5);
    EXPECT_EQ(ds.Fields(3)->AsString(), "24.12.2012");
    EXPECT_EQ(ds.Fields(4)->AsString(), "24.12.2012 15:30:00");
    EXPECT_TRUE(ds.Fields(5)->IsNull());
}

} // namespace

namespace {

// Every cell of every row as AsStringAt gives it, row by row; the columns'
// names first.
std::vector<std::string> Contents(const TEKMemDataSet &dataSet)
{
    std::vector<std::string> out;
    std::string names;
    // The names line makes two sets with different columns compare unequal even when neither has
    // rows.
    for (int f = 0; f < dataSet.FieldCount(); ++f)
        names += dataSet.Fields(f)->Name() + "|";
    out.push_back(names);
    for (int row = 0; row < dataSet.RecordCount(); ++row) {
        std::string line;
        for (int f = 0; f < dataSet.FieldCount(); ++f)
            line += dataSet.Fields(f)->AsStringAt(row) + "|";
        out.push_back(line);
    }
    return out;
}

// What becomes the test's name, and Answer is UTF-8 text that is converted before use.
struct TStreamCase
{
    const char *What;
    std::string Answer;
    bool Loaded; // loaded while read, or left to the document
};

class XMLDataStreamTest : public ::testing::TestWithParam<TStreamCase>
{
};

// The text of document as loading while reading leaves it: the rows of the
// first "xmlsetdata" after the first "xmlsetdef" are gone, but for the row a
// failed read stopped in (in these answers it always stops inside a row).
std::string TextWithoutLoadedRows(const TEKXML &document, bool readOk)
{
    std::string text = document.GetDocumentText();
    const TEKXMLElement *rows = nullptr;
    bool defined = false;
    // Scans for the first xmlsetdef, then takes the first xmlsetdata after it; an xmlsetdata
    // before the definition is passed over.
    for (const TEKXMLElement *e : *document.Elements()) {
        if (!defined && e->Name() == "xmlsetdef") {
            defined = true;
        } else if (defined && e->Name() == "xmlsetdata") {
            rows = e;
            break;
        }
    }
    // With no rows element, or an empty one such as <xmlsetdata/>, nothing was taken out of the
    // document, so its text stays whole.
    if (!rows || rows->IsLeaf())
        return text;
    const std::string whole = rows->GetXMLText();
    // After a successful read the rows element is left empty. After a failed one, its last child
    // is the unfinished row the read stopped in, and that row stays: in the cut-short case the 400
    // complete rows go and the partial row remains.
    const std::string kept =
        readOk ? std::string() : rows->ElementByOrd(rows->ElementCount())->GetXMLText();
    // The search starts at the first <xmlsetdef>, so the text replaced is the rows element after
    // the definition.
    const std::size_t at = text.find(whole, text.find("<xmlsetdef>"));
    return text.replace(at, whole.size(), "<xmlsetdata>" + kept + "</xmlsetdata>");
}

// Loading while reading ends where the document road ends: the same columns,
// rows, result and error, for every shape of answer; the document keeps
// everything but the rows loaded.
TEST_P(XMLDataStreamTest, LoadingWhileReadingEndsAsLoadingFromTheDocument)
{
    const TStreamCase &c = GetParam();
    // Both ways of loading get the same Win1250 bytes.
    const std::string bytes = Utf8ToWin1250(c.Answer);

    TEKMemDataSet expected;
    TEKXMLData byDocument(expected);
    TEKXML document;
    const int read = document.LoadFromStream(bytes);
    bool documentOk = false;
    int documentRows = 0;
    if (read == 0) {
        const TEKXMLElement *definition = document.FindElement("xmlsetdef");
        const TEKXMLElement *rows = document.FindElement("xmlsetdata");
        // The chain stops at the first step that fails, so documentOk stays false when there is no
        // definition, the definition is refused, the set will not open or there is no xmlsetdata;
        // documentRows keeps whatever count LoadRows wrote.
        documentOk = definition && byDocument.LoadDefinition(definition) && expected.Open() &&
                     rows && byDocument.LoadRows(rows, documentRows);
    }

    TEKMemDataSet streamed;
    TEKXMLData whileReading(streamed);
    TEKXML again;
    TEKStreamedLoad result;
    // ReadAnswer must return the same result code as a plain LoadFromStream.
    EXPECT_EQ(whileReading.ReadAnswer(bytes, again, result), read);
    EXPECT_EQ(result.Loaded, c.Loaded);
    // When rows were loaded during the read, the document lacks them; otherwise its text matches
    // the plain read exactly.
    EXPECT_TRUE(
        again.GetDocumentText() ==
        (result.Loaded ? TextWithoutLoadedRows(document, read == 0) : document.GetDocumentText()));
    // After a failed read, or when the rows were left to the document, only the checks above
    // apply.
    if (read != 0 || !result.Loaded)
        return;
    EXPECT_EQ(result.Ok, documentOk);
    EXPECT_EQ(result.RowCount, documentRows);
    EXPECT_EQ(whileReading.LastError(), byDocument.LastError());
    // Comparing every cell as text, column names included, covers both the definition and the rows
    // in one check.
    EXPECT_EQ(Contents(streamed), Contents(expected));
    EXPECT_EQ(streamed.Active(), expected.Active());
    EXPECT_FALSE(streamed.ControlsDisabled());
}

std::string ManyRows(int count, int badAt = 0)
{
    // Rows are numbered from 1. Row badAt gets x in the integer column, which makes it the bad
    // row, and the default 0 matches no row. ManyRows(900, 700) therefore gives 699 good rows
    // before the bad one.
    std::string rows;
    for (int i = 1; i <= count; ++i)
        rows += "<r>" + Cell(0, "ž" + std::to_string(i)) +
                Cell(1, i == badAt ? "x" : std::to_string(i)) + Cell(3, "20120315") + "</r>";
    return rows;
}

const std::string kDef = "<xmlsetdef>" + kSixColumns + "</xmlsetdef>";

// When the rows come before any definition, or there is no definition, Loaded is expected false
// and the rows stay in the document. The cut-short cases end the read with an error inside a row.
INSTANTIATE_TEST_SUITE_P(
    Shapes, XMLDataStreamTest,
    ::testing::Values(
        TStreamCase{"many rows",
                    "<re_getdata>" + kDef + "<xmlsetdata>" + ManyRows(3000) +
                        "</xmlsetdata></re_getdata>",
                    true},
        TStreamCase{"a bad row",
                    "<re_getdata>" + kDef + "<xmlsetdata>" + ManyRows(900, 700) +
                        "</xmlsetdata></re_getdata>",
                    true},
        TStreamCase{"empty and leaf rows",
                    "<re_getdata>" + kDef + "<xmlsetdata><r/><r></r><r>" + Cell(2, "1.5") +
                        "</r></xmlsetdata></re_getdata>",
                    true},
        TStreamCase{"no rows", "<re_getdata>" + kDef + "<xmlsetdata/></re_getdata>", true},
        TStreamCase{"no xmlsetdata", "<re_getdata>" + kDef + "</re_getdata>", true},
        TStreamCase{"a bad definition",
                    "<re_getdata><xmlsetdef>" + Column("a", "1", "blob") +
                        "</xmlsetdef><xmlsetdata>" + ManyRows(5) + "</xmlsetdata></re_getdata>",
                    true},
        TStreamCase{"two of each: the first count",
                    "<re_getdata>" + kDef + "<xmlsetdef>" + Column("z", "1", "string") +
                        "</xmlsetdef><xmlsetdata>" + ManyRows(3) + "</xmlsetdata><xmlsetdata>" +
                        ManyRows(7) + "</xmlsetdata></re_getdata>",
                    true},
        TStreamCase{"rows deeper down are no rows",
                    "<re_getdata>" + kDef + "<x><xmlsetdata>" + ManyRows(4) +
                        "</xmlsetdata></x><xmlsetdata>" + ManyRows(2) +
                        "</xmlsetdata></re_getdata>",
                    true},
        TStreamCase{"rows before the definition",
                    "<re_getdata><xmlsetdata>" + ManyRows(3) + "</xmlsetdata>" + kDef +
                        "</re_getdata>",
                    false},
        TStreamCase{"no definition",
                    "<re_getdata><xmlsetdata>" + ManyRows(3) + "</xmlsetdata></re_getdata>", false},
        TStreamCase{"cut short", "<re_getdata>" + kDef + "<xmlsetdata>" + ManyRows(400) + "<r><c",
                    true},
        TStreamCase{"cut short after many rows",
                    "<re_getdata>" + kDef + "<xmlsetdata>" + ManyRows(5000) + "<r>" + Cell(1, "7") +
                        "<c",
                    true}),
    [](const ::testing::TestParamInfo<TStreamCase> &info) {
        // gtest names allow only letters, digits and underscores, so every other character of What
        // is dropped: "two of each: the first count" becomes twoofeachthefirstcount.
        std::string name;
        for (const char *p = info.param.What; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p)))
                name += *p;
        return name;
    });

} // namespace
