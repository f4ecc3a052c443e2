// Data loading of form windows opened by a module window, against the
// loopback test server: the values of a free form, the rows of a browse form
// in chunks, reloads that keep the row, and the grid columns in the profile.

#include "EKCModuleForm.h"

#include "EKBErrors.h"
#include "EKBFormDesc.h"
#include "EKBProfileManager.h"
#include "EKCDBGrid.h"
#include "EKCDataPack.h"
#include "EKCEdits.h"
#include "EKCFormHooks.h"
#include "EKCLayoutProfile.h"
#include "EKCLog.h"
#include "EKMemDataModel.h"
#include "EKMemDataSet.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKQtDatePicker.h"
#include "EKQtMaskEdit.h"
#include "EKQtNumEdit.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "EKTestServer.h"
#include "ModuleWindowTestBase.h"
#include "EKXML.h"
#include "FormsTestApp.h"

#include <QCheckBox>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One field of a description: its item element's attributes.
struct TFieldDesc
{
    // Field id; items get the caption "F<id>", which reasons and grid headers show.
    int FieldId;
    const char *Type;
    // Extra attributes pasted as is into the item element.
    const char *Extra = "";
};

// A re_formdesc answer for data group 9 with the given form type and key field, one item per
// field, each with field length 20.
std::string FormDescAnswer(int formId, const char *type, int pkId,
                           const std::vector<TFieldDesc> &fields)
{
    std::string items;
    for (const TFieldDesc &f : fields)
        items += "<item caption=\"F" + std::to_string(f.FieldId) + "\" fieldid=\"" +
                 std::to_string(f.FieldId) + "\" type=\"" + f.Type + "\" fieldlen=\"20\" " +
                 f.Extra + "/>";
    return "<re_formdesc formid=\"" + std::to_string(formId) + "\" entityid=\"2\"><type>" + type +
           "</type><name>Form " + std::to_string(formId) +
           "</name><contents type=\"datagroup\"><id>9</id><pkid>" + std::to_string(pkId) +
           "</pkid><items>" + items + "</items></contents></re_formdesc>";
}

constexpr int kModuleId = 5;
// Form ids the fake server knows: 50 answers as a browse form, any other id as the free form.
constexpr int kFreeForm = 40;
constexpr int kBrowseForm = 50;
// Instance number each test opens and refreshes.
constexpr int kInstance = 7;

// One field per type the free form shows. Field 2 with three lines gets a multi-line edit. Among
// the date-times only 6 carries edstringlines="1", and its time edit shows seconds. Fields 10 and
// 14 use the code list the server answers.
const std::vector<TFieldDesc> &FreeFields()
{
    static const std::vector<TFieldDesc> fields = {
        {1, "string"},     {2, "string", "edstringlines=\"3\""},
        {3, "date"},       {4, "date"},
        {5, "datetime"},   {6, "datetime", "edstringlines=\"1\""},
        {7, "time"},       {8, "time"},
        {9, "integer"},    {10, "codelist", "codeid=\"c\" codefilter=\"0\""},
        {11, "recnumber"}, {12, "bool"},
        {13, "numeric"},   {14, "setclist", "codeid=\"c\" codefilter=\"0\""},
        {15, "file"},      {16, "datetime"},
    };
    return fields;
}

// Browse columns c1 to c5 are fields 1 to 5 in fldord order, with field 1 as key; field 4 shows
// seconds and field 5 does not.
const std::vector<TFieldDesc> &BrowseFields()
{
    static const std::vector<TFieldDesc> fields = {
        {1, "integer"},  {2, "string"}, {3, "recnumber"}, {4, "datetime", "edstringlines=\"1\""},
        {5, "datetime"},
    };
    return fields;
}

// One value element, its text inserted as is so tests can pass CDATA or broken ids.
std::string Value(int id, const char *type, const std::string &text)
{
    return "<v id=\"" + std::to_string(id) + "\" type=\"" + type + "\">" + text + "</v>";
}

// Wraps values in a values element, which the reader takes as the first child.
std::string FreeAnswer(const std::string &values)
{
    return "<re_getdata><values>" + values + "</values></re_getdata>";
}

// Rows of the browse form: key, name, record number and two stamps.
std::string BrowseRows(const std::vector<int> &keys, const std::string &recNumber = "")
{
    // Each row holds its key, "row <key>", an optional record number and two equal stamps ending
    // in 5 seconds; with no record number that f element is left out.
    std::string rows;
    for (const int key : keys)
        rows += "<r><f fldord=\"0\">" + std::to_string(key) + "</f><f fldord=\"1\">row " +
                std::to_string(key) + "</f>" +
                (recNumber.empty() ? "" : "<f fldord=\"2\">" + recNumber + "</f>") +
                "<f fldord=\"3\">20121224153005</f><f fldord=\"4\">20121224153005</f></r>";
    return rows;
}

