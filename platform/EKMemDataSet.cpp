/*
 * Keeps a table in memory column by column. Each TEKMemField owns one column: one bit per row in
 * 64-bit words marks non-null values, plus an int, a double, or an arena offset and length per
 * row, depending on its type. TEKMemDataSet builds the fields from its definitions on Open and
 * tracks the current row and at most one pending appended row. It turns field writes into reset,
 * rows-appended and rows-changed notices for listeners. Rows are added by Append and filled
 * through the field setters, which act on the current row. A row reaches listeners once Post, the
 * next Append or a navigation call completes it. Between DisableControls and EnableControls,
 * notices are collected and sent as one batch.
 */
#include "EKMemDataSet.h"

#include "EKCodecs.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace {

// Bytes of the first maxChars code points of UTF-8 text; a malformed byte
// counts as one character so that the cut never runs past the end.
std::size_t Utf8Prefix(std::string_view text, int maxChars)
{
    // Each step takes a lead byte, then at most the continuation bytes its range implies, stopping
    // early at any byte that is not a continuation. For bytes C4 8D 61 62 with maxChars 2, the
    // first step consumes two bytes and the second one byte, giving 3.
    std::size_t pos = 0;
    for (int chars = 0; chars < maxChars && pos < text.size(); ++chars) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        std::size_t len = 1;
        if (lead >= 0xF0)
            len = 4;
        else if (lead >= 0xE0)
            len = 3;
        else if (lead >= 0xC0)
            len = 2;
        ++pos;
        for (std::size_t i = 1;
             i < len && pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80;
             ++i)
            ++pos;
    }
    return pos;
}

// The shortest digits that read back as the value, never in exponent form
// (a grid shows 1000000, not 1e+06).
void AppendShortest(std::string &out, double value)
{
    // Fixed notation without a precision gives the shortest round-trip digits. If that form does
    // not fit the buffer, the call fails and the general shortest form, which may use an exponent,
    // is written instead.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc())
        res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

std::string ShortestText(double value)
{
    std::string out;
    AppendShortest(out, value);
    return out;
}

void AppendInteger(std::string &out, int value)
{
    // Sixteen bytes hold any 32-bit int, whose longest text, -2147483648, has 11 characters.
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, res.ptr);
}

bool IsDateType(TEKFieldType type)
{
    return type == ekdfDate || type == ekdfTime || type == ekdfDateTime;
}

const char *PlainDateFormat(TEKFieldType type)
{
    switch (type) {
    case ekdfDate:
        return "dd.mm.yyyy";
    case ekdfTime:
        return "hh:nn:ss";
    default:
        return "dd.mm.yyyy hh:nn:ss";
    }
}

// Each pattern is compiled once, on first use. Any type other than date or time gets the
// date-and-time pattern.
const TEKDatePattern &PlainDatePattern(TEKFieldType type)
{
    static const TEKDatePattern date(PlainDateFormat(ekdfDate));
    static const TEKDatePattern time(PlainDateFormat(ekdfTime));
    static const TEKDatePattern dateTime(PlainDateFormat(ekdfDateTime));
    return type == ekdfDate ? date : type == ekdfTime ? time : dateTime;
}

} // namespace

// --- TEKMemField ---------------------------------------------------------------

TEKMemField::TEKMemField(TEKMemDataSet &dataSet, const TEKFieldDef &def, int index)
    : FDataSet(dataSet), FDef(def), FIndex(index)
{
    CompileDisplayFormat();
}

void TEKMemField::CompileDisplayFormat()
{
    // Reset first, so a field that is not a date type keeps an empty pattern. Date fields with no
    // display format fall back to the plain pattern of their type.
    FDisplayPattern = TEKDatePattern();
    if (!IsDateType(FDef.FieldType))
        return;
    FDisplayPattern =
        FDisplayFormat.empty() ? PlainDatePattern(FDef.FieldType) : TEKDatePattern(FDisplayFormat);
}

int TEKMemField::CurrentRow() const
{
    // Shared with the data set. -1 means there is no current row, which every setter checks before
    // writing.
    return FDataSet.FCurrent;
}

