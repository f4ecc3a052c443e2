// Writing a grid's rows as CSV, tab-separated text or HTML.

#include "EKCGridExport.h"

#include "EKHtml.h"
#include "EKMemDataSet.h"
#include "EKPLanguage.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The output goes to the sink in pieces of about this size.
constexpr std::size_t kPieceBytes = 64 * 1024;

// Characters that make a field need quotes (CSV, TSV) or an entity (HTML);
// CSV's separator comes from its convention.
enum : std::uint8_t
{
    kCsvSpecial = 1,
    kTsvSpecial = 2,
    kHtmlSpecial = 4,
};

constexpr std::array<std::uint8_t, 256> MakeClasses()
{
    std::array<std::uint8_t, 256> classes{};
    for (const unsigned char c : {'"', '\r', '\n'})
        classes[c] |= kCsvSpecial;
    for (const unsigned char c : {'\t', '"', '\r', '\n'})
        classes[c] |= kTsvSpecial;
    for (const unsigned char c : {'&', '<', '>', '"', '\r', '\n'})
        classes[c] |= kHtmlSpecial;
    return classes;
}

constexpr std::array<std::uint8_t, 256> kClasses = MakeClasses();

bool Has(std::string_view text, std::uint8_t mask)
{
    for (const char c : text)
        if (kClasses[static_cast<unsigned char>(c)] & mask)
            return true;
    return false;
}

// A spreadsheet reads a cell that starts with one of these as a formula,
// which may run commands or send data away when the file is opened.
bool LooksLikeFormula(std::string_view text)
{
    return !text.empty() &&
           std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
}

// A text cell that looks like a formula gets a leading "'" (as OWASP
// advises for CSV injection), which spreadsheets show as text.
void AppendDelimited(std::string &out, std::string_view text, std::uint8_t mask, char separator = 0,
                     bool formulaGuard = false)
{
    const bool apostrophe = formulaGuard && LooksLikeFormula(text);
    if (!Has(text, mask) && (separator == 0 || text.find(separator) == std::string_view::npos)) {
        if (apostrophe)
            out += '\'';
        out.append(text);
        return;
    }
    out += '"';
    if (apostrophe)
        out += '\'';
    for (std::size_t from = 0;;) {
        const std::size_t quote = text.find('"', from);
        if (quote == std::string_view::npos) {
            out.append(text.substr(from));
            break;
        }
        out.append(text.substr(from, quote + 1 - from));
        out += '"';
        from = quote + 1;
    }
    out += '"';
}

// The shared escaping, and on top of it each line break becomes "<br>".
void AppendHtml(std::string &out, std::string_view text)
{
    if (!Has(text, kHtmlSpecial)) {
        out.append(text);
        return;
    }
    std::size_t from = 0;
    for (std::size_t at = text.find_first_of("\r\n"); at != std::string_view::npos;
         at = text.find_first_of("\r\n", from)) {
        AppendHtmlEscaped(out, text.substr(from, at - from));
        out += "<br>";
        // A CR LF pair is one line break.
        const bool pair = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
        from = at + (pair ? 2 : 1);
    }
    AppendHtmlEscaped(out, text.substr(from));
}

// A number as a floating field shows it ("-1234.5", "1e+300"), as opposed to
// a text a display handler made, which stays as it is.
bool IsPlainNumber(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789+-.e") == std::string_view::npos;
}

// Collects the output and hands it to the sink in pieces.
class TWriter
{
public:
    TWriter(TEKExportFormat format, const TEKExportSink &sink, const TEKCsvConvention &csv)
        : FFormat(format), FSink(sink), FCsv(csv)
    {
        Out.reserve(kPieceBytes + 4096);
    }

    // isText: a caption or a text field's cell, as opposed to a number,
    // date or time, which a spreadsheet must still read as one.
    void Cell(std::string_view text, bool first, bool header, bool isText)
    {
        switch (FFormat) {
        case TEKExportFormat::Csv:
            if (!first)
                Out += FCsv.Separator;
            AppendDelimited(Out, text, kCsvSpecial, FCsv.Separator, isText);
            break;
        case TEKExportFormat::Tsv:
            if (!first)
                Out += '\t';
            AppendDelimited(Out, text, kTsvSpecial);
            break;
        case TEKExportFormat::Html:
            Out += header ? "<th>" : "<td>";
            AppendHtml(Out, text);
            Out += header ? "</th>" : "</td>";
            break;
        }
    }
    void BeginLine()
    {
        if (FFormat == TEKExportFormat::Html)
            Out += "<tr>";
    }
    // False once the sink has stopped the writing.
    bool EndLine()
    {
        Out += FFormat == TEKExportFormat::Html ? "</tr>\n" : "\r\n";
        return Out.size() < kPieceBytes || Flush();
    }
    bool Flush()
    {
        if (Out.empty())
            return true;
        const bool ok = FSink(Out);
        Out.clear();
        return ok;
    }

    std::string Out;

private:
    TEKExportFormat FFormat;
    const TEKExportSink &FSink;
    TEKCsvConvention FCsv;
};

} // namespace

TEKCsvConvention CsvConventionOf(std::string_view language)
{
    const TEKLanguageConventions conventions = LanguageConventions(language);
    return {conventions.ListSeparator, conventions.DecimalSeparator};
}