// Without the definition the answer only carries rows, as every follow-up chunk here does; the
// first answer of a pack carries it.
std::string BrowseAnswer(const std::string &rows, bool define = true)
{
    const std::string definition =
        "<xmlsetdef><c><name>c1</name><size>0</size><type>integer</type></c>"
        "<c><name>c2</name><size>20</size><type>string</type></c>"
        "<c><name>c3</name><size>20</size><type>string</type></c>"
        "<c><name>c4</name><size>0</size><type>datetime</type></c>"
        "<c><name>c5</name><size>0</size><type>datetime</type></c></xmlsetdef>";
    return "<re_getdata>" + (define ? definition : std::string()) + "<xmlsetdata>" + rows +
           "</xmlsetdata></re_getdata>";
}

// Keys first to first + count - 1, e.g. Keys(6, 5) gives 6 to 10.
std::vector<int> Keys(int first, int count)
{
    std::vector<int> keys;
    for (int k = first; k < first + count; ++k)
        keys.push_back(k);
    return keys;
}

// Runs a module window against the loopback server and answers its requests in Answer; getdata
// answers come from a queue the test fills in order.
class FormDataTest : public TModuleWindowTestBase
{
protected:
    // The profile store is set before the module window exists, so forms read and write their
    // column layouts in Profile.
    void BeforeModuleWindow() override { SetFormProfileStore(&Profile); }

    // Runs on the server side, so the getdata queue and log are guarded by FMutex; an unparsable
    // body gets an error, and a root with no case here gets an empty re_<root>.
    TEKTestAnswer Answer(const TEKTestRequest &request) override
    {
        TEKXML doc;
        if (doc.LoadFromStream(request.Body) != 0)
            return TEKTestAnswer::Xml("<error><code>1</code><text>bad</text></error>");
        const std::string root(doc.Name());
        if (root == "formdesc") {
            const int formId = StrToInt(doc.FindElement("formid")->Text());
            return TEKTestAnswer::Xml(formId == kBrowseForm
                                          ? FormDescAnswer(formId, "browse", 1, BrowseFields())
                                          : FormDescAnswer(formId, "freeform", 0, FreeFields()));
        }
        if (root == "formactions")
            return TEKTestAnswer::Xml(
                "<re_formactions defaultactionid=\"0\"><actionlist/></re_formactions>");
        // Codes 3 and 7 are the only entries, so "3,7" is a valid set and "seven" is no code.
        if (root == "codelistdef")
            return TEKTestAnswer::Xml(R"(<re_codelistdef><data><i code="3">three</i>)"
                                      R"(<i code="7">seven</i></data></re_codelistdef>)");
        // Each getdata is logged by its reload attribute before it is answered, so tests can count
        // requests; an empty queue answers an empty re_getdata.
        if (root == "getdata") {
            std::lock_guard<std::mutex> lock(FMutex);
            GetData.push_back(doc.GetAttribute("reload"));
            if (DataAnswers.empty())
                return TEKTestAnswer::Xml("<re_getdata/>");
            TEKTestAnswer answer = DataAnswers.front();
            DataAnswers.pop_front();
            return answer;
        }
        return TEKTestAnswer::Xml("<re_" + root + "/>");
    }

    // Queues one getdata answer; a delay keeps the client waiting so a timer can act during the
    // load.
    void QueueData(const std::string &body, int delayMs = 0)
    {
        std::lock_guard<std::mutex> lock(FMutex);
        TEKTestAnswer answer = TEKTestAnswer::Xml(body);
        answer.DelayMs = delayMs;
        DataAnswers.push_back(answer);
    }
    // Copies the log under the lock, since the server side may still append to it.
    std::vector<std::string> GetDataReloads()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return GetData;
    }

    // A form control by name, or null when it is of another class.
    template <typename T> T *Control(TEKCForm *form, const char *name) const
    {
        return qobject_cast<T *>(form->FindControl(name));
    }

    // Field ids of the date controls that the last load listed as empty.
    static std::vector<int> EmptyDates(const TEKCForm &form)
    {
        std::vector<int> ids;
        for (int i = 0; i < form.EmptyDateFields->Count(); ++i)
            ids.push_back(form.EmptyDateFields->Items(i)->Value);
        return ids;
    }

    TEKBProfileManager Profile;
    std::mutex FMutex;
    std::deque<TEKTestAnswer> DataAnswers;
    std::vector<std::string> GetData;
};