bool TEKMemField::IsNull() const
{
    return IsNullAt(CurrentRow());
}

std::string TEKMemField::AsString() const
{
    return AsStringAt(CurrentRow());
}

int TEKMemField::AsInteger() const
{
    return IntegerAt(CurrentRow());
}

double TEKMemField::AsFloat() const
{
    return FloatAt(CurrentRow());
}

double TEKMemField::AsDateTime() const
{
    return IsDateType(FDef.FieldType) ? FloatAt(CurrentRow()) : 0.0;
}

int TEKMemField::IntegerAt(int row) const
{
    // Null reads as 0. Float and date values are rounded half away from zero, so 2.5 gives 3 and
    // -2.5 gives -3. The negated range test also sends NaN and values beyond int to 0.
    if (IsNullAt(row))
        return 0;
    const auto r = static_cast<std::size_t>(row);
    switch (FDef.FieldType) {
    case ekdfInteger:
        return FInts[r];
    case ekdfFloat:
    case ekdfDate:
    case ekdfTime:
    case ekdfDateTime: {
        const double v = std::round(FNumbers[r]);
        if (!(v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()))
            return 0;
        return static_cast<int>(v);
    }
    default: {
        int value = 0;
        // Text that TryStrToInt cannot read gives 0, not an error.
        return TryStrToInt(TextAt(row), value) ? value : 0;
    }
    }
}

double TEKMemField::FloatAt(int row) const
{
    if (IsNullAt(row))
        return 0.0;
    const auto r = static_cast<std::size_t>(row);
    switch (FDef.FieldType) {
    case ekdfInteger:
        return FInts[r];
    case ekdfString: {
        // Text that ReadDecimal rejects reads as 0.0.
        return ReadDecimal(TextAt(row)).value_or(0.0);
    }
    default:
        return FNumbers[r];
    }
}

void TEKMemField::AppendValueText(int row, std::string &out, bool display) const
{
    // A null value appends nothing, so null and empty text look the same in the result.
    if (IsNullAt(row))
        return;
    const auto r = static_cast<std::size_t>(row);
    switch (FDef.FieldType) {
    case ekdfString:
        out.append(TextAt(row));
        break;
    case ekdfInteger:
        AppendInteger(out, FInts[r]);
        break;
    case ekdfFloat:
        AppendShortest(out, FNumbers[r]);
        break;
    default:
        (display ? FDisplayPattern : PlainDatePattern(FDef.FieldType)).AppendTo(out, FNumbers[r]);
        break;
    }
}

// Returns text without allocating where it can. A string field's view points into the arena and
// stays valid only until the arena next changes. Numbers and dates are written into buffer, so
// their view lasts while buffer is unchanged. ascii is false for string fields, whose text may
// hold any UTF-8, and follows the pattern for dates.
std::string_view TEKMemField::DisplayView(int row, TEKCellText &buffer, bool &ascii) const
{
    ascii = true;
    if (IsNullAt(row))
        return {};
    const auto r = static_cast<std::size_t>(row);
    char *const first = buffer.Chars;
    char *const last = buffer.Chars + sizeof buffer.Chars;
    switch (FDef.FieldType) {
    case ekdfString:
        ascii = false;
        return std::string_view(FArena.data() + FTextStart[r], FTextLength[r]);
    case ekdfInteger: {
        const auto res = std::to_chars(first, last, FInts[r]);
        return std::string_view(first, static_cast<std::size_t>(res.ptr - first));
    }
    case ekdfFloat: {
        // As AppendShortest: the largest doubles need 309 digits in fixed form.
        auto res = std::to_chars(first, last, FNumbers[r], std::chars_format::fixed);
        if (res.ec != std::errc())
            res = std::to_chars(first, last, FNumbers[r]);
        return std::string_view(first, static_cast<std::size_t>(res.ptr - first));
    }
    default: {
        ascii = FDisplayPattern.IsAscii();
        char *out = first;
        // A pattern whose fixed output is longer than the inline characters writes into
        // buffer.Long instead.
        if (FDisplayPattern.Size() > sizeof buffer.Chars) {
            buffer.Long.resize(FDisplayPattern.Size());
            out = buffer.Long.data();
        }
        FDisplayPattern.Write(FNumbers[r], out);
        return std::string_view(out, FDisplayPattern.Size());
    }
    }
}

