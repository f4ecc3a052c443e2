// wek-xmlcheck [file]
//
// Reads an answer (windows-1250 bytes) from the file, or from standard input
// when no file is named, with the client's XML reader. On success prints the
// document as the writer produces it (UTF-8) and exits 0. Input that does not
// read prints "cannot read XML at byte N (line L, column C)", N the 0-based
// byte offset where reading stopped, L and C its 1-based line and column (in
// bytes, which are characters in windows-1250), followed by ": " and the
// reason when a limit of the reader stopped it (such as "nesting deeper than
// 256 levels"), and exits 1; a file that
// cannot be read prints "cannot read XML" and exits 1.

#include "EKXML.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

bool ReadAll(std::istream &in, std::string &bytes)
{
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Line and column, 1-based, of the byte at offset (or of the end of the input).
void LineAndColumn(std::string_view bytes, std::size_t offset, std::size_t &line,
                   std::size_t &column)
{
    const std::string_view before = bytes.substr(0, offset);
    line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t lastBreak = before.rfind('\n');
    column = 1 + (lastBreak == std::string_view::npos ? offset : offset - lastBreak - 1);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2) {
        std::cerr << "usage: wek-xmlcheck [file]\n";
        return 2;
    }
    std::string bytes;
    bool read = false;
    if (argc == 2) {
        std::ifstream file(argv[1], std::ios::binary);
        read = file && ReadAll(file, bytes);
    } else {
        std::ios::sync_with_stdio(false);
        read = ReadAll(std::cin, bytes);
    }
    if (!read) {
        std::cout << "cannot read XML\n";
        return 1;
    }
    TEKXML doc;
    if (doc.LoadFromStream(bytes) != 0) {
        const std::size_t offset = doc.ErrorOffset().value_or(0);
        std::size_t line = 0;
        std::size_t column = 0;
        LineAndColumn(bytes, offset, line, column);
        std::cout << "cannot read XML at byte " << offset << " (line " << line << ", column "
                  << column << ")";
        if (!doc.ErrorReason().empty())
            std::cout << ": " << doc.ErrorReason();
        std::cout << "\n";
        return 1;
    }
    std::cout << doc.GetDocumentText();
    std::cout.flush();
    return std::cout ? 0 : 1;
}