// A calendar date as the day count the pickers use.
TEKDateTime Day(int year, int month, int day)
{
    return QDateToDayCount(QDate(year, month, day));
}

// Opening asks for data with reload 1 and writes every field; field 99 has no control and its
// value is passed over without a report.
TEST_F(FormDataTest, AFreeFormIsFilledWithEveryType)
{
    QueueData(FreeAnswer(
        Value(1, "string", "<![CDATA[Jan <Novak>]]>") + Value(2, "string", "line 1\nline 2") +
        Value(3, "date", "20121224") + Value(4, "date", "") +
        Value(5, "datetime", "20121224153000") + Value(6, "datetime", "20121224153000") +
        Value(7, "time", "00000000083000") + Value(8, "time", "00000000000000") +
        Value(9, "integer", "42") + Value(10, "codelist", "7") +
        Value(11, "recnumber", "20120000000123") + Value(12, "bool", "1") +
        Value(13, "numeric", "1234.5") + Value(14, "setclist", "3,7") + Value(15, "file", "x.txt") +
        Value(16, "datetime", "") + Value(99, "string", "stray")));
    TEKCForm *form = Module->OpenForm({Module->ModuleId(), kFreeForm, 2, kInstance});
    ASSERT_NE(form, nullptr);
    // Not even the stray value raised an error box.
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
    EXPECT_EQ(GetDataReloads(), std::vector<std::string>{"1"});

    EXPECT_EQ(Control<QLineEdit>(form, "c1")->text(), "Jan <Novak>");
    EXPECT_EQ(Control<QPlainTextEdit>(form, "c2")->toPlainText(), "line 1\nline 2");
    auto *born = Control<TEKDatePicker>(form, "c3");
    EXPECT_TRUE(born->Checked());
    EXPECT_EQ(born->DateTime(), Day(2012, 12, 24));
    // An empty date: today, unchecked, and listed.
    auto *died = Control<TEKDatePicker>(form, "c4");
    EXPECT_FALSE(died->Checked());
    EXPECT_EQ(died->DateTime(), QDateToDayCount(QDate::currentDate()));
    // Only the empty date 4 and the empty time 8 are listed; the empty date-time 16 is not.
    EXPECT_EQ(EmptyDates(*form), (std::vector<int>{4, 8}));
    // Date-times: the time edit shows seconds only for a field that has them.
    EXPECT_TRUE(Control<TEKDatePicker>(form, "c5_d")->Checked());
    EXPECT_EQ(Control<TEKDatePicker>(form, "c5_d")->DateTime(), Day(2012, 12, 24));
    EXPECT_EQ(Control<TEKMaskEdit>(form, "c5_t")->Text(), "15:30");
    EXPECT_EQ(Control<TEKMaskEdit>(form, "c6_t")->Text(), "15:30:00");
    // An empty date-time leaves its date unchecked and its time at 00:00.
    EXPECT_FALSE(Control<TEKDatePicker>(form, "c16_d")->Checked());
    EXPECT_EQ(Control<TEKMaskEdit>(form, "c16_t")->Text(), "00:00");
    // Times: 00:00:00 counts as empty.
    auto *start = Control<TEKDatePicker>(form, "c7");
    EXPECT_TRUE(start->Checked());
    EXPECT_EQ(start->Hour(), 8);
    EXPECT_EQ(start->Minute(), 30);
    EXPECT_FALSE(Control<TEKDatePicker>(form, "c8")->Checked());
    EXPECT_EQ(Control<QLineEdit>(form, "c9")->text(), "42");
    EXPECT_EQ(Control<TEKCCodeListCombo>(form, "c10")->SelectedCode(), 7);
    // "20120000000123" shows as number 123 of year 2012.
    EXPECT_EQ(Control<QLineEdit>(form, "c11")->text(), "123/2012");
    EXPECT_TRUE(Control<QCheckBox>(form, "c12")->isChecked());
    EXPECT_DOUBLE_EQ(Control<TEKNumEdit>(form, "c13")->Value(), 1234.5);
    EXPECT_EQ(Control<TEKCCheckListBox>(form, "c14")->SelectedValues(), "3,7");
    // A file value writes nothing into its edit.
    EXPECT_EQ(Control<QLineEdit>(form, "c15")->text(), "");

    // Gives the form a fixed size before its picture is saved into the build directory.
    form->resize(520, 470);
    const QPixmap shot = form->grab();
    EXPECT_TRUE(shot.save(QString(WEK_BIN_DIR) + "/formdata_freeform.png"));
}