std::string TEKMemField::AsStringAt(int row) const
{
    std::string text;
    AppendValueText(row, text, false);
    return text;
}

// Recompiles at once and reports every announced row as changed, since each row's display text may
// differ.
void TEKMemField::SetDisplayFormat(std::string format)
{
    FDisplayFormat = std::move(format);
    CompileDisplayFormat();
    FDataSet.NoteAllChanged();
}

void TEKMemField::SetOnGetText(TEKFieldGetTextEvent handler)
{
    FOnGetText = std::move(handler);
    FDataSet.NoteAllChanged();
}

std::string TEKMemField::DisplayText(int row) const
{
    std::string text;
    AppendValueText(row, text, true);
    // The handler receives the formatted value and may replace it in place.
    if (FOnGetText)
        FOnGetText(*this, row, text);
    return text;
}

void TEKMemField::AppendDisplayText(int row, std::string &out) const
{
    // Without a handler the value is appended directly, with no temporary string.
    if (FOnGetText)
        out.append(DisplayText(row));
    else
        AppendValueText(row, out, true);
}

void TEKMemField::AppendNull()
{
    // Runs for each field before the data set increments FRowCount, so FRowCount is the new row's
    // index. At row 64 a fresh zero word is pushed, which already marks the row null. At row 65,
    // bit 1 of word 1 is cleared.
    const auto row = static_cast<std::size_t>(FDataSet.FRowCount);
    if ((row & 63) == 0)
        FHasValue.push_back(0);
    else
        FHasValue[row >> 6] &= ~(std::uint64_t(1) << (row & 63));
    switch (FDef.FieldType) {
    case ekdfString:
        FTextStart.push_back(0);
        FTextLength.push_back(0);
        break;
    case ekdfInteger:
        FInts.push_back(0);
        break;
    default:
        FNumbers.push_back(0.0);
        break;
    }
}

void TEKMemField::Reserve(std::size_t rows)
{
    // One null-bit word per 64 rows, rounded up: 100 rows need 2 words.
    FHasValue.reserve((rows + 63) / 64);
    switch (FDef.FieldType) {
    case ekdfString:
        FTextStart.reserve(rows);
        FTextLength.reserve(rows);
        break;
    case ekdfInteger:
        FInts.reserve(rows);
        break;
    default:
        FNumbers.reserve(rows);
        break;
    }
}

void TEKMemField::PopBack()
{
    // Called before the data set lowers its row count.
    const auto row = static_cast<std::size_t>(FDataSet.FRowCount - 1);
    // Clearing the bit keeps the word correct when it stays, as when row 65 is removed while row
    // 64 remains.
    SetNull(static_cast<int>(row), true);
    // A row that opened its word, such as row 64, takes the word with it.
    if ((row & 63) == 0)
        FHasValue.pop_back();
    switch (FDef.FieldType) {
    case ekdfString:
        // The text bytes are reclaimed only when they are the last in the arena. Otherwise they
        // stay unused until ClearRows.
        if (static_cast<std::size_t>(FTextStart[row]) + FTextLength[row] == FArena.size())
            FArena.resize(FTextStart[row]);
        FTextStart.pop_back();
        FTextLength.pop_back();
        break;
    case ekdfInteger:
        FInts.pop_back();
        break;
    default:
        FNumbers.pop_back();
        break;
    }
}

void TEKMemField::ClearRows()
{
    FHasValue.clear();
    FInts.clear();
    FNumbers.clear();
    FTextStart.clear();
    FTextLength.clear();
    FArena.clear();
    // After clear, shrink_to_fit asks to release the capacity, so MemoryUsed can fall back.
    FHasValue.shrink_to_fit();
    FInts.shrink_to_fit();
    FNumbers.shrink_to_fit();
    FTextStart.shrink_to_fit();
    FTextLength.shrink_to_fit();
    FArena.shrink_to_fit();
}

