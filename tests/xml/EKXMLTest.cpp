/*
 * Tests the TEKXML document from both sides: writing a tree built through the building cursor, and
 * reading input back through LoadFromStream. Building and reading share one tree and one cursor
 * (CurrentElement and CurrentList), which OpenLevel, AddElement and CloseLevel move. A failed read
 * leaves both the partial tree and the cursor where reading stopped, and reports a byte offset
 * and, for limit failures, a reason. The groups check, in order: exact output, cursor moves,
 * lookups, the accepted input language, stop offsets, every prefix of an input, round trips over
 * seeded random trees, the depth and node-budget limits, and the read observer that is told of
 * each finished element and may take children out of the tree.
 */
#include "EKXML.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// GetDocumentText and GetDocumentBytes put this line before the tree. Writer cases expect kDecl
// plus their body, and reader cases prepend it to show that a leading declaration is skipped.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"windows-1250\" ?>\n";

// ---------------------------------------------------------------------------
// Writing what the building cursor built

struct WriteCase
{
    const char *Label;
    std::function<void(TEKXML &)> Build;
    // Compared as is to GetXMLText, and with kDecl in front to GetDocumentText, so both writers
    // are held to the same body.
    std::string Expected; // after the declaration line
};

// Each case builds on a fresh document, so the cursor starts at the document itself. Cases that
// end without CloseLevel show that the writer still closes every level left open.
TEST(EKXMLWriter, WritesExactlyTheBuiltTree)
{
    const std::vector<WriteCase> cases = {
        {"fresh document", [](TEKXML &d) { d.SetName("modules"); }, "<modules/>"},
        {"request without parameters", [](TEKXML &d) { d.SetName("noop"); }, "<noop/>"},
        {"root attribute",
         [](TEKXML &d) {
             d.SetName("refreshprofile");
             d.AddAttribute("receive", "1");
         },
         "<refreshprofile receive=\"1\"/>"},
        {"text parameters on one line",
         [](TEKXML &d) {
             d.SetName("codelistdef");
             d.OpenLevel();
             d.AddTextElement("moduleid", "3");
             d.AddTextElement("codeid", "17");
             // CDATA markers given as text are copied into the output unchanged; the writer adds
             // no markup of its own.
             d.AddTextElement("filter", "<![CDATA[ab]]>");
             d.CloseLevel();
         },
         "<codelistdef><moduleid>3</moduleid><codeid>17</codeid>"
         "<filter><![CDATA[ab]]></filter></codelistdef>"},
        {"empty text is an empty-element tag",
         [](TEKXML &d) {
             d.SetName("r");
             d.OpenLevel();
             // A leaf whose text is empty is written as an empty-element tag. The level opened at
             // 198 is never closed, and the root is still closed in the output.
             d.AddTextElement("a", "");
         },
         "<r><a/></r>"},
        {"open and close without children",
         [](TEKXML &d) {
             d.SetName("r");
             d.OpenLevel();
             // Opening and then closing a level with no children leaves "a" a non-leaf with an
             // empty list. It is written as a start and end tag, unlike the empty-text leaf above.
             d.AddElement("a");
             d.OpenLevel();
             d.CloseLevel();
         },
         "<r><a></a></r>"},
        {"text of a non-leaf is not written",
         [](TEKXML &d) {
             d.SetName("r");
             d.OpenLevel();
             d.AddTextElement("a", "x");
             d.CloseLevel();
             // After the CloseLevel the cursor is back on the document, so this sets the root's
             // text. The root has children, so that text is not written.
             d.SetText("ignored");
         },
         "<r><a>x</a></r>"},
        {"nested group then sibling",
         [](TEKXML &d) {
             d.SetName("action");
             d.OpenLevel();
             d.AddTextElement("id", "5");
             d.AddElement("values");
             d.OpenLevel();
             // AddTextElement returns the new element, so an attribute can be hung on it at once
             // without moving the cursor.
             d.AddTextElement("v", "1")->AddAttribute("fid", "7");
             d.AddTextElement("v", "2");
             d.CloseLevel();
             d.AddTextElement("after", "z");
             d.CloseLevel();
         },
         "<action><id>5</id><values><v fid=\"7\">1</v><v>2</v></values><after>z</after></action>"},
        {"nothing is escaped",
         [](TEKXML &d) {
             d.SetName("r");
             // The writer keeps a second attribute of the same name, in order, and a quote in a
             // value goes out raw. The result is therefore not always input the reader accepts.
             d.AddAttribute("a", "x\"<&y");
             d.AddAttribute("a", "second");
             d.OpenLevel();
             d.AddTextElement("t", "1 < 2 & &amp; \"q\"");
         },
         "<r a=\"x\"<&y\" a=\"second\"><t>1 < 2 & &amp; \"q\"</t></r>"},
        {"UTF-8 text stays UTF-8",
         [](TEKXML &d) {
             d.SetName("r");
             // GetDocumentText keeps the UTF-8 it was given; only GetDocumentBytes converts it
             // (see 274).
             d.SetText("\xC5\xA1\xC5\xBE\xC4\x8D");
         },
         "<r>\xC5\xA1\xC5\xBE\xC4\x8D</r>"},
    };
    for (const WriteCase &c : cases) {
        TEKXML doc;
        c.Build(doc);
        EXPECT_EQ(doc.GetDocumentText(), kDecl + c.Expected) << c.Label;
        EXPECT_EQ(doc.GetXMLText(), c.Expected) << c.Label;
    }
}

TEST(EKXMLWriter, ElementsTextIsTheChildrenOnly)
{
    TEKXML doc;
    doc.SetName("r");
    // A root with no opened level has no children, so its children text is empty, not "<r/>".
    EXPECT_EQ(doc.GetElementsXMLText(), "");
    doc.OpenLevel();
    doc.AddTextElement("a", "1");
    doc.AddElement("b");
    // "b" was added by AddElement with no text, so it is an empty leaf and comes out as "<b/>".
    EXPECT_EQ(doc.GetElementsXMLText(), "<a>1</a><b/>");
}

TEST(EKXMLWriter, RequestBytesAreWindows1250)
{
    TEKXML doc;
    doc.SetName("r");
    doc.SetText("\xC5\xA1\xC5\xBE\xC4\x8D"); // š ž č
    // Each two-byte UTF-8 letter becomes one windows-1250 byte. The declaration, being ASCII, is
    // unchanged.
    EXPECT_EQ(doc.GetDocumentBytes(), kDecl + "<r>\x9A\x9E\xE8</r>");
}

// ---------------------------------------------------------------------------
// The building cursor