// A refresh with a bare date for the time and an empty code clears both controls the first load
// had set.
TEST_F(FormDataTest, AnEmptyCodeAndATimeGivenAsADateLoadAsEmpty)
{
    QueueData(FreeAnswer(Value(7, "time", "00000000083000") + Value(10, "codelist", "7")));
    TEKCForm *form = Module->OpenForm({Module->ModuleId(), kFreeForm, 2, kInstance});
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(Control<TEKCCodeListCombo>(form, "c10")->SelectedCode(), 7);
    QueueData(FreeAnswer(Value(7, "time", "20121224") + Value(10, "codelist", "")));
    // Loads the values of this instance again with a new getdata.
    Module->RefreshFormValues(kInstance);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
    // The optional field's empty entry, as a record saved without a code
    // comes back.
    EXPECT_EQ(Control<TEKCCodeListCombo>(form, "c10")->SelectedCode(), -1);
    EXPECT_EQ(Control<TEKCCodeListCombo>(form, "c10")->currentText(), "");
    // A date alone is midnight, an empty time.
    EXPECT_FALSE(Control<TEKDatePicker>(form, "c7")->Checked());
    // The list is rebuilt by this load: only field 7 is in it.
    EXPECT_EQ(EmptyDates(*form), std::vector<int>{7});
}

TEST_F(FormDataTest, ADateTheAnswerLeavesOutStaysUncheckedAndListedNowhere)
{
    QueueData(FreeAnswer(Value(3, "date", "20121224")));
    TEKCForm *form = Module->OpenForm({Module->ModuleId(), kFreeForm, 2, kInstance});
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(Control<TEKDatePicker>(form, "c3")->Checked());
    // Field 4 came with no value at all: it gives none either.
    EXPECT_FALSE(Control<TEKDatePicker>(form, "c4")->Checked());
    // Only a value sent empty lists a date; a field the answer leaves out is neither written nor
    // listed.
    EXPECT_EQ(EmptyDates(*form), std::vector<int>{});
}

// ResetEmptyDates acts only on listed pickers: 4 returns to today unchecked after the user changed
// it, and 3 keeps its check.
TEST_F(FormDataTest, ResetEmptyDatesGivesTheListedPickersTodayUnchecked)
{
    QueueData(FreeAnswer(Value(3, "date", "20121224") + Value(4, "date", "")));
    TEKCForm *form = Module->OpenForm({Module->ModuleId(), kFreeForm, 2, kInstance});
    ASSERT_NE(form, nullptr);
    auto *died = Control<TEKDatePicker>(form, "c4");
    died->SetDateTime(Day(2000, 1, 1));
    died->SetChecked(true);
    form->ResetEmptyDates();
    EXPECT_FALSE(died->Checked());
    EXPECT_EQ(died->DateTime(), QDateToDayCount(QDate::currentDate()));
    EXPECT_TRUE(Control<TEKDatePicker>(form, "c3")->Checked());
}

// The first load sets a text, a checkbox and empty date 4; each other kind of answer is then tried
// as a refresh.
TEST_F(FormDataTest, AnAnswerWithAnotherRootChangesNothing)
{
    QueueData(
        FreeAnswer(Value(1, "string", "kept") + Value(12, "bool", "1") + Value(4, "date", "")));
    TEKCForm *form = Module->OpenForm({Module->ModuleId(), kFreeForm, 2, kInstance});
    ASSERT_NE(form, nullptr);
    for (const std::string &answer :
         {std::string("<error><code>17</code><text>no rights</text></error>"),
          "<re_other><values>" + Value(1, "string", "other") + "</values></re_other>",
          std::string("<re_getdata/>"), std::string("<re_getdata><values/></re_getdata>")}) {
        QueueData(answer);
        Module->RefreshFormValues(kInstance);
        // No error, other root or empty answer writes a control or raises a box.
        EXPECT_EQ(Control<QLineEdit>(form, "c1")->text(), "kept") << answer;
        EXPECT_TRUE(Control<QCheckBox>(form, "c12")->isChecked()) << answer;
        EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{}) << answer;
    }
    // Each load starts a new list of empty dates.
    EXPECT_EQ(EmptyDates(*form), std::vector<int>{});
}