// No bounds check: the row must already have its word in FHasValue. It returns true so the store
// helpers can end with it.
bool TEKMemField::SetNull(int row, bool isNull)
{
    const auto r = static_cast<std::size_t>(row);
    const std::uint64_t bit = std::uint64_t(1) << (r & 63);
    if (isNull)
        FHasValue[r >> 6] &= ~bit;
    else
        FHasValue[r >> 6] |= bit;
    return true;
}

// Size limits characters, not bytes. With Size 3, a five-byte value made of one two-byte character
// and three ASCII characters is cut after three characters, keeping four bytes. Offsets are
// 32-bit, so a store that would push the arena past that range returns false and leaves the row as
// it was.
bool TEKMemField::StoreText(int row, std::string_view value)
{
    // A text of no more bytes than Size has no more characters either.
    if (FDef.Size > 0 && value.size() > static_cast<std::size_t>(FDef.Size))
        value = value.substr(0, Utf8Prefix(value, FDef.Size));
    const auto r = static_cast<std::size_t>(row);
    // Rewriting the newest text (the usual case while a row is filled)
    // reuses its bytes; other rewrites leave the old bytes unused.
    std::size_t start = FArena.size();
    // A null row always appends, since its stored start and length may be stale.
    if (!IsNullAt(row) && static_cast<std::size_t>(FTextStart[r]) + FTextLength[r] == FArena.size())
        start = FTextStart[r];
    if (start + value.size() > std::numeric_limits<std::uint32_t>::max())
        return false;
    // When reusing, resize drops the old bytes so the new ones are written at the same start. For
    // a fresh append it changes nothing.
    FArena.resize(start);
    FArena.append(value);
    FTextStart[r] = static_cast<std::uint32_t>(start);
    FTextLength[r] = static_cast<std::uint32_t>(value.size());
    return SetNull(row, false);
}

// Only float and date types are accepted; integer and string fields get false. Float fields take
// any value, NaN included, while date types reject non-finite values.
bool TEKMemField::StoreNumber(int row, double value)
{
    switch (FDef.FieldType) {
    case ekdfFloat:
        break;
    case ekdfDate:
    case ekdfTime:
    case ekdfDateTime:
        if (!std::isfinite(value))
            return false;
        // A date keeps only whole days, truncated toward zero.
        if (FDef.FieldType == ekdfDate)
            value = std::trunc(value);
        else if (FDef.FieldType == ekdfTime) {
            // The fraction of a large day count carries noise below the
            // millisecond; a time that rounds to 24:00:00 is midnight.
            const double ms = std::round(std::fabs(value - std::trunc(value)) * 86400000.0);
            // Only the fraction is kept, taken as positive and rounded to whole milliseconds.
            // 45000.75 gives 64800000 ms and stores 0.75. 0.9999999999 rounds to 86400000 ms and
            // stores 0.
            value = ms >= 86400000.0 ? 0.0 : ms / 86400000.0;
        }
        break;
    default:
        return false;
    }
    FNumbers[static_cast<std::size_t>(row)] = value;
    return SetNull(row, false);
}

bool TEKMemField::StoreInteger(int row, int value)
{
    FInts[static_cast<std::size_t>(row)] = value;
    return SetNull(row, false);
}

// Writes nothing when there is no current row, and sends a row-changed notice only after a
// successful store. A failed parse or range check leaves the old value in place.
template <class TStore> bool TEKMemField::StoreInCurrentRow(TStore store)
{
    const int row = CurrentRow();
    if (row < 0)
        return false;
    const bool ok = store(row);
    if (ok)
        FDataSet.NoteRowChanged(row);
    return ok;
}

bool TEKMemField::SetAsString(std::string_view value)
{
    return StoreInCurrentRow([&](int row) {
        switch (FDef.FieldType) {
        case ekdfString:
            return StoreText(row, value);
        case ekdfInteger: {
            int number = 0;
            return TryStrToInt(value, number) && StoreInteger(row, number);
        }
        case ekdfFloat: {
            const std::optional<double> number = ReadDecimal(value);
            return number && StoreNumber(row, *number);
        }
        // Date and time fields cannot be set from text here, so the call returns false.
        default:
            return false;
        }
    });
}

