// The demo server as the client sees it: every exchange goes through the
// client's own transport, and every answer through the client's loaders.

#include "SrvTestSupport.h"

#include "EKBActions.h"
#include "EKBDefCodelist.h"
#include "EKBFormData.h"
#include "EKBFormDesc.h"
#include "EKBModuleDef.h"
#include "EKBProfileManager.h"
#include "EKMemDataSet.h"
#include "EKPSetting.h"
#include "EKPTransport.h"
#include "EKSrvDemo.h"
#include "EKSrvHttp.h"
#include "EKTestReset.h"
#include "EKVersion.h"
#include "EKXMLData.h"

#include <cstdlib>
#include <fstream>
#include <set>

namespace {

// A request document: the root named, then one text child per parameter.
std::unique_ptr<TEKXML> Req(const std::string &name,
                            const std::vector<std::pair<std::string, std::string>> &children = {})
{
    auto doc = std::make_unique<TEKXML>();
    doc->SetName(name);
    // A request without parameters stays a bare root element, with no empty level opened.
    if (!children.empty()) {
        doc->OpenLevel();
        for (const auto &[n, t] : children)
            doc->AddTextElement(n, t);
        doc->CloseLevel();
    }
    return doc;
}

// Addresses a form of module 100 with entity 0. The instance defaults to 1.
std::unique_ptr<TEKXML> FormReq(const char *root, int formId, int instance = 1)
{
    return Req(root, {{"moduleid", "100"},
                      {"formid", std::to_string(formId)},
                      {"entityid", "0"},
                      {"instance", std::to_string(instance)}});
}

// The "action" request as the form window builds it.
std::unique_ptr<TEKXML> ActionReq(int formId, int id, int instance, const TEKFormData &values)
{
    auto doc = std::make_unique<TEKXML>();
    doc->SetName("action");
    doc->OpenLevel();
    doc->AddTextElement("moduleid", "100");
    doc->AddTextElement("id", std::to_string(id));
    doc->AddTextElement("formid", std::to_string(formId));
    doc->AddTextElement("entityid", "0");
    // Here the instance goes as "forminstance", unlike the "instance" of the other requests.
    doc->AddTextElement("forminstance", std::to_string(instance));
    // The form values follow the address elements inside the same level.
    values.WriteToXML(*doc);
    doc->CloseLevel();
    return doc;
}

// Unlike the other requests, getdata carries its address and data group as root attributes, with
// reload as "1" or "0". The browse test loads a new definition only for reloads.
std::unique_ptr<TEKXML> GetDataReq(int formId, int instance, int dataGroup, bool reload)
{
    auto doc = std::make_unique<TEKXML>();
    doc->SetName("getdata");
    doc->AddAttribute("moduleid", "100");
    doc->AddAttribute("formid", std::to_string(formId));
    doc->AddAttribute("entityid", "0");
    doc->AddAttribute("instance", std::to_string(instance));
    doc->AddAttribute("datagroupid", std::to_string(dataGroup));
    doc->AddAttribute("reload", reload ? "1" : "0");
    return doc;
}

} // namespace

// Runs the demo handler behind a real HTTP server on a free port, which Start(0) returns, then
// points the client's settings at it with path "wek" and creates the client's HTTP transport.
// Every call therefore goes through the client's own transport.
class SrvClientTest : public SrvFixture
{
protected:
    void SetUp() override
    {
        SrvFixture::SetUp();
        FHttp = std::make_unique<TEKSrvHttp>(*FHandler, "wek");
        const int port = FHttp->Start(0);
        ASSERT_GT(port, 0);
        // The reset comes before the host, port and path are filled in, so it cannot clear them.
        ResetRunState();
        SettingValues().Host = "127.0.0.1";
        SettingValues().Port = port;
        SettingValues().Path = "wek";
        ASSERT_TRUE(CreateHttpClient());
    }
    void TearDown() override
    {
        ResetRunState();
        // The HTTP server is stopped before SrvFixture tears down, because it was built on the
        // fixture's *FHandler.
        FHttp.reset();
        SrvFixture::TearDown();
    }