// A bad value placed between fields 1 and 9, and the reason line the report must end with.
struct TBadValueCase
{
    const char *Name;
    std::string Value;
    // The second line of the report: what failed.
    const char *Reason;
};

class FormDataBadValueTest : public FormDataTest,
                             public ::testing::WithParamInterface<TBadValueCase>
{
};

// Values are written in answer order up to the bad one: field 1 gets "new", field 9 keeps "1", and
// one box gives the context, the error code line and the reason.
TEST_P(FormDataBadValueTest, AbandonsTheLoadKeepsWhatWasWrittenAndIsReported)
{
    QueueData(FreeAnswer(Value(1, "string", "old") + Value(9, "integer", "1")));
    TEKCForm *form = Module->OpenForm({Module->ModuleId(), kFreeForm, 2, kInstance});
    ASSERT_NE(form, nullptr);
    QueueData(FreeAnswer(Value(1, "string", "new") + GetParam().Value + Value(9, "integer", "2")));
    Module->RefreshFormValues(kInstance);
    EXPECT_EQ(Control<QLineEdit>(form, "c1")->text(), "new");
    EXPECT_EQ(Control<QLineEdit>(form, "c9")->text(), "1");
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{"error: refreshing values\r\n" +
                                                    FormatErrorCode(ekbeLoadFormData) + "\n" +
                                                    GetParam().Reason});
}

// Each reader is hit: a date with month 13, a date-time too short, a time with a letter, a code
// that is no number, a record number with a letter, a set with a non-code, an id that is no
// number, and a date for a field whose control is a line edit.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormDataBadValueTest,
    ::testing::Values(TBadValueCase{"Date", Value(3, "date", "20121340"),
                                    "F3: the value \"20121340\" cannot be read as date"},
                      TBadValueCase{"DateTime", Value(5, "datetime", "2012"),
                                    "F5: the value \"2012\" cannot be read as datetime"},
                      TBadValueCase{"Time", Value(7, "time", "0000000025x000"),
                                    "F7: the value \"0000000025x000\" cannot be read as time"},
                      TBadValueCase{"Code", Value(10, "codelist", "seven"),
                                    "F10: the value \"seven\" cannot be read as codelist"},
                      TBadValueCase{"RecNumber", Value(11, "recnumber", "12a"),
                                    "F11: the value \"12a\" cannot be read as recnumber"},
                      TBadValueCase{"CodeSet", Value(14, "setclist", "3,x"),
                                    "F14: the value \"3,x\" cannot be read as setclist"},
                      TBadValueCase{"FieldId", "<v id=\"x\" type=\"string\">a</v>",
                                    "a value of the answer has a field id that is not a number"},
                      // A date field whose control is a text edit.
                      TBadValueCase{"DateInAnEdit", Value(1, "date", "20121224"),
                                    "F1: the window has no editor of the kind a date value needs"}),
    [](const auto &info) { return std::string(info.param.Name); });

// A form of type ekftModule is neither kind LoadData loads, so it reports through a box at once,
// leaves the error stack at 0 and sends no getdata.
TEST_F(FormDataTest, AFormOfAKindWithoutDataIsReportedAtOnce)
{
    TEKCForm form;
    // The description is built by hand, and the reason names it as form 0.
    form.FormDesc = std::make_unique<TEKBFormDesc>();
    form.FormDesc->FormType = ekftModule;
    form.FormDesc->Container->SetContainerType(ekfctDataGroup);
    TEKBErrorStack errors;
    form.LoadData(0, true, errors, Module);
    EXPECT_EQ(errors.CurrentError(), 0);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{
                               "error: loading form data\r\n" + FormatErrorCode(ekbeFormKind) +
                               "\nform 0 is neither a free form nor a browse form"});
    EXPECT_EQ(GetDataReloads(), std::vector<std::string>{});
}