bool TEKMemField::SetAsInteger(int value)
{
    return StoreInCurrentRow([&](int row) {
        switch (FDef.FieldType) {
        case ekdfString: {
            std::string text;
            AppendInteger(text, value);
            return StoreText(row, text);
        }
        case ekdfInteger:
            return StoreInteger(row, value);
        default:
            // Float and date fields go through StoreNumber. A date field therefore truncates, and
            // a time field stores the fraction of a whole number, which is 0.
            return StoreNumber(row, value);
        }
    });
}

bool TEKMemField::SetAsFloat(double value)
{
    return StoreInCurrentRow([&](int row) {
        switch (FDef.FieldType) {
        case ekdfString:
            return StoreText(row, ShortestText(value));
        case ekdfInteger: {
            const double rounded = std::round(value);
            // These comparisons are false for NaN too, so such a value is refused.
            return rounded >= std::numeric_limits<int>::min() &&
                   rounded <= std::numeric_limits<int>::max() &&
                   StoreInteger(row, static_cast<int>(rounded));
        }
        default:
            return StoreNumber(row, value);
        }
    });
}

bool TEKMemField::SetAsDateTime(double value)
{
    return StoreInCurrentRow([&](int row) {
        if (IsDateType(FDef.FieldType))
            return StoreNumber(row, value);
        // Integer and float fields refuse the value. A string field gets the plain dd.mm.yyyy
        // hh:nn:ss text.
        return FDef.FieldType == ekdfString && std::isfinite(value) &&
               StoreText(row, PlainDatePattern(ekdfDateTime).Format(value));
    });
}

bool TEKMemField::Clear()
{
    const int row = CurrentRow();
    if (row < 0)
        return false;
    // Clearing an already null value sends no notice but still returns true.
    if (!IsNullAt(row)) {
        SetNull(row, true);
        FDataSet.NoteRowChanged(row);
    }
    return true;
}

std::size_t TEKMemField::MemoryUsed() const
{
    // Counts capacity, so reserved but unused slots and stale arena bytes are included.
    return FHasValue.capacity() * sizeof(std::uint64_t) + FInts.capacity() * sizeof(std::int32_t) +
           FNumbers.capacity() * sizeof(double) +
           (FTextStart.capacity() + FTextLength.capacity()) * sizeof(std::uint32_t) +
           FArena.capacity();
}

// --- TEKMemDataSet -------------------------------------------------------------

TEKMemDataSet::TEKMemDataSet() = default;

TEKMemDataSet::~TEKMemDataSet()
{
    // Resets the disable count before sending ekdcDestroyed to each listener. The listeners and
    // fields are destroyed only after this body returns.
    FDisableCount = 0;
    Notify(ekdcDestroyed, 0, 0);
}

bool TEKMemDataSet::AddFieldDef(const std::string &name, TEKFieldType fieldType, int size,
                                bool required)
{
    // Definitions are fixed while open, and names must differ exactly, case included.
    if (FActive)
        return false;
    for (const auto &def : FFieldDefs)
        if (def.Name == name)
            return false;
    FFieldDefs.push_back(TEKFieldDef{name, fieldType, size, required});
    return true;
}

void TEKMemDataSet::ClearFieldDefs()
{
    FFieldDefs.clear();
}

bool TEKMemDataSet::CreateField(int defIndex)
{
    if (FActive || defIndex < 0 || defIndex >= static_cast<int>(FFieldDefs.size()))
        return false;
    const TEKFieldDef &def = FFieldDefs[static_cast<std::size_t>(defIndex)];
    // Unknown types are refused, as is a name already used by a field.
    if (def.FieldType == ekdfUnknown || FindField(def.Name))
        return false;
    // The index passed is the field count before the push, so it equals the field's position in
    // FFields.
    FFields.push_back(std::make_unique<TEKMemField>(*this, def, FieldCount()));
    NoteReset();
    return true;
}