    // Sends a request through GetSrvXML and checks the call result, printing the request and the
    // last call error on a mismatch. When no answer came, an empty document is returned, so
    // callers can use FindElement and the like without a null check.
    std::unique_ptr<TEKXML> Xml(const TEKXML &request, TEKPCallRes expected = ekpcrOK)
    {
        std::unique_ptr<TEKXML> answer;
        EXPECT_EQ(GetSrvXML(request, answer), expected) << request.GetDocumentText() << "\n"
                                                        << LastCallErrorText();
        if (!answer)
            answer = std::make_unique<TEKXML>();
        return answer;
    }

    // Logs in with user and password sent as Hex text and requires a re_login answer carrying a
    // sessionseq. The later requests in each test depend on that session.
    void ClientLogin()
    {
        auto ans = Xml(*Req("login", {{"user", Hex("demo")}, {"password", Hex("demo")}}));
        ASSERT_EQ(ans->Name(), "re_login");
        ASSERT_NE(ans->FindElement("sessionseq"), nullptr);
    }

    // Sends one action and loads the answer's postactions element with the client's own
    // post-action loader, failing the test if that loader refuses it.
    std::unique_ptr<TEKPostActionList> Run(int formId, int id, int instance,
                                           const TEKFormData &values)
    {
        auto ans = Xml(*ActionReq(formId, id, instance, values));
        auto list = std::make_unique<TEKPostActionList>();
        EXPECT_TRUE(list->LoadFromXML(ans->FindElement("postactions"))) << ans->GetXMLText();
        return list;
    }

    std::unique_ptr<TEKSrvHttp> FHttp;
};

TEST_F(SrvClientTest, TheLoginSequenceLoads)
{
    // Follows the client's start: clientinit with this client's version must give no versdiff,
    // then come the login, a profile save and reload, the module list and a module open.
    auto init = Xml(*Req("clientinit", {{"version", WEK_CLIENT_VERSION}}));
    EXPECT_EQ(init->FindElement("versdiff"), nullptr);
    ClientLogin();

    TEKBProfileManager profile;
    profile.SetValue(1, "formcoor 120:0", "10 20 640 480");
    profile.SetValue(3, "qfcols 120:0", "2;7;");
    // The first refresh request carries the two values. The second, from a fresh manager, asks for
    // them back, and both values must load.
    Xml(*profile.MakeRefreshRequest(true, false));
    TEKBProfileManager loaded;
    auto back = Xml(*loaded.MakeRefreshRequest(false, true));
    ASSERT_TRUE(loaded.LoadFromXML(back.get()));
    EXPECT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.GetValue(3, "qfcols 120:0"), "2;7;");

    auto modulesAns = Xml(*Req("modules"));
    std::unique_ptr<TEKModuleList> modules;
    ASSERT_TRUE(LoadModuleList(modulesAns.get(), modules));
    // The demo offers two modules: module 100 opens, and module 200 is refused with a message.
    ASSERT_EQ(modules->Count(), 2);
    EXPECT_EQ(modules->GetItemByOrd(1)->FormId, eksfModule);
    auto open = Xml(*Req("moduleopen", {{"moduleid", "100"}}));
    EXPECT_EQ(open->GetAttribute("enabled"), "1");
    auto closed = Xml(*Req("moduleopen", {{"moduleid", "200"}}));
    EXPECT_EQ(closed->GetAttribute("enabled"), "0");
    EXPECT_FALSE(closed->GetAttribute("message").empty());
}