class BrowseDataTest : public FormDataTest
{
protected:
    // Queues the first chunk, opens the browse form and gives its subwindow a fixed size of 640 by
    // 300.
    TEKCForm *OpenBrowse(const std::vector<int> &keys, const std::string &recNumber = "")
    {
        QueueData(BrowseAnswer(BrowseRows(keys, recNumber)));
        TEKCForm *form = Module->OpenForm({Module->ModuleId(), kBrowseForm, 2, kInstance});
        if (form)
            Module->MdiArea()->activeSubWindow()->resize(640, 300);
        return form;
    }
    static TEKCDBGrid *GridOf(TEKCForm *form) { return qobject_cast<TEKCDBGrid *>(form->Grid); }
    // The memory data set behind the form's data pack, or null when the pack is absent or of
    // another kind.
    static TEKMemDataSet *DataSetOf(TEKCForm *form)
    {
        auto *pack = dynamic_cast<TEKCDataPack *>(form->DataPack.get());
        return pack ? pack->DataSet() : nullptr;
    }
    // The key in column c1 of the current record.
    static int CurrentKey(TEKCForm *form)
    {
        TEKMemDataSet *dataSet = DataSetOf(form);
        return dataSet->FindField("c1")->IntegerAt(dataSet->RecNo());
    }
    // Sends a key press straight to the grid; it is handled before this returns.
    static void Key(TEKCForm *form, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(GridOf(form), &press);
    }
    // The user on the last loaded row (Ctrl+End would fetch the rows that
    // wait on the server first).
    static void ToLastLoadedRow(TEKCForm *form)
    {
        TEKCDBGrid *grid = GridOf(form);
        // Setting the index moves to the last row already in the model, which asks the server for
        // nothing.
        grid->setCurrentIndex(grid->model()->index(grid->model()->rowCount() - 1, 0));
    }
};

// Five rows come at once; the next five wait 300 ms on the server.
TEST_F(BrowseDataTest, MovingPastTheEndAsksOnceAndNotAgainWhileLoading)
{
    TEKCForm *form = OpenBrowse(Keys(1, 5));
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(DataSetOf(form)->RecordCount(), 5);
    QueueData(BrowseAnswer(BrowseRows(Keys(6, 5)), false), 300);

    ToLastLoadedRow(form);
    EXPECT_EQ(GridOf(form)->currentIndex().row(), 4);
    // Down from row 4 asks for the next chunk with reload 0.
    Key(form, Qt::Key_Down);
    // A second move before the chunk is loading asks nothing more.
    Key(form, Qt::Key_PageDown);
    std::vector<QString> panel;
    QTimer during;
    during.setInterval(20);
    // Every 20 ms while the chunk loads, the status text is recorded and more moves are sent; none
    // may start another request.
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (!Module->IsLoadingData())
            return;
        panel.push_back(Module->StatusPanelText(0));
        Key(form, Qt::Key_Down);
        Key(form, Qt::Key_End, Qt::ControlModifier);
    });
    during.start();
    Settle();
    during.stop();

    // Only the opening request and one chunk request went out.
    EXPECT_EQ(GetDataReloads(), (std::vector<std::string>{"1", "0"}));
    EXPECT_FALSE(panel.empty());
    EXPECT_NE(std::find(panel.begin(), panel.end(), QString("loading")), panel.end());
    EXPECT_EQ(DataSetOf(form)->RecordCount(), 10);
    // The first new row is current, in the grid as in the data set.
    EXPECT_EQ(DataSetOf(form)->RecNo(), 5);
    EXPECT_EQ(GridOf(form)->currentIndex().row(), 5);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
}

// Three answers that add no rows: rows left empty without a definition, an empty re_getdata, and
// text that is no XML.
TEST_F(BrowseDataTest, AnEmptyChunkChangesNothing)
{
    TEKCForm *form = OpenBrowse(Keys(1, 5));
    ASSERT_NE(form, nullptr);
    for (const std::string &chunk :
         {BrowseAnswer("", false), std::string("<re_getdata/>"), std::string("not xml")}) {
        QueueData(chunk);
        ToLastLoadedRow(form);
        Key(form, Qt::Key_Down);
        Settle();
        // The data set and grid both stay on row 4 of five, without a box.
        EXPECT_EQ(DataSetOf(form)->RecordCount(), 5) << chunk;
        EXPECT_EQ(DataSetOf(form)->RecNo(), 4) << chunk;
        EXPECT_EQ(GridOf(form)->currentIndex().row(), 4) << chunk;
        EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{}) << chunk;
    }
    // Each move past the end asked again.
    EXPECT_EQ(GetDataReloads(), (std::vector<std::string>{"1", "0", "0", "0"}));
}

struct TReloadCase
{
    const char *Name;
    int CurrentKey;
    std::vector<int> NewKeys;
    int ExpectedKey;
};

class BrowseReloadTest : public BrowseDataTest, public ::testing::WithParamInterface<TReloadCase>
{
};

