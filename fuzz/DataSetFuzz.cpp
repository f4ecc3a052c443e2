// The data-set loader over one document read from the input, and on every
// cell text of its "xmlsetdata" the fast readers checked against the general
// conversions they stand for: integers against StrToInt and from_chars,
// decimals against from_chars, compact dates against their written form, the
// CDATA view against FromCDATA; then every loaded date cell's display text
// against the token road of its pattern; and the rows loaded while the input
// is read against those loaded from the read document.

#include "EKCodecs.h"
#include "EKMemDataSet.h"
#include "EKXML.h"
#include "EKXMLData.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The general reading of a strict integer: an optional "+" (not before "-").
template <class T> std::optional<T> GeneralInteger(std::string_view text)
{
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    T value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

void CheckCell(std::string_view text)
{
    Check(ReadInteger(text) == GeneralInteger<int>(text));
    // ReadInteger is StrToInt without the exception.
    int general = 0;
    const bool read = TryStrToInt(text, general);
    Check(read == ReadInteger(text).has_value() && (!read || general == *ReadInteger(text)));
    Check(ReadInt64(text) == GeneralInteger<std::int64_t>(text));

    if (const std::optional<double> value = ReadDecimal(text)) {
        std::string_view digits = text;
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
            digits.remove_prefix(1);
        double general = 0;
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(),
                                               general, std::chars_format::general);
        Check(ec == std::errc() && ptr == digits.data() + digits.size());
        Check(*value == (negative ? -general : general));
        if (text.empty() || text.front() != ' ')
            Check(TextToFloat(text) == *value);
    } else if (text.empty() || text.front() != ' ') {
        Check(TextToFloat(text) == 0.0);
    }

    const std::optional<TEKDateTime> when = ReadCompactDateTime(text);
    if (when) {
        // A value read writes back as the text it came from.
        const std::string written = FormatDateValue("yyyymmddhhnnss", *when);
        if (text.size() == 8)
            Check(written == std::string(text) + "000000");
        else if (text.starts_with("00000000"))
            Check(written == "18991230" + std::string(text.substr(8, 6)));
        else
            Check(written == text.substr(0, 14));
    }
    bool thrown = false;
    try {
        Check(CompactToDateTime(text) == *when);
    } catch (const EConvertError &) {
        thrown = true;
    }
    Check(thrown == !when.has_value());

    if (const std::optional<std::string_view> view = FromCDATAView(text))
        Check(*view == FromCDATA(text));
}

void CheckDates(const TEKMemDataSet &ds)
{
    for (int f = 0; f < ds.FieldCount(); ++f) {
        const TEKMemField &field = *ds.Fields(f);
        const TEKFieldType type = field.FieldType();
        if (type != ekdfDate && type != ekdfTime && type != ekdfDateTime)
            continue;
        const std::string plain = type == ekdfDate   ? "dd.mm.yyyy"
                                  : type == ekdfTime ? "hh:nn:ss"
                                                     : "dd.mm.yyyy hh:nn:ss";
        const TEKDatePattern tokens("<" + plain);
        for (int row = 0; row < ds.RecordCount(); ++row) {
            if (field.IsNullAt(row))
                continue;
            Check("<" + field.AsStringAt(row) == tokens.Format(field.FloatAt(row)));
        }
    }
}

// Every cell of every row, with the columns' names first.
std::vector<std::string> Contents(const TEKMemDataSet &ds)
{
    std::vector<std::string> out;
    std::string names;
    for (int f = 0; f < ds.FieldCount(); ++f)
        names += ds.Fields(f)->Name() + "|";
    out.push_back(names);
    for (int row = 0; row < ds.RecordCount(); ++row) {
        std::string line;
        for (int f = 0; f < ds.FieldCount(); ++f)
            line += ds.Fields(f)->AsStringAt(row) + "|";
        out.push_back(line);
    }
    return out;
}

// Loading while reading ends as loading from the read document does.
void CheckLoadWhileReading(std::string_view bytes, const TEKXML &doc)
{
    const TEKXMLElement *definition = doc.FindElement("xmlsetdef");
    if (!definition)
        return;
    TEKMemDataSet expected;
    TEKXMLData byDocument(expected);
    const TEKXMLElement *rows = doc.FindElement("xmlsetdata");
    int rowCount = 0;
    const bool ok = byDocument.LoadDefinition(definition) && expected.Open() && rows &&
                    byDocument.LoadRows(rows, rowCount);

    TEKMemDataSet streamed;
    TEKXMLData whileReading(streamed);
    TEKXML again;
    TEKStreamedLoad result;
    Check(whileReading.ReadAnswer(bytes, again, result) == 0);
    if (!result.Loaded)
        return;
    Check(result.Ok == ok && result.RowCount == rowCount);
    Check(whileReading.LastError() == byDocument.LastError());
    Check(Contents(streamed) == Contents(expected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    TEKXML doc;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    if (doc.LoadFromStream(bytes) == 0)
        CheckLoadWhileReading(bytes, doc);
    const TEKXMLElement *rows = doc.FindElement("xmlsetdata");
    if (rows && !rows->IsLeaf())
        for (const TEKXMLElement *row : *rows->Elements()) {
            CheckCell(row->Text());
            if (!row->IsLeaf())
                for (const TEKXMLElement *cell : *row->Elements()) {
                    CheckCell(cell->Text());
                    if (const TEKXMLAttribute *fldord = cell->FindAttribute("fldord"))
                        CheckCell(fldord->Value());
                }
        }

    TEKMemDataSet ds;
    TEKXMLData loader(ds);
    int rowCount = 0;
    if (loader.LoadDefinition(doc.FindElement("xmlsetdef")) && ds.Open()) {
        loader.LoadRows(rows, rowCount);
        Check(rowCount == ds.RecordCount());
        CheckDates(ds);
    }
    return 0;
}
