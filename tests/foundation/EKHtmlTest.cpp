/*
 * Checks that HtmlEscaped replaces only &, <, > and the double quote with entities and passes
 * every other byte through unchanged. It also checks that AppendHtmlEscaped adds the escaped text
 * at the end of a string and leaves the existing content alone.
 */
#include "EKHtml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HtmlEscapedTest, WritesTheFourMarkupCharactersAsEntities)
{
    const struct
    {
        std::string Text;
        std::string Escaped;
    } rows[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"a & b", "a &amp; b"},
        {"<script>", "&lt;script&gt;"},
        {"say \"hi\"", "say &quot;hi&quot;"},
        // An entity in the text stays text.
        {"&amp;", "&amp;amp;"},
        {"&<>\"", "&amp;&lt;&gt;&quot;"},
        // Apostrophes, line breaks, zero bytes and UTF-8 pass unchanged.
        {"it's\r\n", "it's\r\n"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\xC5\xBElu\xC5\xA5 <\xC4\x8D>", "\xC5\xBElu\xC5\xA5 &lt;\xC4\x8D&gt;"},
    };
    // Each row is checked on its own, and the raw text is streamed so a failure names its row.
    for (const auto &row : rows)
        EXPECT_EQ(HtmlEscaped(row.Text), row.Escaped) << row.Text;
}

TEST(HtmlEscapedTest, AppendKeepsWhatIsThere)
{
    std::string out = "<td>";
    AppendHtmlEscaped(out, "1 < 2");
    AppendHtmlEscaped(out, "");
    out += "</td>";
    EXPECT_EQ(out, "<td>1 &lt; 2</td>");
}

} // namespace