TEST(EKXMLBuilding, CursorFollowsLevels)
{
    TEKXML doc;
    // A fresh document is its own current element: it sits in no list and has no children
    // collection.
    EXPECT_EQ(doc.CurrentElement(), &doc);
    EXPECT_EQ(doc.CurrentList(), nullptr);
    EXPECT_TRUE(doc.IsLeaf());
    EXPECT_EQ(doc.Elements(), nullptr);

    // Without an open level nothing is added.
    EXPECT_EQ(doc.AddElement("x"), nullptr);
    EXPECT_EQ(doc.AddTextElement("x", "t"), nullptr);
    EXPECT_EQ(doc.CurrentElement(), &doc);

    // OpenLevel creates the current element's children collection and makes it the current list.
    // The current element is null until something is added to it.
    TEKXMLElementCollection *top = doc.OpenLevel();
    ASSERT_NE(top, nullptr);
    EXPECT_FALSE(doc.IsLeaf());
    EXPECT_EQ(doc.Elements(), top);
    EXPECT_EQ(top->Owner(), &doc);
    EXPECT_EQ(doc.CurrentList(), top);
    EXPECT_EQ(doc.CurrentElement(), nullptr);

    TEKXMLElement *group = doc.AddElement("group");
    // OpenLevel now applies to "group", the element just added, so "item" lands in group's own
    // collection.
    TEKXMLElementCollection *inner = doc.OpenLevel();
    TEKXMLElement *item = doc.AddTextElement("item", "1");
    EXPECT_EQ(item->Collection(), inner);
    EXPECT_EQ(item->Document(), &doc);

    // Closing the inner level makes the group current again, in its own list.
    EXPECT_EQ(doc.CloseLevel(), top);
    EXPECT_EQ(doc.CurrentElement(), group);
    EXPECT_EQ(doc.CurrentList(), top);
    TEKXMLElement *sibling = doc.AddElement("sibling");
    EXPECT_EQ(sibling->Collection(), top);
    // Index is zero-based within its collection: group is 0, so sibling is 1.
    EXPECT_EQ(sibling->Index(), 1);

    // Closing the top level returns null, because the document belongs to no list, and makes the
    // document current again.
    EXPECT_EQ(doc.CloseLevel(), nullptr);
    EXPECT_EQ(doc.CurrentElement(), &doc);
    EXPECT_EQ(doc.CurrentList(), nullptr);
    // One more close has nothing to close.
    EXPECT_EQ(doc.CloseLevel(), nullptr);
    EXPECT_EQ(doc.CurrentElement(), &doc);
}

TEST(EKXMLBuilding, OpenLevelRightAfterOpenLevelHasNoElement)
{
    // After OpenLevel the current element is null, so the second OpenLevel has no element to open
    // and returns null. The nameless root with an empty list is written as "<></>".
    TEKXML doc;
    doc.OpenLevel();
    EXPECT_EQ(doc.OpenLevel(), nullptr);
    EXPECT_EQ(doc.GetXMLText(), "<></>");
}

TEST(EKXMLBuilding, SetTextReplacesAndViewsFollow)
{
    TEKXML doc;
    doc.OpenLevel();
    TEKXMLElement *e = doc.AddTextElement("a", "long text");
    e->SetText("short");
    EXPECT_EQ(e->GetText(), "short");
    e->SetText("a longer text than before");
    EXPECT_EQ(e->Text(), "a longer text than before");
    // The argument is taken from the element's own Text, so SetText must work when its source is
    // the text it replaces. Offset 2, length 6 of "a longer text than before" is "longer".
    e->SetText(e->Text().substr(2, 6));
    EXPECT_EQ(e->GetText(), "longer");
    e->SetText("");
    EXPECT_EQ(e->GetText(), "");
    // The nameless document writes "<>", and the emptied leaf "a" writes "<a/>".
    EXPECT_EQ(doc.GetXMLText(), "<><a/></>");
}

// ---------------------------------------------------------------------------
// Reading attributes and children