// For each demo form, loads its description, fetches every code list its fields name, and loads
// its actions, collecting field types, action categories and shortcuts along the way. Across all
// the forms they must cover every type from ekdtString to ekdtSetCList, exactly the three
// categories, the four shortcuts, an action with a question and an action that needs a row.
TEST_F(SrvClientTest, EveryFormDescriptionActionListAndCodeListLoads)
{
    ClientLogin();
    struct Row
    {
        int form;
        TEKFormType type;
        int fields;
    };
    std::set<int> types, categories;
    std::set<std::string> shortcuts;
    bool question = false, needsRow = false;
    for (const Row &row : std::vector<Row>{{eksfModule, ekftModule, 0},
                                           {eksfRecord, ekftFreeForm, 16},
                                           {eksfItems, ekftBrowse, 9},
                                           {eksfCategories, ekftBrowse, 2},
                                           {eksfDocument, ekftShowDoc, 0}}) {
        auto descAns = Xml(*FormReq("formdesc", row.form));
        TEKBFormDesc desc;
        ASSERT_TRUE(desc.LoadFromXML(descAns.get())) << descAns->GetXMLText();
        EXPECT_EQ(desc.FormType, row.type) << row.form;
        // A form without a data group counts as having no fields.
        const TEKFormDataGroup *group = desc.Container->DataGroup.get();
        EXPECT_EQ(group ? group->Count() : 0, row.fields) << row.form;
        for (int i = 1; group && i <= group->Count(); ++i) {
            const TEKFormDataGrItem *f = group->GetItemByOrd(i);
            types.insert(f->DataType);
            if (f->CodeId.empty())
                continue;
            // The filter sent is the field's own CodeFilter, so each code list is fetched the way
            // that field would ask for it.
            auto codes = Xml(*Req("codelistdef", {{"moduleid", "100"},
                                                  {"codeid", f->CodeId},
                                                  {"filter", std::to_string(f->CodeFilter)}}));
            TEKDefCodeList list;
            ASSERT_TRUE(list.LoadFromXML(codes.get())) << f->CodeId;
            EXPECT_GT(list.Count(), 0) << f->CodeId;
        }
        auto actAns = Xml(*FormReq("formactions", row.form));
        TEKFormActions actions;
        ASSERT_TRUE(actions.LoadFromXML(actAns.get())) << actAns->GetXMLText();
        for (int i = 1; i <= actions.Actions.Count(); ++i) {
            const TEKActionListItem *a = actions.Actions.GetItemByOrd(i);
            categories.insert(a->Category);
            shortcuts.insert(a->ShortCut);
            question = question || !a->PredQuestText.empty();
            needsRow = needsRow || a->BrowseRequireRow;
        }
    }
    for (int t = ekdtString; t <= ekdtSetCList; ++t)
        EXPECT_TRUE(types.count(t)) << "no field of type " << DataTypeToName(t);
    EXPECT_EQ(categories, (std::set<int>{ekacMain, ekacSettings, ekacRecord}));
    for (const char *key : {"F2", "Ctrl+S", "Ctrl+Enter", "Ins"})
        EXPECT_TRUE(shortcuts.count(key)) << key;
    EXPECT_TRUE(question);
    EXPECT_TRUE(needsRow);

    // Code list texts cross the wire in windows-1250 and come back whole.
    auto codes =
        Xml(*Req("codelistdef", {{"moduleid", "100"}, {"codeid", "countries"}, {"filter", "1"}}));
    TEKDefCodeList eu;
    ASSERT_TRUE(eu.LoadFromXML(codes.get()));
    // With filter 1 the countries list has six items, and the first text must come back with its
    // accented letters intact.
    EXPECT_EQ(eu.Count(), 6);
    EXPECT_EQ(eu.Items().GetItemByOrd(1)->Text, "Česká republika");
}