// Puts the cursor on CurrentKey, reloads with NewKeys, then expects that key if it is still there
// and else the first row, with grid and data set on the same row.
TEST_P(BrowseReloadTest, KeepsTheRowOfTheSameKeyOrGoesToTheFirst)
{
    const TReloadCase &c = GetParam();
    TEKCForm *form = OpenBrowse(Keys(1, 5));
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(DataSetOf(form)->Locate("c1", c.CurrentKey));
    QueueData(BrowseAnswer(BrowseRows(c.NewKeys)));
    // The reload is sent with reload 1, as the opening was.
    Module->RefreshFormValues(kInstance);
    EXPECT_EQ(CurrentKey(form), c.ExpectedKey);
    EXPECT_EQ(GridOf(form)->currentIndex().row(), DataSetOf(form)->RecNo());
    EXPECT_EQ(GridOf(form)->model()->rowCount(), static_cast<int>(c.NewKeys.size()));
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
    // The new pack asks for further chunks as the first did.
    ToLastLoadedRow(form);
    Key(form, Qt::Key_Down);
    Settle();
    // Opening, reload, then the chunk asked for by moving past the end.
    EXPECT_EQ(GetDataReloads(), (std::vector<std::string>{"1", "1", "0"}));
}

// In SameKeyElsewhere key 4 moves to row 2; in KeyGone the first new row, key 7, becomes current.
INSTANTIATE_TEST_SUITE_P(Cases, BrowseReloadTest,
                         ::testing::Values(TReloadCase{"SameKeyElsewhere", 4, {9, 2, 4, 6}, 4},
                                           TReloadCase{"KeyGone", 4, {7, 8, 9}, 7},
                                           TReloadCase{"FirstRowStays", 1, {1, 2}, 1}),
                         [](const auto &info) { return std::string(info.param.Name); });

// An empty data set with no definition drops the pack and leaves the grid without a model, and no
// box is shown.
TEST_F(BrowseDataTest, AFailedReloadLeavesNoRows)
{
    TEKCForm *form = OpenBrowse(Keys(1, 5));
    ASSERT_NE(form, nullptr);
    QueueData("<re_getdata><xmlsetdata/></re_getdata>");
    Module->RefreshFormValues(kInstance);
    EXPECT_EQ(form->DataPack, nullptr);
    EXPECT_EQ(GridOf(form)->model(), nullptr);
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
}

struct TRecNumberCase
{
    const char *Name;
    const char *Value;
    const char *Shown;
};

class BrowseRecNumberTest : public BrowseDataTest,
                            public ::testing::WithParamInterface<TRecNumberCase>
{
};

TEST_P(BrowseRecNumberTest, RecordNumbersShowAsNumberAndYear)
{
    TEKCForm *form = OpenBrowse({1}, GetParam().Value);
    ASSERT_NE(form, nullptr);
    const QAbstractItemModel *model = GridOf(form)->model();
    EXPECT_EQ(model->data(model->index(0, 2)).toString(), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrowseRecNumberTest,
                         ::testing::Values(TRecNumberCase{"Year", "20120000000123", "123/2012"},
                                           TRecNumberCase{"Zero", "0", "0/0"},
                                           TRecNumberCase{"NotANumber", "12a", "??"},
                                           TRecNumberCase{"TooLarge", "99999999999999999999", "??"},
                                           TRecNumberCase{"Empty", "", ""}),
                         [](const auto &info) { return std::string(info.param.Name); });

TEST_F(BrowseDataTest, DateTimesShowSecondsOnlyForFieldsThatHaveThem)
{
    TEKCForm *form = OpenBrowse({1, 2});
    ASSERT_NE(form, nullptr);
    const QAbstractItemModel *model = GridOf(form)->model();
    // Column 3 is field 4, which shows seconds; column 4 is field 5, which does not.
    EXPECT_EQ(model->data(model->index(0, 3)).toString(), "24.12.2012 15:30:05");
    EXPECT_EQ(model->data(model->index(0, 4)).toString(), "24.12.2012 15:30");
}

// Columns are stored per form, entity and data group under ekpiGridColumns as "field:width" pairs
// joined by semicolons.
TEST_F(BrowseDataTest, SavedColumnsComeFromTheProfileAndCloseWritesTheLayout)
{
    const std::string name = GridColumnsProfileName(kBrowseForm, 2, 9);
    // Field 99 is not in the form and "x" is no id, so both are dropped; the width 0 of field 2
    // becomes 30.
    Profile.SetValue(ekpiGridColumns, name, "2:0;1:80;99:40;x:5;4:120");
    TEKCForm *form = OpenBrowse(Keys(1, 3), "20120000000123");
    ASSERT_NE(form, nullptr);
    TEKCDBGrid *grid = GridOf(form);
    std::vector<std::string> names;
    std::vector<int> widths;
    for (const TEKCGridColumn &column : grid->Columns()) {
        names.push_back(column.FieldName);
        widths.push_back(column.Width);
    }
    // The saved columns that still exist, a width of 0 as 30, then the rest.
    EXPECT_EQ(names, (std::vector<std::string>{"c2", "c1", "c4", "c3", "c5"}));
    // Saved fields come first in saved order, then fields 3 and 5 with the widths the grid gave
    // them, 50 and 90.
    EXPECT_EQ(widths, (std::vector<int>{30, 80, 120, 50, 90}));
    QHeaderView *header = grid->horizontalHeader();
    // Header sections keep data set order, so logical section 1 is c2, width 30, shown at the
    // front.
    EXPECT_EQ(header->sectionSize(1), 30);
    EXPECT_EQ(header->logicalIndex(0), 1);
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "F2");

    const QPixmap shot = form->grab();
    EXPECT_TRUE(shot.save(QString(WEK_BIN_DIR) + "/formdata_browse.png"));

    // The user widens the first column and moves the last to the front.
    header->resizeSection(1, 64);
    // After c2 was widened to 64, field 5, logical section 4, moves to the front.
    header->moveSection(header->visualIndex(4), 0);
    // Closing writes the layout back in visual order with the current widths.
    ASSERT_TRUE(form->CloseWindow());
    Settle();
    EXPECT_EQ(Profile.GetValue(ekpiGridColumns, name), "5:90;2:64;1:80;4:120;3:50");
}

} // namespace

