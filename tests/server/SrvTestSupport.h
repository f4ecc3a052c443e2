/*
 * Provides a fixture that runs the demo server in-process. SetUp picks a per-test SQLite path,
 * removes any old file and calls Restart, which opens the store and builds a handler over it. Call
 * converts UTF-8 request text to Windows-1250, passes it to the handler with the session cookie it
 * keeps, and parses the reply as XML. Subclasses change the seed size or options through the
 * virtual hooks, which Restart reads each time. The static helpers build request XML and pull
 * rows, error codes and post-action types out of answers.
 */
#pragma once

// A demo server over a fresh SQLite file, driven without a socket.

#include "EKCodecs.h"
#include "EKSrvHandler.h"
#include "EKSrvStore.h"
#include "EKWin1250.h"
#include "EKXML.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

// Joins suite, test name and tag with the process id, so separate tests and concurrent processes
// get distinct files. A '/' from parameterized names is replaced to keep one path component. For
// example, suite A, test B/0 and tag db give TempDir + wek_srv_<pid>_A_B_0_db.sqlite.
inline std::string SrvTempDbPath(const std::string &tag)
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name() + "_" + tag;
    for (char &c : name)
        if (c == '/')
            c = '_';
    return ::testing::TempDir() + "wek_srv_" + std::to_string(getpid()) + "_" + name + ".sqlite";
}

class SrvFixture : public ::testing::Test
{
protected:
    // Small enough to seed in a blink, large enough for several chunks.
    virtual int ItemCount() const { return 1000; }
    // Quick hashes and a short throttle keep the tests fast.
    virtual TEKSrvStoreOptions StoreOptions() const
    {
        TEKSrvStoreOptions o;
        o.ItemCount = ItemCount();
        o.QuickHashes = true;
        return o;
    }
    virtual TEKSrvHandlerOptions HandlerOptions() const
    {
        TEKSrvHandlerOptions o;
        o.LoginDelay = std::chrono::milliseconds(1);
        return o;
    }

    void SetUp() override
    {
        FPath = SrvTempDbPath("db");
        std::remove(FPath.c_str());
        Restart();
    }
    void TearDown() override
    {
        // The handler is built over a reference to the store, so it goes first.
        FHandler.reset();
        FStore.reset();
        std::remove(FPath.c_str());
    }
    // A new store and handler over the same file: what a server restart keeps.
    void Restart()
    {
        // Same order as TearDown. The cookie is cleared so that the next Call sends none to the
        // new handler.
        FHandler.reset();
        FStore.reset();
        std::string error;
        FStore = TEKSrvStore::Open(FPath, error, StoreOptions());
        // A failing ASSERT here leaves only Restart, not the calling test.
        ASSERT_TRUE(FStore) << error;
        FHandler = std::make_unique<TEKSrvHandler>(*FStore, HandlerOptions());
        FCookie.clear();
    }

    // Sends UTF-8 request text; the answer document (parse checked).
    std::unique_ptr<TEKXML> Call(const std::string &request)
    {
        const TEKSrvReply r = FHandler->HandleRequest(Utf8ToWin1250(request), FCookie);
        // Only the name=value part before the first ';' is kept, so "S=abc; Path=/" becomes
        // "S=abc". A reply without SetCookie keeps the current cookie.
        if (!r.SetCookie.empty())
            FCookie = r.SetCookie.substr(0, r.SetCookie.find(';'));
        auto doc = std::make_unique<TEKXML>();
        // A parse failure is reported, but the document is still returned.
        EXPECT_EQ(doc->LoadFromStream(r.Body), 0) << "not well-formed: " << r.Body;
        return doc;
    }

    static std::string Hex(const std::string &utf8)
    {
        // Values go as "0:" followed by the hex of the Windows-1250 bytes.
        return "0:" + BytesToHex(Utf8ToWin1250(utf8));
    }

    void Login(const std::string &user = "demo", const std::string &password = "demo")
    {
        auto doc = Call("<login><user>" + Hex(user) + "</user><password>" + Hex(password) +
                        "</password></login>");
        ASSERT_EQ(doc->Name(), "re_login");
        // A successful login answers re_login with a sessionseq element.
        ASSERT_NE(doc->FindElement("sessionseq"), nullptr) << doc->GetXMLText();
    }

    // The code of an "error" answer, or -1 for any other root.
    static int ErrorCode(const TEKXML &doc)
    {
        // The code is the text of the second child, so an error root with fewer than two children
        // also gives -1.
        if (doc.Name() != "error" || doc.ElementCount() < 2)
            return -1;
        return StrToInt(doc.ElementByOrd(1)->Text());
    }

    static std::string Action(int formId, int id, int instance, const std::string &values)
    {
        return "<action><moduleid>100</moduleid><id>" + std::to_string(id) + "</id><formid>" +
               std::to_string(formId) + "</formid><entityid>0</entityid><forminstance>" +
               std::to_string(instance) + "</forminstance><formvalues>" + values +
               "</formvalues></action>";
    }

    static std::string Item(int id, const std::string &type, const std::string &text)
    {
        // An empty text gives a self-closed item element.
        if (text.empty())
            return "<item id=\"" + std::to_string(id) + "\" type=\"" + type + "\"/>";
        return "<item id=\"" + std::to_string(id) + "\" type=\"" + type + "\">" + text + "</item>";
    }

    static std::string GetData(int formId, int instance, bool reload)
    {
        return "<getdata moduleid=\"100\" formid=\"" + std::to_string(formId) +
               "\" entityid=\"0\" instance=\"" + std::to_string(instance) +
               "\" datagroupid=\"12\" reload=\"" + (reload ? "1" : "0") + "\"/>";
    }

    // Rows of a browse answer: cell texts by column position, CDATA removed.
    static std::vector<std::vector<std::string>> Rows(const TEKXML &doc)
    {
        std::vector<std::vector<std::string>> rows;
        const TEKXMLElement *def = doc.FindElement("xmlsetdef");
        const TEKXMLElement *data = doc.FindElement("xmlsetdata");
        EXPECT_TRUE(def && data) << doc.GetXMLText();
        if (!def || !data || data->IsLeaf())
            return rows;
        for (const TEKXMLElement *r : *data->Elements()) {
            // Each row has one slot per column definition, and a cell goes to the slot its fldord
            // attribute names. at() throws for a fldord outside them, and slots with no cell stay
            // empty.
            std::vector<std::string> row(static_cast<size_t>(def->ElementCount()));
            if (!r->IsLeaf())
                for (const TEKXMLElement *c : *r->Elements())
                    row.at(static_cast<size_t>(StrToInt(c->GetAttribute("fldord")))) =
                        FromCDATA(c->Text());
            rows.push_back(row);
        }
        return rows;
    }

    // The post-action types of an action answer, in order.
    static std::vector<std::string> PostActionTypes(const TEKXML &doc)
    {
        std::vector<std::string> types;
        const TEKXMLElement *pa = doc.FindElement("postactions");
        if (pa && !pa->IsLeaf())
            for (const TEKXMLElement *e : *pa->Elements())
                types.push_back(e->GetAttribute("type"));
        return types;
    }

    std::string FPath;
    std::unique_ptr<TEKSrvStore> FStore;
    std::unique_ptr<TEKSrvHandler> FHandler;
    std::string FCookie;
};