void TEKMemDataSet::ClearFields()
{
    Close();
    if (FFields.empty())
        return;
    FFields.clear();
    // The generation bump makes earlier bookmarks invalid.
    ++FGeneration;
    NoteReset();
}

TEKMemField *TEKMemDataSet::FindField(std::string_view name) const
{
    for (const auto &field : FFields)
        if (field->Name() == name)
            return field.get();
    return nullptr;
}

bool TEKMemDataSet::Open()
{
    if (FActive)
        return true;
    if (FFields.empty()) {
        // Any unknown type aborts before a single field is created. If a later CreateField fails,
        // the fields made so far are discarded.
        for (const auto &def : FFieldDefs)
            if (def.FieldType == ekdfUnknown)
                return false;
        for (int i = 0; i < static_cast<int>(FFieldDefs.size()); ++i)
            if (!CreateField(i)) {
                FFields.clear();
                return false;
            }
    }
    // Fields that already exist are kept. The set starts with no rows and no current row, and
    // NoteReset sets the announced count to 0.
    FActive = true;
    FRowCount = 0;
    FPendingRow = false;
    FCurrent = -1;
    FEof = FBof = false;
    NoteReset();
    return true;
}

void TEKMemDataSet::Close()
{
    if (!FActive)
        return;
    for (auto &field : FFields)
        field->ClearRows();
    FActive = false;
    FRowCount = 0;
    FPendingRow = false;
    FCurrent = -1;
    FEof = FBof = false;
    // Bookmarks from the closed session stop matching.
    ++FGeneration;
    NoteReset();
}

bool TEKMemDataSet::Append()
{
    // The cap keeps FRowCount++ from overflowing.
    if (!FActive || FRowCount == std::numeric_limits<int>::max())
        return false;
    // The previous pending row is completed, and announced, before the new one is added.
    CompletePending();
    for (auto &field : FFields)
        field->AppendNull();
    FCurrent = FRowCount++;
    // The new row is current but pending, so listeners learn of it only once it is completed.
    FPendingRow = true;
    FEof = FBof = false;
    return true;
}

void TEKMemDataSet::Reserve(int rows)
{
    if (rows <= 0)
        return;
    // Summed in size_t so the existing count plus rows cannot overflow int.
    const auto total = static_cast<std::size_t>(FRowCount) + static_cast<std::size_t>(rows);
    for (auto &field : FFields)
        field->Reserve(total);
}

void TEKMemDataSet::Post()
{
    CompletePending();
}

// Removes only the pending row; a completed row cannot be taken back. Fields pop while FRowCount
// still counts the row. The current row then becomes the new last row, or -1 when none remain.
void TEKMemDataSet::Cancel()
{
    if (!FPendingRow)
        return;
    for (auto &field : FFields)
        field->PopBack();
    --FRowCount;
    FPendingRow = false;
    FCurrent = FRowCount - 1;
}

void TEKMemDataSet::CompletePending()
{
    if (!FPendingRow)
        return;
    FPendingRow = false;
    // While controls are disabled, the row is left for FlushNotices. Otherwise every row past
    // FAnnouncedRows is announced: with 10 announced and FRowCount 11, listeners get rows appended
    // from 10, count 1.
    if (!ControlsDisabled() && FRowCount > FAnnouncedRows) {
        const int first = FAnnouncedRows;
        FAnnouncedRows = FRowCount;
        Notify(ekdcRowsAppended, first, FRowCount - first);
    }
}

void TEKMemDataSet::DoAfterScroll()
{
    if (AfterScroll)
        AfterScroll(*this);
}

void TEKMemDataSet::ScrollTo(int row)
{
    FCurrent = row;
    FEof = FBof = false;
    DoAfterScroll();
}

void TEKMemDataSet::First()
{
    CompletePending();
    // An empty set leaves no current row but still sets Bof.
    FCurrent = FRowCount > 0 ? 0 : -1;
    FBof = true;
    FEof = false;
    DoAfterScroll();
}