// Loads two chunks of the items browse into one TEKMemDataSet, then sorts and filters through
// actions and reloads each time to check the rows changed.
TEST_F(SrvClientTest, BrowseChunksLoadIntoTheDataSetAndSortingAndFilteringChangeThem)
{
    ClientLogin();
    TEKMemDataSet data;
    TEKXMLData loader(data);
    // Asks for data group 12 of the items form as a stream. On a reload the definition is loaded
    // and the data set opened afresh; otherwise the rows are added to those already there. rows
    // receives the chunk's row count.
    auto chunk = [&](bool reload, int &rows) {
        std::unique_ptr<TEKStream> stream;
        ASSERT_EQ(GetSrvStream(*GetDataReq(eksfItems, 1, 12, reload), stream), ekpcrOK);
        TEKXML doc;
        ASSERT_EQ(doc.LoadFromStream(stream->View()), 0);
        if (reload) {
            ASSERT_TRUE(loader.LoadDefinition(doc.FindElement("xmlsetdef")));
            ASSERT_TRUE(data.Open());
        }
        ASSERT_TRUE(loader.LoadRows(doc.FindElement("xmlsetdata"), rows));
        data.First();
    };
    int rows = 0;
    chunk(true, rows);
    EXPECT_EQ(rows, TEKSrvHandler::kChunkRows);
    chunk(false, rows);
    EXPECT_EQ(rows, TEKSrvHandler::kChunkRows);
    ASSERT_EQ(data.RecordCount(), 2 * TEKSrvHandler::kChunkRows);
    const TEKMemField *id = data.FindField("c1");
    const TEKMemField *qty = data.FindField("c5");
    const TEKMemField *day = data.FindField("c3");
    ASSERT_TRUE(id && qty && day);
    // Row indexes start at 0 and ids at 1, so the first row of the second chunk, at index
    // kChunkRows, has id kChunkRows + 1.
    EXPECT_EQ(id->IntegerAt(TEKSrvHandler::kChunkRows), TEKSrvHandler::kChunkRows + 1);
    // Dates arrive as the same day numbers EncodeDate gives, so they compare directly.
    EXPECT_GT(day->FloatAt(0), EncodeDate(2009, 12, 31));

    // Sorting by quantity, as a title click sends it.
    TEKFormData sort;
    // Value 1 names the column to sort by, and value 2 is 0. The check below expects rising
    // quantities for that pair.
    sort.AddValue(ekdtInteger, 1, TEKFormValue::FromInteger(eksiQuantity));
    sort.AddValue(ekdtInteger, 2, TEKFormValue::FromInteger(0));
    Run(eksfItems, eksaSort, 1, sort);
    chunk(true, rows);
    // A reload defines the fields anew.
    id = data.FindField("c1");
    qty = data.FindField("c5");
    for (int r = 1; r < data.RecordCount(); ++r)
        ASSERT_LE(qty->IntegerAt(r - 1), qty->IntegerAt(r)) << r;
    EXPECT_NE(id->IntegerAt(0), 1) << "the sorted rows start elsewhere";

    // Filtering on a code list and a cleared combo, as the quick filter sends it.
    TEKFormData filter;
    filter.AddValue(ekdtInteger, 1, TEKFormValue::FromInteger(2));
    filter.AddValue(ekdtInteger, 2, TEKFormValue::FromInteger(1));
    filter.AddValue(ekdtInteger, 3, TEKFormValue::FromInteger(eksiCategory));
    filter.AddValue(ekdtInteger, 4, TEKFormValue::FromInteger(4));
    filter.AddValue(ekdtInteger, 5, TEKFormValue::FromInteger(1));
    filter.AddValue(ekdtInteger, 6, TEKFormValue::FromInteger(eksiCategory));
    filter.AddValue(ekdtInteger, 7, TEKFormValue::FromInteger(0));
    Run(eksfItems, eksaFilter, 1, filter);
    chunk(true, rows);
    // After the filtered reload, the category is checked through the text column c7.
    const TEKMemField *category = data.FindField("c7");
    ASSERT_GT(data.RecordCount(), 0);
    for (int r = 0; r < data.RecordCount(); ++r)
        ASSERT_EQ(category->AsStringAt(r), "Služby") << r;
}

