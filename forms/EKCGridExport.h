#pragma once

// Copying and exporting a browse grid's rows as CSV, tab-separated text or HTML,
// in pieces handed to a sink.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TEKMemField;

// The forms a browse grid's rows are copied or exported in.
enum class TEKExportFormat : std::uint8_t
{
    Csv,  // RFC 4180 (by default: "," between fields), CRLF after each line
    Tsv,  // tab-separated text, as spreadsheets copy and paste cells
    Html, // one HTML table in a UTF-8 document
};

// How CSV separates its fields and writes the decimals of numbers; the
// defaults are RFC 4180's, and a spreadsheet of a language that writes
// decimals with a comma expects ";" and ",".
struct TEKCsvConvention
{
    char Separator = ',';
    char Decimal = '.';

    bool operator==(const TEKCsvConvention &) const = default;
};

// The convention of the client's language (EKPLanguage.h).
TEKCsvConvention CsvConventionOf(std::string_view language);

// What an export writes: the format and, for CSV, its convention.
struct TEKExportChoice
{
    TEKExportFormat Format = TEKExportFormat::Csv;
    TEKCsvConvention Csv;
};

// One column of the output: the field whose display texts it holds and its
// caption (UTF-8).
struct TEKExportColumn
{
    const TEKMemField *Field = nullptr;
    std::string Caption;
};

// What is written: the columns in their order and the data set's rows in
// their order. AllRows takes every completed row of the columns' data set
// in data set order instead of Rows.
struct TEKExportTable
{
    std::vector<TEKExportColumn> Columns;
    std::vector<int> Rows;
    bool AllRows = false;
};

// Receives the output piece by piece, each piece at most a few dozen
// kilobytes beyond one cell; false stops the writing.
using TEKExportSink = std::function<bool(std::string_view bytes)>;

// Writes a grid's rows as the grid shows them (the fields' display texts,
// national letters kept as UTF-8): a header line of the captions, then one
// line a row. CSV and TSV put a field in quotes, with its quotes doubled,
// when it holds a separator, a quote or a line break. CSV follows its
// convention: the separator between fields, and the decimal character in the
// numbers of floating fields. Memory stays bounded by one buffer however many
// rows are written.
class TEKGridExport
{
public:
    // False when the sink stopped the writing. byteOrderMark starts CSV and
    // TSV with the UTF-8 byte-order mark, by which spreadsheet programs know
    // the encoding of a file; HTML declares its encoding instead.
    static bool Write(const TEKExportTable &table, TEKExportFormat format, bool byteOrderMark,
                      const TEKExportSink &sink, const TEKCsvConvention &csv = {});
    // The whole output in memory (for the clipboard and printing).
    static std::string ToString(const TEKExportTable &table, TEKExportFormat format,
                                bool byteOrderMark, const TEKCsvConvention &csv = {});
    // Writes the file under a temporary name in the target's folder and
    // renames it to the target only when all of it is written, so that a
    // failure never leaves a partial file under the target's name; the
    // temporary file is removed on failure. CSV and TSV get the byte-order
    // mark. False with the system's reason when the file cannot be made,
    // written or renamed; nothing is left behind then.
    static bool WriteFile(const std::string &path, const TEKExportTable &table,
                          TEKExportFormat format, std::string &reason,
                          const TEKCsvConvention &csv = {});
    // The format a file name's extension stands for (".csv", ".tsv" or
    // ".txt", ".htm" or ".html", in any case); fallback for any other.
    static TEKExportFormat FormatOfFileName(std::string_view path, TEKExportFormat fallback);
    // The usual extension of a format, with its dot.
    static std::string_view ExtensionOf(TEKExportFormat format);
};