void TEKMemDataSet::Last()
{
    // As with the toolkit's data sets, the last row counts as the end of data.
    CompletePending();
    // With no rows this gives -1.
    FCurrent = FRowCount - 1;
    FEof = true;
    FBof = false;
    DoAfterScroll();
}

void TEKMemDataSet::Next()
{
    MoveBy(1);
}

void TEKMemDataSet::Prior()
{
    MoveBy(-1);
}

int TEKMemDataSet::MoveBy(int distance)
{
    CompletePending();
    // A zero distance or an empty set moves nothing. A nonzero distance on an empty set still sets
    // Eof or Bof.
    if (distance == 0 || FRowCount == 0) {
        if (distance > 0)
            FEof = true;
        else if (distance < 0)
            FBof = true;
        DoAfterScroll();
        return 0;
    }
    // Summed in long long so a distance near the int limits cannot overflow. With 5 rows, current
    // row 3 and distance 10, the target 13 is past the end: the current row becomes 4, Eof is set
    // and 1 is returned.
    const long long target = static_cast<long long>(FCurrent) + distance;
    int moved = 0;
    if (target >= FRowCount) {
        moved = FRowCount - 1 - FCurrent;
        FCurrent = FRowCount - 1;
        FEof = true;
        FBof = false;
    } else if (target < 0) {
        // Clamped at row 0, returning the negative distance actually moved.
        moved = -FCurrent;
        FCurrent = 0;
        FBof = true;
        FEof = false;
    } else {
        moved = distance;
        FCurrent = static_cast<int>(target);
        FEof = FBof = false;
    }
    DoAfterScroll();
    return moved;
}

TEKBookmark TEKMemDataSet::GetBookmark() const
{
    // With no current row, -1 is stored, which BookmarkValid rejects.
    return TEKBookmark{FCurrent, FGeneration};
}

bool TEKMemDataSet::BookmarkValid(const TEKBookmark &bookmark) const
{
    // Fails after Close or ClearFields, and for a row that no longer exists, such as a cancelled
    // append.
    return FActive && bookmark.Generation == FGeneration && bookmark.Row >= 0 &&
           bookmark.Row < FRowCount;
}

bool TEKMemDataSet::GotoBookmark(const TEKBookmark &bookmark)
{
    if (!BookmarkValid(bookmark))
        return false;
    CompletePending();
    ScrollTo(bookmark.Row);
    return true;
}

// Scans from row 0 and skips nulls. On the first match it completes the pending row and moves
// there; otherwise the current row stays where it was.
template <class Match> bool TEKMemDataSet::LocateBy(std::string_view fieldName, Match match)
{
    const TEKMemField *field = FindField(fieldName);
    if (!field || !FActive)
        return false;
    for (int row = 0; row < FRowCount; ++row)
        if (!field->IsNullAt(row) && match(*field, row)) {
            CompletePending();
            ScrollTo(row);
            return true;
        }
    return false;
}

// String fields match the decimal text exactly, so "042" does not match 42. Integer fields compare
// as long long, so a value outside int never matches. Float and date fields compare exact doubles.
bool TEKMemDataSet::Locate(std::string_view fieldName, long long value)
{
    const std::string text = std::to_string(value);
    return LocateBy(fieldName, [&](const TEKMemField &field, int row) {
        switch (field.FieldType()) {
        case ekdfString:
            return field.TextAt(row) == text;
        case ekdfInteger:
            return field.IntegerAt(row) == value;
        default:
            return field.FloatAt(row) == static_cast<double>(value);
        }
    });
}

// Non-string fields compare their plain text. A float stored as 1.5 matches "1.5" but not "1.50",
// and a date must be given as dd.mm.yyyy.
bool TEKMemDataSet::Locate(std::string_view fieldName, std::string_view value)
{
    return LocateBy(fieldName, [&](const TEKMemField &field, int row) {
        if (field.FieldType() == ekdfString)
            return field.TextAt(row) == value;
        return field.AsStringAt(row) == value;
    });
}

void TEKMemDataSet::DisableControls()
{
    ++FDisableCount;
}

