/*
 * Tests the change tracking and the texts built from it: TEKCEditState compares shown values with
 * a baseline and reports the fields that differ, DiscardQuestion turns changed forms and fields
 * into the question shown before discarding, and MakeJournalEntry copies a changed form into a
 * journal record. The helpers Values and Ids let each case be written as id/text pairs and checked
 * as a plain list of field ids.
 */
#include "EKCEditLogic.h"

#include <gtest/gtest.h>

namespace {

// Builds shown values from id/text pairs; each field is named "f" plus its id and is not secret,
// so {3, "z"} becomes {3, "f3", "z", false}.
std::vector<TEKShownValue> Values(const std::vector<std::pair<int, std::string>> &pairs)
{
    std::vector<TEKShownValue> values;
    for (const auto &[id, text] : pairs)
        values.push_back({id, "f" + std::to_string(id), text, false});
    return values;
}

// Keeps only the field ids, in order, because Changed is checked both for which fields it returns
// and for their order.
std::vector<int> Ids(const std::vector<TEKShownValue> &values)
{
    std::vector<int> ids;
    for (const TEKShownValue &v : values)
        ids.push_back(v.FieldId);
    return ids;
}

// The cases show the rules: text is compared exactly, so a trailing space counts; the result
// follows the order of the values now shown, not the baseline; and a field the baseline lacks
// counts as changed only when it is not empty.
TEST(EKCEditState, ChangedFieldsAgainstTheBaseline)
{
    const struct
    {
        const char *Name;
        std::vector<std::pair<int, std::string>> Baseline;
        std::vector<std::pair<int, std::string>> Now;
        std::vector<int> Changed;
    } cases[] = {
        {"same values", {{1, "a"}, {2, ""}}, {{1, "a"}, {2, ""}}, {}},
        {"one typed", {{1, "a"}, {2, ""}}, {{1, "a"}, {2, "x"}}, {2}},
        {"typed and typed back", {{1, "a"}}, {{1, "a"}}, {}},
        {"emptied", {{1, "a"}, {2, "b"}}, {{1, ""}, {2, "b"}}, {1}},
        {"only a space more", {{1, "a"}}, {{1, "a "}}, {1}},
        {"in the order shown", {{1, "a"}, {2, "b"}}, {{2, "B"}, {1, "A"}}, {2, 1}},
        {"a field the baseline lacks, empty", {{1, "a"}}, {{1, "a"}, {3, ""}}, {}},
        {"a field the baseline lacks, filled", {{1, "a"}}, {{1, "a"}, {3, "z"}}, {3}},
    };
    for (const auto &c : cases) {
        // A fresh state for each case, so no baseline carries over from the case before.
        TEKCEditState state;
        state.SetBaseline(Values(c.Baseline));
        EXPECT_EQ(Ids(state.Changed(Values(c.Now))), c.Changed) << c.Name;
    }
}

TEST(EKCEditState, NothingIsChangedBeforeTheFirstLoad)
{
    TEKCEditState state;
    EXPECT_FALSE(state.HasBaseline());
    // Without a baseline nothing counts as changed, even when text is present.
    EXPECT_TRUE(state.Changed(Values({{1, "typed while loading"}})).empty());
}

TEST(EKCEditState, ValuesTheServerSetAreNotTheUsers)
{
    TEKCEditState state;
    state.SetBaseline(Values({{1, "a"}, {2, "b"}, {3, "c"}}));
    // The user typed into 1, the server then set 2 and a field 4 it had not sent.
    const auto now = Values({{1, "typed"}, {2, "server"}, {3, "c"}, {4, "new"}});
    // Only fields 2 and 4 take their current values as the new baseline; 99 is not shown and is
    // ignored, and field 1 keeps its old baseline, so the user's typing still counts.
    state.SetBaselineOf(now, {2, 4, 99});
    EXPECT_EQ(Ids(state.Changed(now)), std::vector<int>{1});
    // What the server set and the user then changes is the user's again.
    EXPECT_EQ(Ids(state.Changed(Values({{1, "typed"}, {2, "user"}, {3, "c"}, {4, "new"}}))),
              (std::vector<int>{1, 2}));
}

TEST(EKCEditLogic, TheQuestionNamesTheFormsAndFields)
{
    EXPECT_EQ(DiscardQuestion({{"Record", {"Name", "Date"}}}),
              "The form \"Record\" has changes that were not saved: Name, Date.\n"
              "Discard the changes?");
    EXPECT_EQ(DiscardQuestion({{"Record", {"Name"}}, {"Note", {"Text"}}}),
              "These forms have changes that were not saved:\n"
              "\"Record\": Name\n"
              "\"Note\": Text\n"
              "Discard the changes of all of them?");
}

TEST(EKCEditLogic, ServerNamesCannotShapeTheQuestion)
{
    // A caption with line breaks stays on its line; long lists are counted.
    const std::string one =
        DiscardQuestion({{"Rec\nord", {"a\r\nb", "2", "3", "4", "5", "6", "7", "8"}}});
    // Each line break becomes a space, so "\r\n" gives two spaces; of eight fields six are named
    // and the other two counted.
    EXPECT_EQ(one, "The form \"Rec ord\" has changes that were not saved: a  b, 2, 3, 4, 5, 6 "
                   "and 2 more.\nDiscard the changes?");
    // Ten forms end in "and 2 more forms", so the forms past those listed are counted, not named.
    std::vector<TEKChangedForm> many(10, TEKChangedForm{"F", {"x"}});
    const std::string all = DiscardQuestion(many);
    EXPECT_NE(all.find("\nand 2 more forms\n"), std::string::npos) << all;
    // A very long title is cut, and not in the middle of a letter.
    const std::string title(79, 'x');
    // 79 letters and then a two-byte letter: the cut falls before that letter and "..." follows,
    // so no character is split.
    const std::string question = DiscardQuestion({{title + "ř" + std::string(50, 'y'), {"a"}}});
    EXPECT_NE(question.find("\"" + title + "...\""), std::string::npos) << question;
}

TEST(EKCEditLogic, TheJournalEntryKeepsNoPassword)
{
    std::vector<TEKShownValue> changed = Values({{1, "Ann"}, {2, "secret"}, {3, "/tmp/f.pdf"}});
    // Field 2 is marked secret, so the entry keeps only fields 1 and 3, with their ids, names and
    // texts.
    changed[1].Secret = true;
    const TEKJournalEntry entry =
        MakeJournalEntry("k", "01.02.2024 10:11:12", "Record", 100, 200, 3, 7, changed);
    EXPECT_EQ(entry.Key, "k");
    EXPECT_EQ(entry.Title, "Record");
    EXPECT_EQ(entry.ModuleId, 100);
    EXPECT_EQ(entry.FormId, 200);
    EXPECT_EQ(entry.EntityId, 3);
    EXPECT_EQ(entry.Instance, 7);
    ASSERT_EQ(entry.Fields.size(), 2u);
    EXPECT_EQ(entry.Fields[0], (TEKJournalField{1, "f1", "Ann"}));
    EXPECT_EQ(entry.Fields[1], (TEKJournalField{3, "f3", "/tmp/f.pdf"}));
}

} // namespace
