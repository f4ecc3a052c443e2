/*
 * Tests TEKBProfileManager, a store of profile values keyed by a kind number and an exact name.
 * SetValue replaces the value of an existing key in place or appends a new entry. LoadFromXML
 * merges entries from a document with any root, and MakeRefreshRequest writes the entries in store
 * order as item elements. Entries reads the store back in order so that whole lists can be
 * compared. The last test checks that entries which would change the request's markup are left out
 * and logged.
 */
#include "EKBProfileManager.h"

#include "EKCLog.h"
#include "EKPSetting.h"
#include "EKRecordingHooks.h"
#include "EKTestReset.h"
#include "ModelTestXml.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Entry
{
    int infoType;
    std::string name, value;
    bool operator==(const Entry &) const = default;
};

std::vector<Entry> Entries(const TEKBProfileManager &store)
{
    std::vector<Entry> out;
    // Ordinals start at 1 and run to Count().
    for (int ord = 1; ord <= store.Count(); ++ord) {
        const TEKBProfValListItem *item = store.Items().GetItemByOrd(ord);
        out.push_back({item->InfoType, item->Name, item->Value});
    }
    return out;
}

TEST(ProfileStore, KeysArePairsOfKindAndExactName)
{
    TEKBProfileManager store;
    store.SetValue(1, "formcoor 120:4", "1 2 3 4");
    // With the same kind and name, the value is replaced rather than added.
    store.SetValue(1, "formcoor 120:4", "10 20 640 480");
    // Another kind with the same name is a separate entry.
    store.SetValue(3, "formcoor 120:4", "x");
    EXPECT_EQ(Entries(store), (std::vector<Entry>{{1, "formcoor 120:4", "10 20 640 480"},
                                                  {3, "formcoor 120:4", "x"}}));
    EXPECT_EQ(store.GetValue(1, "formcoor 120:4"), "10 20 640 480");
    // Names match case-sensitively, and a key that is not held reads as empty text.
    EXPECT_EQ(store.GetValue(1, "FormCoor 120:4"), "");
    EXPECT_EQ(store.GetValue(2, "formcoor 120:4"), "");
}

TEST(ProfileStore, LoadMergesAndKeepsWhatCameBeforeAFailure)
{
    struct Row
    {
        const char *what;
        std::string xml;
        bool ok;
        std::vector<Entry> entries;
    };
    // Loading merges: a matching key is updated in place and others are appended. Root and child
    // names are not checked, and text is taken verbatim, CDATA markup and spaces included. An
    // infotype that is missing or not a number fails the load at that child and keeps the children
    // before it.
    const std::vector<Row> rows = {
        {"leaf root", "<re_refreshprofile/>", true, {{2, "old", "v"}}},
        {"any child and root names, texts verbatim",
         "<whatever><item infotype=\"2\" name=\"old\"> new </item>"
         "<x infotype=\"3\" name=\"qfcols 1:2\"><![CDATA[a]]></x></whatever>",
         true,
         {{2, "old", " new "}, {3, "qfcols 1:2", "<![CDATA[a]]>"}}},
        {"empty value and name",
         "<r><item infotype=\"1\"/></r>",
         true,
         {{2, "old", "v"}, {1, "", ""}}},
        {"bad infotype keeps earlier children",
         "<r><item infotype=\"1\" name=\"a\">1</item><item infotype=\"one\" name=\"b\">2</item>"
         "<item infotype=\"1\" name=\"c\">3</item></r>",
         false,
         {{2, "old", "v"}, {1, "a", "1"}}},
        {"missing infotype", "<r><item name=\"a\">1</item></r>", false, {{2, "old", "v"}}},
    };
    for (const Row &r : rows) {
        TEKBProfileManager store;
        store.SetValue(2, "old", "v");
        auto doc = ParseXml(r.xml);
        EXPECT_EQ(store.LoadFromXML(doc.get()), r.ok) << r.what;
        EXPECT_EQ(Entries(store), r.entries) << r.what;
    }
    TEKBProfileManager store;
    EXPECT_FALSE(store.LoadFromXML(nullptr));
}