TEST(EKXMLLookup, AttributesAndChildren)
{
    // Three attributes differ only in letter case or repeat a name; all three are stored.
    TEKXML doc;
    ASSERT_EQ(doc.LoadFromStream(
                  std::string_view("<r id=\"1\" Id=\"2\" id=\"3\"><a/><b k=\"v\"/><a>2</a></r>")),
              0);
    struct AttrRow
    {
        const char *Name;
        const char *Value;
    };
    // Attribute lookup is case-sensitive and returns the first match. "id" gives 1, not 3; "ID"
    // matches nothing; a missing or empty name gives an empty string.
    for (AttrRow row : {AttrRow{"id", "1"}, AttrRow{"Id", "2"}, AttrRow{"ID", ""},
                        AttrRow{"missing", ""}, AttrRow{"", ""}})
        EXPECT_EQ(doc.GetAttribute(row.Name), row.Value) << row.Name;
    EXPECT_EQ(doc.Attributes()->Count(), 3);

    // FindElement returns the first child with that exact, case-sensitive name, so the second "a"
    // is never found this way.
    TEKXMLElement *a = doc.FindElement("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Index(), 0);
    EXPECT_EQ(doc.FindElement("A"), nullptr);
    // ElementByOrd counts from 1: ordinal 3 is the second "a", with text "2", and ordinal 2 is
    // "b".
    EXPECT_EQ(doc.ElementByOrd(3)->GetText(), "2");
    EXPECT_EQ(doc.ElementByOrd(2)->GetAttribute("k"), "v");
    // An element without attributes has a null Attributes collection, and GetAttribute on it still
    // returns empty.
    EXPECT_EQ(a->Attributes(), nullptr);
    EXPECT_EQ(a->GetAttribute("k"), "");
    EXPECT_EQ(doc.ElementCount(), 3);

    // The Elements of a leaf are absent: nothing is found, ordinals fail.
    EXPECT_TRUE(a->IsLeaf());
    EXPECT_EQ(a->FindElement("x"), nullptr);
    // The free FindElement and ElementByOrd take a collection that may be null. A null collection
    // finds nothing, and any ordinal on it throws EListError.
    EXPECT_EQ(FindElement(a->Elements(), "x"), nullptr);
    EXPECT_THROW(ElementByOrd(a->Elements(), 1), EListError);

    // Valid ordinals for three children are 1 to 3; zero, negatives and anything above the count
    // throw.
    for (int ord : {0, -1, 4, 1000})
        EXPECT_THROW(ElementByOrd(doc.Elements(), ord), EListError) << ord;
    // Attribute ordinals also count from 1: the fourth throws, and the third is the repeated "id"
    // with value "3".
    EXPECT_THROW(doc.Attributes()->GetItemByOrd(4), EListError);
    EXPECT_EQ(doc.Attributes()->GetItemByOrd(3).Value(), "3");
}

// ---------------------------------------------------------------------------
// Reading: the language the reader accepts

struct ReadCase
{
    const char *Label;
    std::string Input;
    // 0 for a successful read, -1 for a failed one.
    int Result;
    std::string Written; // GetXMLText after the read; checked on success
};

TEST(EKXMLReader, ReadsExactlyTheLanguage)
{
    // Children written with a start and end tag but no content read back as leaves, so the written
    // form turns them into empty-element tags.
    const std::string formactions = "<re_formactions formid=\"0\" reqid=\"4\"><a xx=\"a\"></a>"
                                    "<b xx=\"b\"/><c xx=\"c\"></c></re_formactions>";
    const std::string formactionsOut = "<re_formactions formid=\"0\" reqid=\"4\"><a xx=\"a\"/>"
                                       "<b xx=\"b\"/><c xx=\"c\"/></re_formactions>";
    // Traced examples: whitespace only succeeds with a nameless leaf written "</>"; a second
    // top-level element renames the document and adds its attributes to the first one's; text is
    // accepted either without children or as blank space around them, never mixed with them.
    const std::vector<ReadCase> cases = {
        {"root tag at the first character", formactions, 0, formactionsOut},
        {"declaration first", kDecl + formactions, 0, formactionsOut},
        {"byte-order mark and declaration", "\xEF\xBB\xBF" + kDecl + formactions, 0,
         formactionsOut},
        {"byte-order mark then root", "\xEF\xBB\xBF<r/>", 0, "<r/>"},
        {"EF with another pair", "\xEF\xBB\xBE" + kDecl + formactions, -1, ""},
        {"EF then anything", "\xEF<r/>", -1, ""},
        {"byte-order mark alone", "\xEF\xBB\xBF", -1, ""},
        {"empty input", "", -1, ""},
        {"whitespace only", " \n", 0, "</>"},
        {"spaces and CDATA kept verbatim", "<r><a>  <![CDATA[x y]]>  </a></r>", 0,
         "<r><a>  <![CDATA[x y]]>  </a></r>"},
        {"blank leaf text not stored", "<r><a> \r\n\t </a></r>", 0, "<r><a/></r>"},
        {"text then empty leaf", "<r><a>1</a><b/></r>", 0, "<r><a>1</a><b/></r>"},
        {"blank text around children dropped", "<r>\n <a>1</a>\n <b/>\n</r>\n", 0,
         "<r><a>1</a><b/></r>"},
        {"text before a child", "<r>x<a/></r>", -1, ""},
        {"text after a child", "<r><a/>x</r>", -1, ""},
        {"end tag of another element", "<r><a>1</b></r>", -1, ""},
        {"end tag of the root differs", "<r><a/></s>", -1, ""},
        {"whitespace inside an end tag", "<r><a>1</a ></r>", -1, ""},
        {"comment before the first child", "<r><!-- c --><a/></r>", 0, "<r><a/></r>"},
        {"comment between children", "<r><a/><!-- - -- c --><b/></r>", 0, "<r><a/><b/></r>"},
        {"comment inside a text is removed", "<r>a<!--c-->b</r>", 0, "<r>ab</r>"},
        {"three dashes do not close a comment", "<r><!-- a ---> b --></r>", 0, "<r/>"},
        {"comment before the root", "<!--c--><r/>", -1, ""},
        {"stop after an empty child of the root", "<r><a/>", -1, ""},
        {"stop inside the root's text", "<r>abc", 0, "<r/>"},
        {"stop after the root's end tag began", "<r><a/></", 0, "<r><a/></r>"},
        {"stop inside a child's text", "<r><a>abc", -1, ""},
        {"single-quoted attribute", "<r a='1'/>", -1, ""},
        {"attribute name starting with a digit", "<r 1a=\"1\"/>", -1, ""},
        {"attribute name starting with a non-ASCII letter", "<r \x9A=\"1\"/>", -1, ""},
        {"spaces around the equals sign", "<r a \n= \"1\"/>", 0, "<r a=\"1\"/>"},
        {"line break in a value", "<r a=\"x\ny\"/>", 0, "<r a=\"x\ny\"/>"},
        {"no equals sign", "<r a \"1\"/>", -1, ""},
        {"entity references kept", "<r a=\"&amp;&#x41;\">x &lt; y</r>", 0,
         "<r a=\"&amp;&#x41;\">x &lt; y</r>"},
        {"CDATA holds markup", "<r><![CDATA[<a></r>]]></r>", 0, "<r><![CDATA[<a></r>]]></r>"},
        {"CDATA ends at its first ]]>", "<r><![CDATA[a]]>]]></r>", 0, "<r><![CDATA[a]]>]]></r>"},
        {"CDATA before a child", "<r><![CDATA[]]><a/></r>", -1, ""},
        {"bad markup declaration", "<r><!DOCTYPE x></r>", -1, ""},
        {"half a CDATA marker", "<r><![CDAT[x]]></r>", -1, ""},
        {"half a comment marker", "<r><!-x--></r>", -1, ""},
        {"markup declaration between children", "<r><a/><![CDATA[x]]></r>", -1, ""},
        {"end tag at the top", "<r/></r>", -1, ""},
        {"content after the root", "<r></r><s/>", -1, ""},
        {"whitespace after the root", "<r></r> \r\n\t", 0, "<r/>"},
        {"declaration is not interpreted", "<?xml anything at all ?><r/>", 0, "<r/>"},
        {"question mark inside the declaration", "<?xml a=\"?\" ?><r/>", -1, ""},
        {"declaration after whitespace is an element", " <?xml version=\"1.0\"?><r/>", -1, ""},
        {"empty element with attributes", "<r><a x=\"1\" y=\"2\"/></r>", 0,
         "<r><a x=\"1\" y=\"2\"/></r>"},
        {"deeper nesting", "<r><a><b><c>1</c></b><d/></a></r>", 0,
         "<r><a><b><c>1</c></b><d/></a></r>"},
        {"empty child list reads as a leaf", "<r><a></a></r>", 0, "<r><a/></r>"},
        {"second top-level element renames the document", "<a x=\"1\"/><b y=\"2\"/>", 0,
         "<b x=\"1\" y=\"2\"/>"},
        {"windows-1250 decoded", "<r a\x9A=\"\x9E\">\xE8\x80</r>", 0,
         "<r a\xC5\xA1=\"\xC5\xBE\">\xC4\x8D\xE2\x82\xAC</r>"},
        {"windows-1250 element names", "<r><\x8A>1</\x8A></r>", 0, "<r><\xC5\xA0>1</\xC5\xA0></r>"},
        {"NUL bytes are characters", std::string("<r>a\0b</r>", 10), 0,
         std::string("<r>a\0b</r>", 10)},
    };
    // Each case reads into a fresh document. The written text is compared only on success, because
    // a failed read keeps a partial tree (see 554).
    for (const ReadCase &c : cases) {
        TEKXML doc;
        EXPECT_EQ(doc.LoadFromStream(c.Input), c.Result) << c.Label;
        if (c.Result == 0) {
            EXPECT_EQ(doc.GetXMLText(), c.Written) << c.Label;
        }
    }
}

struct StopCase
{
    const char *Label;
    std::string Input;
    // The byte position ErrorOffset reports, counted from the first byte of the input, byte-order
    // mark included.
    std::size_t Offset;
};

TEST(EKXMLReader, FailureTellsWhereReadingStopped)
{
    // Traced examples: in "<r a='1'/>", byte 5 is the quote after "=". In "<r><a>1</b></r>", byte
    // 9 is the first byte of the wrong end tag's name. In the declaration case, the "?" at byte 9
    // ends it, so the quote at byte 10 is where a ">" was required. CR and LF count as one byte
    // each, and nothing counts lines.
    const std::vector<StopCase> cases = {
        {"empty input", "", 0},
        {"EF with another pair", "\xEF\xBB\xBE<r/>", 2},
        {"byte-order mark alone", "\xEF\xBB\xBF", 3},
        {"question mark inside the declaration", "<?xml a=\"?\" ?><r/>", 10},
        {"slash without >", "<r/ >", 3},
        {"single-quoted attribute", "<r a='1'/>", 5},
        {"attribute name starting with a digit", "<r 1a=\"1\"/>", 3},
        {"no equals sign", "<r a \"1\"/>", 5},
        {"text before a child", "<r>x<a/></r>", 4},
        {"text after a child", "<r><a/>x</r>", 7},
        {"end tag of another element", "<r><a>1</b></r>", 9},
        {"half a CDATA marker", "<r><![CDAT[x]]></r>", 10},
        {"half a comment marker", "<r><!-x--></r>", 6},
        {"bad markup declaration", "<r><!DOCTYPE x></r>", 5},
        {"markup declaration between children", "<r><a/><![CDATA[x]]></r>", 9},
        {"end tag at the top", "<r/></r>", 4},
        {"content after the root", "<r></r><s/>", 7},
        {"cut inside a child", "<r><a>abc", 9},
        {"cut inside a value", "<r><a x=\"1", 10},
        {"line breaks count as bytes", "<r>\r\n<a>\r\n</b></r>", 12},
    };
    for (const StopCase &c : cases) {
        TEKXML doc;
        ASSERT_EQ(doc.LoadFromStream(c.Input), -1) << c.Label;
        EXPECT_EQ(doc.ErrorOffset(), std::optional<std::size_t>(c.Offset)) << c.Label;
    }
    // A later success clears the place.
    TEKXML doc;
    // The failure here leaves an offset; the success that follows must clear it.
    ASSERT_EQ(doc.LoadFromStream(std::string_view("<r><")), -1);
    ASSERT_EQ(doc.LoadFromStream(std::string_view("<r/>")), 0);
    EXPECT_FALSE(doc.ErrorOffset().has_value());
}

TEST(EKXMLReader, TreeShapeOfAnAnswer)
{
    TEKXML doc;
    ASSERT_EQ(doc.LoadFromStream(std::string_view(
                  "<re_formactions formid=\"0\" reqid=\"4\"><a xx=\"a\"></a><b xx=\"b\"/>"
                  "<c xx=\"c\"></c></re_formactions>")),
              0);
    EXPECT_EQ(doc.Name(), "re_formactions");
    EXPECT_EQ(doc.GetAttribute("formid"), "0");
    EXPECT_EQ(doc.GetAttribute("reqid"), "4");
    ASSERT_EQ(doc.ElementCount(), 3);
    const char *names[] = {"a", "b", "c"};
    for (int ord = 1; ord <= 3; ++ord) {
        TEKXMLElement *e = doc.ElementByOrd(ord);
        EXPECT_EQ(e->Name(), names[ord - 1]);
        EXPECT_EQ(e->GetAttribute("xx"), names[ord - 1]);
        EXPECT_TRUE(e->IsLeaf());
        EXPECT_EQ(e->Collection(), doc.Elements());
        EXPECT_EQ(e->Index(), ord - 1);
        EXPECT_EQ(e->Document(), &doc);
    }
    EXPECT_EQ(doc.Elements()->Owner(), &doc);
}

// End of input inside the root's text is accepted as a success, but the text read so far is
// discarded rather than stored.
TEST(EKXMLReader, StopInsideTheRootTextLeavesNoText)
{
    TEKXML doc;
    ASSERT_EQ(doc.LoadFromStream(std::string_view("<r>abc")), 0);
    EXPECT_EQ(doc.Name(), "r");
    EXPECT_EQ(doc.GetText(), "");
}

TEST(EKXMLReader, FailureKeepsWhatWasBuilt)
{
    TEKXML doc;
    // Reading fails at the "x" after b's child c. Everything built before that point stays: a with
    // its text, and b holding c.
    ASSERT_EQ(doc.LoadFromStream(std::string_view("<r><a>1</a><b><c/>x</b></r>")), -1);
    EXPECT_EQ(doc.Name(), "r");
    ASSERT_EQ(doc.ElementCount(), 2);
    EXPECT_EQ(doc.ElementByOrd(1)->GetText(), "1");
    EXPECT_EQ(doc.ElementByOrd(2)->ElementCount(), 1);
    EXPECT_EQ(doc.GetXMLText(), "<r><a>1</a><b><c/></b></r>");
}

TEST(EKXMLReader, EveryReadStartsFresh)
{
    TEKXML doc;
    // The second read replaces the name, the attributes and the children. The document becomes a
    // leaf again with the new text.
    ASSERT_EQ(doc.LoadFromStream(std::string_view("<a x=\"1\"><b/></a>")), 0);
    ASSERT_EQ(doc.LoadFromStream(std::string_view("<c>t</c>")), 0);
    EXPECT_EQ(doc.GetXMLText(), "<c>t</c>");
    EXPECT_TRUE(doc.IsLeaf());
}

TEST(EKXMLReader, StreamIsReadFromItsStart)
{
    std::istringstream in("<r><a>1</a></r>");
    // The stream's position is moved past the root tag, yet the read still starts from byte 0.
    in.seekg(5);
    TEKXML doc;
    ASSERT_EQ(doc.LoadFromStream(in), 0);
    EXPECT_EQ(doc.GetXMLText(), "<r><a>1</a></r>");
}

// ---------------------------------------------------------------------------
// The end of the input: every prefix of a construct

struct PrefixCase
{
    const char *Label;
    std::string Input;
    // One mark per prefix length 1..size: '+' reads, '-' fails.
    std::string Outcomes;
};

// A worked row: in "<r a = \"v\"/>", the prefixes "<r", "<r " and "<r a" read, the space after the
// name fails, and so do "=" and the space after it. The prefixes from the opening quote through
// the closing quote read, "/" alone fails, and the full tag reads.
TEST(EKXMLReader, EveryPrefixEndsAsTheEndRuleSays)
{
    const std::vector<PrefixCase> cases = {
        {"child with attribute", "<r><a x=\"1\"/></r>", "-++-----------+++"},
        {"declaration and leaf root", "<?xml v=\"1\"?><r>t</r>", "-++++++++++-+++++-+++"},
        {"comment and CDATA", "<r><!--c--><a><![CDATA[x]]></a></r>",
         "-++---++--+---------------------+++"},
        {"byte-order mark", "\xEF\xBB\xBF<r/>", "----+-+"},
        {"attribute with spaces", "<r a = \"v\"/>", "-+++---+++-+"},
        {"nested end tags", "<r><a><b/></a></r>", "-++------------+++"},
    };
    for (const PrefixCase &c : cases) {
        // Guards the table itself: a missing mark would shift every later outcome.
        ASSERT_EQ(c.Outcomes.size(), c.Input.size()) << c.Label;
        for (std::size_t n = 1; n <= c.Input.size(); ++n) {
            TEKXML doc;
            // A fresh document per prefix, so no error place or tree carries over from the
            // previous length.
            int expected = c.Outcomes[n - 1] == '+' ? 0 : -1;
            EXPECT_EQ(doc.LoadFromStream(std::string_view(c.Input).substr(0, n)), expected)
                << c.Label << ": " << c.Input.substr(0, n);
            // A failure stops within the prefix; a success tells no place.
            if (expected == 0)
                EXPECT_FALSE(doc.ErrorOffset().has_value()) << c.Label << ": " << n;
            else
                EXPECT_LE(doc.ErrorOffset().value_or(n + 1), n) << c.Label << ": " << n;
        }
    }
}

// ---------------------------------------------------------------------------
// Round trip over generated trees

class TreeGenerator
{
public:
    // The same seed always gives the same tree, so a failing seed printed by the round trip can be
    // rebuilt.
    explicit TreeGenerator(unsigned seed) : FRandom(seed) {}

    void Build(TEKXML &doc, int maxDepth)
    {
        doc.SetName(Name());
        AddAttributes(doc);
        Fill(doc, doc, maxDepth);
    }

private:
    // Uniform over 0 to n - 1; n must be at least 1.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(FRandom); }

    std::string Pieces(const std::vector<std::string> &from, int count)
    {
        std::string s;
        for (int i = 0; i < count; ++i)
            s += from[Pick(static_cast<int>(from.size()))];
        return s;
    }

    // Names and values take Czech letters too: they must survive windows-1250.
    std::string Name()
    {
        // Element names may start with a digit, "_", "?" or a two-byte letter and may hold "&" and
        // quotes. The round trip requires the reader to return such names exactly as written.
        static const std::vector<std::string> first = {"a",        "Z", "row", "x",
                                                       "\xC5\xA1", "_", "?",   "1"};
        static const std::vector<std::string> rest = {"a", "b",        "9", "-",  ".",
                                                      ":", "\xC4\x8D", "&", "\"", "'"};
        return Pieces(first, 1) + Pieces(rest, Pick(6));
    }

    std::string AttrName()
    {
        // Attribute names always start with an ASCII letter, since the reader rejects a digit or
        // non-ASCII first character (see the reader cases). Later characters may still be "<", "/"
        // or ">".
        static const std::vector<std::string> letters = {"a", "Q", "f", "z"};
        static const std::vector<std::string> rest = {"a", "1", "_", "\xC5\xBE", "<", "/", ">"};
        return Pieces(letters, 1) + Pieces(rest, Pick(5));
    }

    std::string Value()
    {
        // Values may hold markup characters, line breaks, tabs and "]]>". Only '"' is removed from
        // them (694), because the writer escapes nothing and a quote would end the value.
        static const std::vector<std::string> parts = {
            "a", " ",        "\n",           "<",   ">", "&amp;", "'", "=",
            "/", "\xC4\x9B", "\xE2\x82\xAC", "]]>", "\t"};
        return Pieces(parts, Pick(8));
    }

    std::string Text()
    {
        // Plain pieces never hold a raw "<", only "&lt;", because outside CDATA a "<" starts
        // markup. They do hold "]]>" and "-->", which mean nothing outside a CDATA section or
        // comment.
        static const std::vector<std::string> plain = {"x", " ",        "\r\n", "&lt;", ">", "\"",
                                                       "/", "\xC5\xA5", "]]>",  "-->",  "!"};
        // Inside a section, the only ">" comes after the "<" of "</r>". No "]]>" can therefore
        // form in the content, and the section ends at its own closing marker.
        static const std::vector<std::string> inside = {"<", "a",  "</r>", "<!--",
                                                        " ", "]]", "]",    "&"};
        std::string t;
        int pieces = Pick(4);
        for (int i = 0; i < pieces; ++i) {
            if (Pick(3) == 0)
                t += "<![CDATA[" + Pieces(inside, Pick(6)) + "]]>";
            else
                t += Pieces(plain, Pick(5));
        }
        return t;
    }

    void AddAttributes(TEKXMLElement &e)
    {
        // One element in four gets 0 to 3 attributes; the rest get none.
        int n = Pick(4) == 0 ? Pick(4) : 0;
        for (int i = 0; i < n; ++i) {
            std::string v = Value();
            std::erase(v, '"');
            e.AddAttribute(AttrName(), v);
        }
    }

    void Fill(TEKXML &doc, TEKXMLElement &e, int depth)
    {
        // At depth 0 the element is always a text leaf. Above it, shape 0 is a text leaf, shape 1
        // an opened but empty child list, and shapes 2 and 3 hold 0 to 4 children. The tree is
        // thus at most maxDepth + 1 levels deep.
        int shape = depth > 0 ? Pick(4) : 0;
        if (shape == 0) {
            e.SetText(Text());
            return;
        }
        // The cursor is on e here: the document for the root call, or the child just added at 709.
        // So OpenLevel opens e's own level.
        doc.OpenLevel();
        int children = shape == 1 ? 0 : Pick(5);
        for (int i = 0; i < children; ++i) {
            TEKXMLElement *child = doc.AddElement(Name());
            AddAttributes(*child);
            Fill(doc, *child, depth - 1);
        }
        // Returns the cursor to e in its parent's list, so the caller's next AddElement adds a
        // sibling of e rather than a child of it.
        doc.CloseLevel();
    }

    std::mt19937 FRandom;
};

// Every byte up to and including the space counts as blank, control bytes too. Because bytes are
// unsigned, UTF-8 bytes are never blank.
bool IsBlank(std::string_view text)
{
    for (unsigned char c : text)
        if (c > ' ')
            return false;
    return true;
}

// Compares the read tree with the written one under the promised round trip:
// equal, except that an empty child list reads back as a leaf and a blank leaf
// text reads back empty.
void ExpectSameTree(const TEKXMLElement &built, const TEKXMLElement &read, const std::string &path)
{
    ASSERT_EQ(read.Name(), built.Name()) << path;
    // A null attribute collection counts as zero attributes, so "none" and "empty" compare equal.
    int builtAttrs = built.Attributes() ? built.Attributes()->Count() : 0;
    int readAttrs = read.Attributes() ? read.Attributes()->Count() : 0;
    ASSERT_EQ(readAttrs, builtAttrs) << path;
    for (int i = 0; i < builtAttrs; ++i) {
        EXPECT_EQ(read.Attributes()->Items(i).Name(), built.Attributes()->Items(i).Name()) << path;
        EXPECT_EQ(read.Attributes()->Items(i).Value(), built.Attributes()->Items(i).Value())
            << path;
    }
    // A built leaf and a built empty child list both read back as leaves. Text is expected only
    // from a built leaf whose text is not blank: "<a></a>" and "<a> </a>" both read back as a leaf
    // with empty text.
    if (built.IsLeaf() || built.ElementCount() == 0) {
        EXPECT_TRUE(read.IsLeaf()) << path;
        std::string_view expected = built.IsLeaf() && !IsBlank(built.Text()) ? built.Text() : "";
        EXPECT_EQ(read.Text(), expected) << path;
        return;
    }
    ASSERT_FALSE(read.IsLeaf()) << path;
    ASSERT_EQ(read.ElementCount(), built.ElementCount()) << path;
    for (int ord = 1; ord <= built.ElementCount(); ++ord) {
        // Read children must keep consecutive zero-based indices, matching their ordinals minus
        // one.
        EXPECT_EQ(read.ElementByOrd(ord)->Index(), ord - 1);
        ExpectSameTree(*built.ElementByOrd(ord), *read.ElementByOrd(ord),
                       path + "/" + built.ElementByOrd(ord)->Name());
    }
}

TEST(EKXMLRoundTrip, GeneratedTreesReadBackAsWritten)
{
    // 400 seeded trees up to depth 4. The reader is fed windows-1250 bytes, so both conversions
    // lie on the path.
    for (unsigned seed = 1; seed <= 400; ++seed) {
        TreeGenerator gen(seed);
        TEKXML built;
        gen.Build(built, 4);
        TEKXML read;
        ASSERT_EQ(read.LoadFromStream(built.GetDocumentBytes()), 0)
            << "seed " << seed << ": " << built.GetDocumentText();
        ExpectSameTree(built, read, "seed " + std::to_string(seed));
        // An ASSERT inside ExpectSameTree returns only from that helper. HasFailure catches it
        // here and prints the whole document.
        if (HasFailure())
            FAIL() << built.GetDocumentText();
        // Writing again gives the same text once blank texts are gone.
        TEKXML again;
        // The read tree has no blank texts and no empty lists left, so writing it and reading it
        // again must give identical text.
        ASSERT_EQ(again.LoadFromStream(read.GetDocumentBytes()), 0);
        EXPECT_EQ(again.GetDocumentText(), read.GetDocumentText()) << "seed " << seed;
    }
}

TEST(EKXMLRoundTrip, EmptyChildListReadsBackAsLeaf)
{
    TEKXML built;
    built.SetName("r");
    built.OpenLevel();
    built.AddElement("a");
    built.OpenLevel();
    built.CloseLevel();
    // The child's level was opened and closed with nothing in it, so it is a non-leaf holding an
    // empty list.
    EXPECT_FALSE(built.ElementByOrd(1)->IsLeaf());
    TEKXML read;
    ASSERT_EQ(read.LoadFromStream(built.GetDocumentBytes()), 0);
    EXPECT_TRUE(read.ElementByOrd(1)->IsLeaf());
    EXPECT_EQ(read.ElementByOrd(1)->Elements(), nullptr);
}

// ---------------------------------------------------------------------------
// Depth: nothing walks the tree on the call stack

// A chain of a million levels (an attack's shape) stops at the depth limit,
// with the chain read so far kept, written and destroyed without recursion.
TEST(EKXMLDepth, MillionLevelsStopAtTheDepthLimit)
{
    constexpr int kLevels = 1000000;
    std::string input;
    // Each level costs 7 bytes, "<a>" plus "</a>", and the text and a little slack fit in the
    // extra 8.
    input.reserve(kLevels * 7 + 8);
    for (int i = 0; i < kLevels; ++i)
        input += "<a>";
    input += "x";
    for (int i = 0; i < kLevels; ++i)
        input += "</a>";

    auto doc = std::make_unique<TEKXML>();
    ASSERT_EQ(doc->LoadFromStream(input), -1);
    // Each start tag is 3 bytes, so the tag of level 257 starts at byte 3 × 256 = 768, where the
    // depth limit stops reading.
    EXPECT_EQ(doc->ErrorOffset(), std::optional<std::size_t>(3 * kXMLMaxDepth));
    const TEKXMLElement *e = doc.get();
    int depth = 1;
    // Walks down by loop, counting the document as depth 1, and checks every level has exactly one
    // child.
    while (!e->IsLeaf()) {
        ASSERT_EQ(e->ElementCount(), 1);
        e = e->ElementByOrd(1);
        ++depth;
    }
    EXPECT_EQ(depth, kXMLMaxDepth);
    std::string chain;
    for (int i = 0; i < kXMLMaxDepth - 1; ++i)
        chain += "<a>";
    // The innermost kept element never received the "x", because reading stopped at the next start
    // tag. It is an empty leaf, written "<a/>".
    chain += "<a/>";
    for (int i = 0; i < kXMLMaxDepth - 1; ++i)
        chain += "</a>";
    EXPECT_EQ(doc->GetXMLText(), chain);
    doc.reset();

    // The same chain cut short fails cleanly.
    TEKXML cut;
    // The depth limit stops this read at byte 768, long before the cut halfway through the end
    // tags.
    EXPECT_EQ(cut.LoadFromStream(std::string_view(input).substr(0, input.size() / 2)), -1);
}

TEST(EKXMLDepth, MillionLevelsBuiltAndWritten)
{
    constexpr int kLevels = 1000000;
    auto doc = std::make_unique<TEKXML>();
    doc->SetName("a");
    // Each OpenLevel applies to the element just added, so building makes a chain of a million
    // elements. Building has no depth limit; only reading does.
    for (int i = 1; i < kLevels; ++i) {
        doc->OpenLevel();
        doc->AddElement("a");
    }
    std::string text = doc->GetElementsXMLText();
    // The root is left out: 999,998 wrapping elements at 7 bytes each, plus the innermost "<a/>"
    // at 4 bytes.
    EXPECT_EQ(text.size(), std::size_t(kLevels - 2) * 7 + 4);
    doc.reset();
}

// ---------------------------------------------------------------------------
// Limits of a read: depth and node budget

// levels elements, each the only child of the one before; the innermost is
// written as innermost ("<a/>", "<a>x</a>" or "<a k=\"v\"/>").
std::string Chain(int levels, const std::string &innermost)
{
    // The innermost string counts as one level, so Chain(256, "<a/>") has 255 "<a>" tags around
    // it.
    std::string out;
    for (int i = 1; i < levels; ++i)
        out += "<a>";
    out += innermost;
    for (int i = 1; i < levels; ++i)
        out += "</a>";
    return out;
}

// A root holding elements "<a/>" and then last, padded with spaces before the
// root's end tag to exactly size bytes.
std::string Flat(std::size_t elements, const std::string &last, std::size_t size)
{
    std::string out = "<r>";
    for (std::size_t i = 0; i < elements; ++i)
        out += "<a/>";
    out += last;
    // "</r>" is 4 bytes; size must leave room for it after the elements.
    const std::size_t tail = 4;
    EXPECT_LE(out.size() + tail, size);
    out.append(size - out.size() - tail, ' ');
    out += "</r>";
    return out;
}

struct LimitCase
{
    const char *Label;
    std::string Input;
    int Result;
    std::size_t Offset;    // when the read fails
    std::string ErrorText; // when the read fails
};

TEST(EKXMLLimits, ExactlyAtTheLimitReadsOnePastFailsNamingIt)
{
    const int depth = kXMLMaxDepth;
    const std::string tooDeep = "nesting deeper than 256 levels";
    ASSERT_EQ(depth, 256);
    // 1 MiB: the budget is the floor plus one node per 8 bytes.
    constexpr std::size_t kSize = 1u << 20;
    // Budget for 1 MiB: the floor of 65,536 plus 1,048,576 / 8 = 131,072 nodes, 196,608 in all.
    const std::size_t budget = XMLNodeBudget(kSize);
    ASSERT_EQ(budget, 65536u + 131072u);
    const std::string tooMany = "more than 196608 elements and attributes";
    // The root is node 1 at byte 0; child i is node i + 1 at byte 3 + 4 (i - 1).
    const std::size_t pastLastChild = 3 + 4 * (budget - 1);
    // Node counts: Flat(budget - 1, "") is the root plus budget - 1 children, exactly the budget.
    // The element and attribute of "<a k=\"\"/>" fill the last two nodes. An attribute past the
    // budget fails at its name "k", 3 bytes into its element and so one byte before pastLastChild.
    const std::vector<LimitCase> cases = {
        {"deepest allowed, empty", Chain(depth, "<a/>"), 0, 0, ""},
        {"deepest allowed, with text", Chain(depth, "<a>x</a>"), 0, 0, ""},
        {"one level too deep, empty", Chain(depth + 1, "<a/>"), -1, 3 * 256,
         tooDeep + " at byte 768"},
        {"one level too deep, with text", Chain(depth + 1, "<a>x</a>"), -1, 3 * 256,
         tooDeep + " at byte 768"},
        {"a sibling's child one level too deep", Chain(depth, "<a/><a><b/></a>"), -1,
         3 * 255 + 4 + 3, tooDeep + " at byte 772"},
        {"every node of the budget", Flat(budget - 1, "", kSize), 0, 0, ""},
        {"the last node an attribute", Flat(budget - 3, "<a k=\"\"/>", kSize), 0, 0, ""},
        {"one element past the budget", Flat(budget, "", kSize), -1, pastLastChild,
         tooMany + " at byte " + std::to_string(pastLastChild)},
        {"one attribute past the budget", Flat(budget - 2, "<a k=\"\"/>", kSize), -1,
         pastLastChild - 1, tooMany + " at byte " + std::to_string(pastLastChild - 1)},
    };
    for (const LimitCase &c : cases) {
        TEKXML doc;
        ASSERT_EQ(doc.LoadFromStream(c.Input), c.Result) << c.Label;
        if (c.Result == 0) {
            // A successful read leaves no reason behind.
            EXPECT_TRUE(doc.ErrorReason().empty()) << c.Label;
            continue;
        }
        EXPECT_EQ(doc.ErrorOffset(), std::optional<std::size_t>(c.Offset)) << c.Label;
        EXPECT_EQ(doc.ErrorText(), c.ErrorText) << c.Label;
        // For a limit failure, ErrorText is the reason followed by " at byte " and the offset.
        EXPECT_EQ(doc.ErrorText(), doc.ErrorReason() + " at byte " + std::to_string(c.Offset))
            << c.Label;
    }
    // Input that is not well-formed has no reason of its own.
    TEKXML doc;
    // Byte 8 is the "b" of the wrong end tag. A well-formedness failure has an empty reason, and
    // its text says "not well-formed".
    ASSERT_EQ(doc.LoadFromStream(std::string_view("<r><a></b></r>")), -1);
    EXPECT_EQ(doc.ErrorReason(), "");
    EXPECT_EQ(doc.ErrorText(), "not well-formed at byte 8");
    ASSERT_EQ(doc.LoadFromStream(std::string_view("<r/>")), 0);
    EXPECT_EQ(doc.ErrorText(), "");
}

// The densest answer the server sends, a data set of one-digit cells, reads
// whole far beyond the budget's floor.
TEST(EKXMLLimits, LargeDataSetAnswerOfTinyCellsReads)
{
    constexpr int kRows = 40000;
    std::string input = "<?xml version=\"1.0\" encoding=\"windows-1250\" ?>\n<re_getdata>"
                        "<xmlsetdef><col><name>c</name><size>0</size><type>integer</type></col>"
                        "</xmlsetdef>\n<xmlsetdata>\n";
    for (int row = 0; row < kRows; ++row) {
        input += "<row>";
        for (int cell = 0; cell < 10; ++cell)
            input += "<fld fldord=\"" + std::to_string(cell) + "\">" +
                     std::to_string((row + cell) % 10) + "</fld>";
        input += "</row>\n";
    }
    input += "</xmlsetdata>\n</re_getdata>";
    // Each row costs 21 nodes: the row, its ten cells and their ten attributes. 40,000 rows need
    // 840,000 nodes, more than eight times the floor.
    const std::size_t nodes = 10 + kRows * 21;
    ASSERT_GT(nodes, 8 * kXMLNodeFloor);
    // Each row is 242 bytes of input, which buys about 30 nodes of budget against the 21 it uses,
    // so the whole set fits.
    ASSERT_LT(nodes, XMLNodeBudget(input.size()));
    TEKXML doc;
    ASSERT_EQ(doc.LoadFromStream(input), 0) << doc.ErrorText();
    ASSERT_EQ(doc.FindElement("xmlsetdata")->ElementCount(), kRows);
    // The last row is 39,999, and its tenth cell holds (39,999 + 9) mod 10 = 8.
    EXPECT_EQ(doc.FindElement("xmlsetdata")->ElementByOrd(kRows)->ElementByOrd(10)->Text(), "8");
}

} // namespace