void TEKMemDataSet::EnableControls()
{
    // Calls beyond the matching disables are ignored. Reaching zero sends the collected notices.
    if (FDisableCount == 0)
        return;
    if (--FDisableCount == 0)
        FlushNotices();
}

int TEKMemDataSet::AddListener(TEKDataSetListener listener)
{
    // Ids come from a counter that only increases.
    const int id = FNextListenerId++;
    FListeners.push_back(Listener{id, std::move(listener)});
    return id;
}

// A blanked entry is erased only when an outermost Notify finishes, so it stays in the list until
// the next notice.
void TEKMemDataSet::RemoveListener(int id)
{
    // Only blanked here: a listener may remove itself while being called.
    for (auto &listener : FListeners)
        if (listener.Id == id)
            listener.Call = nullptr;
}

void TEKMemDataSet::Notify(TEKDataSetChange change, int firstRow, int count)
{
    const TEKDataSetNotice notice{change, firstRow, count};
    // By index and on a copy of each handler: a listener may add or remove
    // listeners while being called.
    ++FNotifyDepth;
    // Size is read again on each pass, so a listener added during a call is called in this round
    // too.
    for (std::size_t i = 0; i < FListeners.size(); ++i) {
        auto call = FListeners[i].Call;
        if (call)
            call(notice);
    }
    // Erasing only at the outermost level keeps indices stable for notifications still running
    // lower in the stack.
    if (--FNotifyDepth == 0)
        std::erase_if(FListeners, [](const Listener &l) { return !l.Call; });
}

void TEKMemDataSet::NoteReset()
{
    // A reset supersedes collected row changes. The pending row is not counted as announced, so
    // completing it later still sends an append notice.
    FChangedFirst = FChangedLast = -1;
    const int completed = FRowCount - (FPendingRow ? 1 : 0);
    if (ControlsDisabled()) {
        FResetPending = true;
        return;
    }
    FResetPending = false;
    FAnnouncedRows = completed;
    Notify(ekdcReset, 0, 0);
}

void TEKMemDataSet::NoteRowChanged(int row)
{
    // Rows not yet announced will reach listeners as appended rows, and a pending reset covers
    // everything, so neither needs a change notice.
    if (row >= FAnnouncedRows || FResetPending)
        return;
    if (!ControlsDisabled()) {
        Notify(ekdcRowsChanged, row, 1);
        return;
    }
    // While disabled, changes merge into one span. Rows 7 then 3 give 3 to 7, sent later as five
    // changed rows from 3.
    if (FChangedFirst < 0 || row < FChangedFirst)
        FChangedFirst = row;
    if (row > FChangedLast)
        FChangedLast = row;
}

void TEKMemDataSet::NoteAllChanged()
{
    if (FAnnouncedRows == 0 || FResetPending)
        return;
    if (!ControlsDisabled()) {
        Notify(ekdcRowsChanged, 0, FAnnouncedRows);
        return;
    }
    FChangedFirst = 0;
    FChangedLast = std::max(FChangedLast, FAnnouncedRows - 1);
}

void TEKMemDataSet::FlushNotices()
{
    // A pending reset replaces every other notice. Otherwise changes go out before appends, so the
    // changed span refers only to rows listeners already know.
    if (FResetPending) {
        NoteReset();
        return;
    }
    if (FChangedFirst >= 0) {
        const int first = FChangedFirst;
        const int count = FChangedLast - FChangedFirst + 1;
        FChangedFirst = FChangedLast = -1;
        Notify(ekdcRowsChanged, first, count);
    }
    // Rows completed while disabled are announced together; a row still pending waits.
    const int completed = FRowCount - (FPendingRow ? 1 : 0);
    if (completed > FAnnouncedRows) {
        const int first = FAnnouncedRows;
        FAnnouncedRows = completed;
        Notify(ekdcRowsAppended, first, completed - first);
    }
}

std::size_t TEKMemDataSet::MemoryUsed() const
{
    std::size_t bytes = 0;
    for (const auto &field : FFields)
        bytes += field->MemoryUsed();
    return bytes;
}
