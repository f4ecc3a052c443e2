#pragma once

// Text put into HTML: the one escaping that the client's exports and the demo
// server's pages share.

#include <string>
#include <string_view>

// Appends text with "&", "<", ">" and '"' written as their entities, so that it
// reads as plain text in an element or a quoted attribute value.
void AppendHtmlEscaped(std::string &out, std::string_view text);
// The same as a new string.
std::string HtmlEscaped(std::string_view text);