namespace {

// Records each element as it is told of it: its name, depth, children and text.
class TRecordingObserver : public IEKXMLReadObserver
{
public:
    // Called once each element is complete, with depth 0 for the root's children. The root itself
    // is never reported.
    void ElementRead(const TEKXMLElement &element, int depth) override
    {
        Seen.push_back(element.Name() + "@" + std::to_string(depth) + ":" +
                       std::to_string(element.ElementCount()) + ":" + std::string(element.Text()));
    }
    std::vector<std::string> Seen;
};

TEST(XMLReadObserver, EveryElementOnceAtItsEndWithItsWholeSubtree)
{
    TRecordingObserver observer;
    TEKXML doc;
    ASSERT_EQ(doc.LoadFromStream("<?xml version=\"1.0\"?><root a=\"1\"><e/><f x=\"2\"/>"
                                 "<g><h>t</h><i><j/></i></g><k>u<!-- c --></k></root>",
                                 &observer),
              0);
    // Elements come after their subtrees (h and j before i, i before g), and the comment inside k
    // is gone from its text.
    EXPECT_EQ(observer.Seen, (std::vector<std::string>{"e@0:0:", "f@0:0:", "h@1:0:t",
                                                       "j@2:0:", "i@1:1:", "g@0:2:", "k@0:0:u"}));
}

// Takes the children of every element named "list" it is asked about, keeping
// what it is handed; records the rest as TRecordingObserver does.
class TTakingObserver : public TRecordingObserver
{
public:
    // Asked once for each element about to receive its first child, before that child is read. An
    // element that returns true has its children handed over instead of kept.
    bool TakeChildren(const TEKXMLElement &element, int depth) override
    {
        Asked.push_back(element.Name() + "@" + std::to_string(depth));
        return element.Name() == "list";
    }
    // The pages hold the memory of the handed children. Moving them into Kept keeps the element
    // pointers valid after the read ends.
    void ChildrenTaken(std::vector<const TEKXMLElement *> &&children, TEKXMLPages &&pages) override
    {
        for (const TEKXMLElement *child : children)
            Taken.push_back(child->GetXMLText());
        Batches.push_back(children.size());
        Kept.push_back(std::move(pages));
        Elements.insert(Elements.end(), children.begin(), children.end());
    }
    std::vector<std::string> Asked;
    std::vector<std::string> Taken;
    std::vector<std::size_t> Batches;
    std::vector<TEKXMLPages> Kept;
    std::vector<const TEKXMLElement *> Elements;
};

TEST(XMLReadObserver, TakenChildrenLeaveTheTreeAndAreHandedOverWhole)
{
    TTakingObserver observer;
    TEKXML doc;
    ASSERT_EQ(doc.LoadFromStream("<root><a><b/></a><list><i n=\"1\">x</i><i/><i><j>y</j></i></list>"
                                 "<c><list><k/></list></c></root>",
                                 &observer),
              0);
    // Asked once for each element receiving children, none while taking.
    EXPECT_EQ(observer.Asked, (std::vector<std::string>{"a@0", "list@0", "c@0", "list@1"}));
    // Children of a taken list are handed over whole, subtrees and attributes included.
    EXPECT_EQ(observer.Taken,
              (std::vector<std::string>{"<i n=\"1\">x</i>", "<i/>", "<i><j>y</j></i>", "<k/>"}));
    // One batch per list here; a long list comes in several batches (see 1045).
    EXPECT_EQ(observer.Batches, (std::vector<std::size_t>{3, 1}));
    // Nothing below a taken child is told of; the list follows its children.
    EXPECT_EQ(observer.Seen,
              (std::vector<std::string>{"b@1:0:", "a@0:1:", "list@0:0:", "list@1:0:", "c@0:1:"}));
    // Each list stays in the tree as a non-leaf with an empty child list, so it writes a start and
    // end tag.
    EXPECT_EQ(doc.GetXMLText(), "<root><a><b/></a><list></list><c><list></list></c></root>");
    // The taken children outlive the read with their pages.
    ASSERT_EQ(observer.Elements.size(), 4u);
    // The third taken child still holds its own child "j", with text "y".
    EXPECT_EQ(observer.Elements[2]->ElementByOrd(1)->Text(), "y");
}

TEST(XMLReadObserver, ManyTakenChildrenComeInBatchesWithTheirPages)
{
    constexpr int kItems = 20000;
    std::string input = "<root><list>";
    for (int i = 0; i < kItems; ++i)
        input += "<i n=\"" + std::to_string(i) + "\"><v>" + std::to_string(i) + "</v></i>";
    input += "</list></root>";
    TTakingObserver observer;
    TEKXML doc;
    ASSERT_EQ(doc.LoadFromStream(input, &observer), 0);
    ASSERT_EQ(observer.Elements.size(), std::size_t(kItems));
    EXPECT_GT(observer.Batches.size(), 2u);
    std::size_t pageBytes = 0;
    for (const TEKXMLPages &pages : observer.Kept)
        pageBytes += pages.Bytes();
    // Over 100 bytes of pages per item, an element with an attribute and a child with text.
    EXPECT_GT(pageBytes, std::size_t(kItems) * 100);
    // Every child intact, in order, after the whole read.
    for (int i = 0; i < kItems; ++i) {
        ASSERT_EQ(observer.Elements[i]->GetAttribute("n"), std::to_string(i));
        ASSERT_EQ(observer.Elements[i]->ElementByOrd(1)->Text(), std::to_string(i));
    }
    EXPECT_EQ(doc.GetXMLText(), "<root><list></list></root>");
}

TEST(XMLReadObserver, AReadFailingInsideATakenChildKeepsThatChild)
{
    std::string input = "<root><list>";
    for (int i = 0; i < 5000; ++i)
        input += "<i><v>" + std::to_string(i) + "</v></i>";
    input += "<i><v>cut</v><w";
    TTakingObserver observer;
    TEKXML doc;
    ASSERT_EQ(doc.LoadFromStream(input, &observer), -1);
    // The input ends inside the start tag of "w", so the offset is the input's length.
    EXPECT_EQ(doc.ErrorOffset(), std::optional<std::size_t>(input.size()));
    ASSERT_EQ(observer.Elements.size(), 5000u);
    // The 5,000 finished children were handed over. The unfinished one stays in the tree with what
    // it had read.
    EXPECT_EQ(observer.Elements.back()->GetXMLText(), "<i><v>4999</v></i>");
    EXPECT_EQ(doc.GetXMLText(), "<root><list><i><v>cut</v></i></list></root>");
    // The building cursor stands in the kept child.
    ASSERT_NE(doc.CurrentElement(), nullptr);
    EXPECT_EQ(doc.CurrentElement()->Text(), "cut");
    ASSERT_NE(doc.CurrentList(), nullptr);
    EXPECT_EQ(doc.CurrentList()->Owner()->Name(), "i");

    // Cut between two children: the list is left empty.
    TTakingObserver between;
    TEKXML other;
    // The cut falls right after the second child, so both were handed over and the list is left
    // empty.
    ASSERT_EQ(other.LoadFromStream("<root><list><i/><i>t</i>", &between), -1);
    EXPECT_EQ(between.Taken, (std::vector<std::string>{"<i/>", "<i>t</i>"}));
    EXPECT_EQ(other.GetXMLText(), "<root><list></list></root>");
    // With the list's children taken, the cursor has no current element, as just after an
    // OpenLevel, while the list's own level stays current.
    EXPECT_EQ(other.CurrentElement(), nullptr);
    EXPECT_EQ(other.CurrentList()->Owner()->Name(), "list");
}

TEST(XMLReadObserver, AFailedReadTellsOfTheElementsBeforeTheFailure)
{
    TRecordingObserver observer;
    TEKXML doc;
    // a is reported; b is not, because reading fails at its wrong end tag before b is finished.
    EXPECT_EQ(doc.LoadFromStream("<root><a/><b></c></root>", &observer), -1);
    EXPECT_EQ(observer.Seen, std::vector<std::string>{"a@0:0:"});
}

} // namespace