// The actions are chosen so that their answers together hold every post-action type from
// ekpaCloseForm to ekpaFileToClient, ekpaRefreshData excepted. The two types that carry a payload
// are checked more closely.
TEST_F(SrvClientTest, EveryPostActionTypeLoads)
{
    ClientLogin();
    TEKFormData none;
    TEKFormData key;
    key.AddValue(ekdtInteger, eksiId, TEKFormValue::FromInteger(3));
    // Each save goes over the revision its values were loaded with.
    auto fillRecord = [](TEKFormData &record, int revision) {
        record.AddValue(ekdtString, eksrName, TEKFormValue::FromText(" Eva "));
        record.AddValue(ekdtInteger, eksrQuantity, TEKFormValue::FromInteger(3));
        record.AddValue(ekdtDate, eksrBirthDate,
                        TEKFormValue::FromDateTime(EncodeDate(2012, 12, 31)));
        record.AddValue(ekdtTime, eksrStartTime, TEKFormValue::FromDateTime(EncodeTime(14, 30, 0)));
        record.AddValue(ekdtNumeric, eksrPrice, TEKFormValue::FromNumber(2.5));
        record.AddValue(ekdtCodeList, eksrCountry, TEKFormValue::FromInteger(0));
        record.AddValue(ekdtInteger, eksrRevision, TEKFormValue::FromInteger(revision));
    };
    TEKFormData record, saved;
    // The first save goes over revision 0, and the second, a save-and-close, over revision 1, the
    // revision the first save is expected to leave.
    fillRecord(record, 0);
    fillRecord(saved, 1);
    struct Row
    {
        int form, id;
        const TEKFormData *values;
    };
    std::set<int> seen;
    for (const Row &row : std::vector<Row>{{eksfModule, eksaStart, &none},
                                           {eksfModule, eksaModuleReport, &none},
                                           {eksfModule, eksaReloadMenu, &none},
                                           {eksfRecord, eksaSave, &record},
                                           {eksfRecord, eksaSaveClose, &saved},
                                           {eksfRecord, eksaFillSample, &none},
                                           {eksfItems, eksaPreview, &key},
                                           {eksfItems, eksaExportItems, &key}}) {
        auto list = Run(row.form, row.id, 1, *row.values);
        for (int i = 1; i <= list->Count(); ++i) {
            const TEKPostActionItem *pa = list->GetItemByOrd(i);
            seen.insert(pa->PostActionType);
            if (pa->PostActionType == ekpaSetFormData) {
                ASSERT_TRUE(pa->FormData);
                // The sample fill's first value is a fixed name with accented letters, which must
                // come through whole.
                EXPECT_EQ(pa->FormData->GetItemByOrd(1)->Value.AsText(), "Žofie Dvořáková");
            }
            // A file sent to the client is fetched again with getdoc by its DocType and DocId, and
            // must be a semicolon-separated text starting with the id column.
            if (pa->PostActionType == ekpaFileToClient) {
                EXPECT_EQ(pa->FileName, "items.csv");
                std::unique_ptr<TEKStream> csv;
                auto get = std::make_unique<TEKXML>();
                get->SetName("getdoc");
                get->AddAttribute("moduleid", "100");
                get->AddAttribute("doctype", std::to_string(pa->DocType));
                get->AddAttribute("docid", std::to_string(pa->DocId));
                ASSERT_EQ(GetSrvStream(*get, csv), ekpcrOK);
                EXPECT_EQ(csv->View().substr(0, 3), "id;");
            }
        }
    }
    for (int t = ekpaCloseForm; t <= ekpaFileToClient; ++t)
        EXPECT_TRUE(seen.count(t) || t == ekpaRefreshData) << "post-action type " << t;
    // The saved record reads back through the client's form-values loader.
    std::unique_ptr<TEKXML> values;
    // Data group 11 of the record form holds its values, which come back as the first child of
    // re_getdata.
    ASSERT_EQ(GetSrvXML(*GetDataReq(eksfRecord, 1, 11, true), values), ekpcrOK);
    ASSERT_EQ(values->Name(), "re_getdata");
    TEKFormData loaded;
    ASSERT_TRUE(loaded.LoadFromXML(values->ElementByOrd(1))) << values->GetXMLText();
    std::map<int, std::string> byId;
    for (int i = 1; i <= loaded.Count(); ++i)
        byId[loaded.GetItemByOrd(i)->Id] = TEKFormData::ValueToText(
            loaded.GetItemByOrd(i)->DataType, loaded.GetItemByOrd(i)->Value);
    // The name comes back in CDATA form with its spaces kept, the date as eight digits, the time
    // with a fixed base day before it, the price with four decimals, and a zero code-list value as
    // empty text.
    EXPECT_EQ(byId[eksrName], ToCDATA(" Eva "));
    EXPECT_EQ(byId[eksrBirthDate], "20121231");
    EXPECT_EQ(byId[eksrStartTime], "18991230143000");
    EXPECT_EQ(byId[eksrPrice], "2.5000");
    EXPECT_EQ(byId[eksrCountry], "");
}