TEST(ProfileStore, RequestsAreByteExact)
{
    TEKBProfileManager store;
    // The (false, true) call writes receive="1" on a leaf root. The (true, false) call on an empty
    // store writes the root with a separate closing tag.
    EXPECT_EQ(store.MakeRefreshRequest(false, true)->GetDocumentText(),
              std::string(kXmlDecl) + "<refreshprofile receive=\"1\"/>");
    EXPECT_EQ(store.MakeRefreshRequest(true, false)->GetDocumentText(),
              std::string(kXmlDecl) + "<refreshprofile></refreshprofile>");

    store.SetValue(3, "qfcols 120:4", "3;7;");
    store.SetValue(1, "formcoor 120:4", "10 20 640 480");
    // Items follow store order, each with its name attribute before infotype.
    EXPECT_EQ(store.MakeRefreshRequest(true, false)->GetDocumentText(),
              std::string(kXmlDecl) +
                  "<refreshprofile><item name=\"qfcols 120:4\" infotype=\"3\">3;7;</item>"
                  "<item name=\"formcoor 120:4\" infotype=\"1\">10 20 640 480</item>"
                  "</refreshprofile>");
}

TEST(ProfileStore, WrittenStoreLoadsBackUnchanged)
{
    TEKBProfileManager store;
    store.SetValue(2, "120:4:7", "1:80;2:120");
    store.SetValue(1, "formcoor 120:4", "");
    // An empty value and a negative kind also survive writing and reloading.
    store.SetValue(-3, "qfcols 1:1", " 3; ");
    auto doc = ParseXml(store.MakeRefreshRequest(true, false)->GetDocumentText());
    TEKBProfileManager back;
    ASSERT_TRUE(back.LoadFromXML(doc.get()));
    EXPECT_EQ(Entries(back), Entries(store));
}

} // namespace

TEST(ProfileStore, ValuesThatWouldBreakTheRequestAreLeftOut)
{
    // The hooks and settings are global state, so the test resets them before it starts and again
    // when it ends.
    ResetRunState();
    TEKRecordingHooks hooks;
    SetGuiHooks(&hooks);
    SettingValues().ShowLog = true;
    TEKBProfileManager store;
    store.SetValue(1, "formcoor 1:2", "10 20 640 480");
    // A quote in a name or markup in a value would alter the request's structure, so these entries
    // are left out, as is the value on the next call.
    store.SetValue(1, "x\" injected=\"1", "v");
    store.SetValue(2, "grid 1:2", "1:80</item><item name=\"evil\" infotype=\"1\">x");
    store.SetValue(3, "qfcols 1:2", "\xF0\x9F\x98\x80");
    store.SetValue(3, "qfcols 1:3", "3;7;");
    EXPECT_EQ(store.MakeRefreshRequest(true, false)->GetDocumentText(),
              std::string(kXmlDecl) +
                  "<refreshprofile><item name=\"formcoor 1:2\" infotype=\"1\">10 20 640 480</item>"
                  "<item name=\"qfcols 1:3\" infotype=\"3\">3;7;</item></refreshprofile>");
    // Each value left out has its line, which names it; the rest are sent.
    ASSERT_EQ(hooks.CommLog.size(), 3u);
    // The log lines come in store order, and each names its entry by type and by its name as
    // stored.
    EXPECT_NE(hooks.CommLog[0].find("type 1, name \"x\" injected=\"1\""), std::string::npos)
        << hooks.CommLog[0];
    EXPECT_NE(hooks.CommLog[1].find("type 2, name \"grid 1:2\""), std::string::npos)
        << hooks.CommLog[1];
    EXPECT_NE(hooks.CommLog[2].find("type 3, name \"qfcols 1:2\""), std::string::npos)
        << hooks.CommLog[2];
    ResetRunState();
}
