// Escaping text for HTML.

#include "EKHtml.h"

void AppendHtmlEscaped(std::string &out, std::string_view text)
{
    std::size_t from = 0;
    // Each pass copies the stretch before the next special character and then its entity. The
    // final append copies the tail, or the whole text when nothing needs escaping.
    for (std::size_t at = text.find_first_of("&<>\""); at != std::string_view::npos;
         at = text.find_first_of("&<>\"", from)) {
        out.append(text.substr(from, at - from));
        switch (text[at]) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += "&quot;";
            break;
        }
        from = at + 1;
    }
    out.append(text.substr(from));
}

std::string HtmlEscaped(std::string_view text)
{
    std::string out;
    // Only the input size is reserved; entities can grow the result past it.
    out.reserve(text.size());
    AppendHtmlEscaped(out, text);
    return out;
}