// The failing demo action must come back as an error with the handler's code and text. An uploaded
// file with CR, LF, NUL and a high byte must arrive at full size under its base name, and after
// logout a noop must fail for lack of a session.
TEST_F(SrvClientTest, ErrorsUploadsAndTheEndOfTheSession)
{
    ClientLogin();
    Xml(*ActionReq(eksfModule, eksaFailing, 0, TEKFormData()), ekpcrError);
    EXPECT_EQ(LastCallErrorCode(), TEKSrvHandler::ekseDemoFailure);
    EXPECT_EQ(LastCallErrorText(), "this action always fails");

    const std::string file = SrvTempDbPath("upload.bin");
    // The length 17 is given explicitly because the text holds a NUL, which would end a plain C
    // string early.
    const std::string content("line one\r\n\0\xFF--end", 17);
    {
        std::ofstream f(file, std::ios::binary);
        f << content;
    }
    EXPECT_EQ(UploadFile(file), 0);
    std::remove(file.c_str());
    const auto latest = FStore->LatestUpload(1);
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->second, int64_t(content.size()));
    // The store keeps only the part of the name after the last slash.
    EXPECT_EQ(latest->first, file.substr(file.find_last_of('/') + 1));

    Xml(*Req("logout"));
    Xml(*Req("noop"), ekpcrError);
    EXPECT_EQ(LastCallErrorCode(), TEKSrvHandler::ekseNoSession);
}

// Runs the built demo server with --print-ini, saves its output as WEK.ini in a fresh folder, and
// reads it with the client's ReadSettings. The printed file must give the port asked for, path
// "wek", the module form as default and one module line per demo module. The test is skipped when
// the server has not been built.
TEST(SrvIniTest, ThePrintedSettingsReadAsAUsableServerAddress)
{
    const std::string exe = std::string(WEK_BIN_DIR) + "/wek-demo-server";
    if (!std::ifstream(exe))
        GTEST_SKIP() << exe << " is not built";
    // The process id in the folder name keeps simultaneous test runs apart.
    const std::string folder = ::testing::TempDir() + "wek_srv_ini_" + std::to_string(getpid());
    ASSERT_EQ(std::system(("mkdir -p '" + folder + "'").c_str()), 0);
    const std::string cmd = "'" + exe + "' --port 18123 --print-ini > '" + folder + "/WEK.ini'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // Run state is reset so that the settings come only from the printed file, and it is reset
    // again at the end so they do not reach later tests.
    ResetRunState();
    SetExeFolder(folder);
    TEKPSetting setting;
    ASSERT_TRUE(ReadSettings(setting));
    EXPECT_EQ(SettingValues().Host, "127.0.0.1");
    EXPECT_EQ(SettingValues().Port, 18123);
    EXPECT_EQ(SettingValues().Path, "wek");
    EXPECT_EQ(setting.DefaultModule, eksfModule);
    EXPECT_EQ(setting.ClientModules.size(), DemoModules().size());
    ResetRunState();
    std::remove((folder + "/WEK.ini").c_str());
    std::remove(folder.c_str());
}

// Reads the server's --help text through a pipe and expects each bound option with its default.
// The second option spreads over two lines with the help's own indent.
TEST(SrvIniTest, TheHelpNamesTheBoundsWithTheirDefaults)
{
    const std::string exe = std::string(WEK_BIN_DIR) + "/wek-demo-server";
    if (!std::ifstream(exe))
        GTEST_SKIP() << exe << " is not built";
    FILE *out = popen(("'" + exe + "' --help").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string help;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, out)) > 0;)
        help.append(buf, n);
    // pclose returns the command's exit status, so a failing --help is caught as well.
    EXPECT_EQ(pclose(out), 0);
    for (const char *option : {"--max-db-mb N        the most the database file may grow to "
                               "(default 1024)",
                               "--upload-quota-mb N  the most the uploaded files of one user may "
                               "hold\n                       together (default 100)"})
        EXPECT_NE(help.find(option), std::string::npos) << help;
}