// Which load a window is destroyed during, and whether the whole module window or only a subwindow
// goes.
struct TDestroyCase
{
    const char *Name;
    // 0 while opening, 1 while refreshing, 2 while loading the next chunk.
    int Caller;
    // True deletes the module window, false only the last subwindow of its area.
    bool ModuleWindow;
};

class BrowseDestroyTest : public BrowseDataTest, public ::testing::WithParamInterface<TDestroyCase>
{
};

// A timer at 50 ms, inside a load held 300 ms, deletes a window; the load must then end without
// touching it or raising a box, and leave no subwindow.
TEST_P(BrowseDestroyTest, AWindowDestroyedDuringItsLoadIsNoLongerTouched)
{
    const TDestroyCase &c = GetParam();
    QPointer<TEKCForm> form;
    // The form exists beforehand only for refresh and next-chunk cases; while opening, form stays
    // null.
    if (c.Caller != 0) {
        form = OpenBrowse(Keys(1, 5));
        ASSERT_NE(form, nullptr);
    }
    // The answer carries the definition only in the opening case, where it is the first of the
    // pack.
    QueueData(BrowseAnswer(BrowseRows(Keys(11, 5)), c.Caller == 0), 300);
    bool destroyed = false;
    QTimer::singleShot(50, [&] {
        // Records that the delete happened while a load was running.
        destroyed = Module->IsLoadingData();
        if (c.ModuleWindow)
            delete Module.data();
        else
            delete Module->MdiArea()->subWindowList().last();
    });
    switch (c.Caller) {
    case 0:
        // The open whose window was deleted returns null.
        EXPECT_EQ(Module->OpenForm({Module->ModuleId(), kBrowseForm, 2, kInstance}), nullptr);
        break;
    case 1:
        Module->RefreshFormValues(kInstance);
        break;
    default:
        ToLastLoadedRow(form);
        Key(form, Qt::Key_Down);
        Settle();
        break;
    }
    Settle();
    EXPECT_TRUE(destroyed);
    // The QPointer is cleared once the form is deleted, whichever window went.
    EXPECT_EQ(form, nullptr);
    // Module turns null only when the module window itself was deleted.
    EXPECT_EQ(Module.isNull(), c.ModuleWindow);
    if (Module) {
        EXPECT_TRUE(Module->MdiArea()->subWindowList().isEmpty());
    }
    EXPECT_EQ(Hooks.Boxes, std::vector<std::string>{});
}

// Cases cover opening, refreshing and next-chunk loads, each losing the form's subwindow or the
// module window.
INSTANTIATE_TEST_SUITE_P(Cases, BrowseDestroyTest,
                         ::testing::Values(TDestroyCase{"OpeningForm", 0, false},
                                           TDestroyCase{"OpeningModule", 0, true},
                                           TDestroyCase{"RefreshingForm", 1, false},
                                           TDestroyCase{"NextChunkForm", 2, false},
                                           TDestroyCase{"NextChunkModule", 2, true}),
                         [](const auto &info) { return std::string(info.param.Name); });