bool TEKGridExport::Write(const TEKExportTable &table, TEKExportFormat format, bool byteOrderMark,
                          const TEKExportSink &sink, const TEKCsvConvention &csv)
{
    TWriter writer(format, sink, csv);
    const bool html = format == TEKExportFormat::Html;
    if (html)
        writer.Out += "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n</head>\n"
                      "<body>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\n<thead>\n";
    else if (byteOrderMark)
        writer.Out += kByteOrderMark;

    writer.BeginLine();
    for (std::size_t c = 0; c < table.Columns.size(); ++c)
        writer.Cell(table.Columns[c].Caption, c == 0, true, true);
    if (!writer.EndLine())
        return false;
    if (html)
        writer.Out += "</thead>\n<tbody>\n";

    // Plain fields are read straight from the stored text or a stack
    // buffer; only fields with a display-text handler need a string.
    std::vector<const TEKMemField *> fields;
    std::vector<bool> handled;
    std::vector<bool> isText;
    // The numbers whose decimal point the CSV convention replaces.
    std::vector<bool> decimals;
    const bool decimalComma = format == TEKExportFormat::Csv && csv.Decimal != '.';
    for (const TEKExportColumn &column : table.Columns) {
        fields.push_back(column.Field);
        handled.push_back(column.Field && column.Field->OnGetText());
        isText.push_back(!column.Field || column.Field->FieldType() == ekdfString ||
                         column.Field->FieldType() == ekdfUnknown);
        decimals.push_back(decimalComma && column.Field && column.Field->FieldType() == ekdfFloat);
    }
    TEKCellText buffer;
    std::string scratch;
    const auto writeRow = [&](int row) {
        writer.BeginLine();
        for (std::size_t c = 0; c < fields.size(); ++c) {
            const TEKMemField *field = fields[c];
            std::string_view text;
            if (field && handled[c]) {
                scratch.clear();
                field->AppendDisplayText(row, scratch);
                text = scratch;
            } else if (field && !field->IsNullAt(row)) {
                bool ascii = false;
                text = field->DisplayView(row, buffer, ascii);
            }
            if (decimals[c] && IsPlainNumber(text)) {
                if (text.data() != scratch.data())
                    scratch.assign(text);
                std::replace(scratch.begin(), scratch.end(), '.', csv.Decimal);
                text = scratch;
            }
            writer.Cell(text, c == 0, false, isText[c]);
        }
        return writer.EndLine();
    };

    if (table.AllRows) {
        const TEKMemField *any = nullptr;
        for (const TEKMemField *field : fields)
            if (field && !any)
                any = field;
        if (any) {
            const TEKMemDataSet &dataSet = any->DataSet();
            const int rows = dataSet.RecordCount() - (dataSet.HasPendingRow() ? 1 : 0);
            for (int row = 0; row < rows; ++row)
                if (!writeRow(row))
                    return false;
        }
    } else {
        for (const int row : table.Rows)
            if (!writeRow(row))
                return false;
    }
    if (html)
        writer.Out += "</tbody>\n</table>\n</body>\n</html>\n";
    return writer.Flush();
}

std::string TEKGridExport::ToString(const TEKExportTable &table, TEKExportFormat format,
                                    bool byteOrderMark, const TEKCsvConvention &csv)
{
    std::string out;
    Write(
        table, format, byteOrderMark,
        [&out](std::string_view bytes) {
            out.append(bytes);
            return true;
        },
        csv);
    return out;
}

bool TEKGridExport::WriteFile(const std::string &path, const TEKExportTable &table,
                              TEKExportFormat format, std::string &reason,
                              const TEKCsvConvention &csv)
{
    namespace fs = std::filesystem;
    const fs::path target(path);
    if (path.empty() || !target.has_filename()) {
        reason = "no file name was given";
        return false;
    }
    // A name of its own beside the target: the rename at the end stays on
    // one file system and replaces the target in one step.
    std::FILE *file = nullptr;
    fs::path temp;
    int error = 0;
    for (int attempt = 0; attempt < 100 && !file; ++attempt) {
        temp = target;
        temp.replace_filename("." + target.filename().string() + "." + std::to_string(attempt) +
                              ".part");
        errno = 0;
        file = std::fopen(temp.c_str(), "wbx");
        error = errno;
        if (!file && error != EEXIST)
            break;
    }
    if (!file) {
        reason = std::strerror(error ? error : EIO);
        return false;
    }
    const auto fail = [&](int code) {
        if (file)
            std::fclose(file);
        std::error_code ignored;
        fs::remove(temp, ignored);
        reason = std::strerror(code ? code : EIO);
        return false;
    };
    int writeError = 0;
    const bool written = Write(
        table, format, format != TEKExportFormat::Html,
        [&](std::string_view bytes) {
            errno = 0;
            if (std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size())
                return true;
            writeError = errno;
            return false;
        },
        csv);
    if (!written)
        return fail(writeError);
    errno = 0;
    if (std::fflush(file) != 0)
        return fail(errno);
    const int closed = std::fclose(file);
    file = nullptr;
    if (closed != 0)
        return fail(errno);
    std::error_code renamed;
    fs::rename(temp, target, renamed);
    if (renamed) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        reason = renamed.message();
        return false;
    }
    return true;
}

TEKExportFormat TEKGridExport::FormatOfFileName(std::string_view path, TEKExportFormat fallback)
{
    const std::size_t dot = path.find_last_of("./\\");
    if (dot == std::string_view::npos || path[dot] != '.')
        return fallback;
    std::string ext(path.substr(dot + 1));
    for (char &c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    if (ext == "csv")
        return TEKExportFormat::Csv;
    if (ext == "tsv" || ext == "txt")
        return TEKExportFormat::Tsv;
    if (ext == "htm" || ext == "html")
        return TEKExportFormat::Html;
    return fallback;
}

std::string_view TEKGridExport::ExtensionOf(TEKExportFormat format)
{
    switch (format) {
    case TEKExportFormat::Csv:
        return ".csv";
    case TEKExportFormat::Tsv:
        return ".txt";
    case TEKExportFormat::Html:
        return ".html";
    }
    return ".csv";
}
