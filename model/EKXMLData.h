#pragma once

#include "EKMemDataSet.h"
#include "EKRoot.h"

#include <string>
#include <string_view>

class TEKXML;
class TEKXMLElement;

// What ReadAnswer loaded while it read.
struct TEKStreamedLoad
{
    // The definition came first and was loaded with the rows that followed;
    // false when the answer had another shape and nothing was loaded.
    bool Loaded = false;
    // Loaded, and the definition and every row were read (as LoadDefinition
    // and LoadRows would have it); false also without an "xmlsetdata".
    bool Ok = false;
    int RowCount = 0;
};

// Fills an in-memory data set from the "xmlsetdef" and "xmlsetdata" elements
// of a data answer. Holds the data set without owning it; made for one answer
// and keeps nothing beyond it.
class TEKXMLData : public TEKRootClass
{
public:
    explicit TEKXMLData(TEKMemDataSet &dataSet);

    // Closes the data set and replaces its definitions and fields by the
    // columns of an "xmlsetdef" element, in order. An element of another name
    // or without children leaves no columns. A column without "name", "size"
    // or "type", a size that is not a decimal integer, a name defined twice or
    // a type outside the table ("invalid data type") fails, leaving no columns
    // either. The caller opens the data set.
    bool LoadDefinition(const TEKXMLElement *element);

    // Appends the rows of an "xmlsetdata" element to the open data set and
    // gives their number; an element of another name or without children
    // appends nothing. A cell without a decimal "fldord", a position beyond
    // the last column, an integer cell that is not a decimal 32-bit integer
    // and a date, time or date-time cell that is not a compact date fail: the
    // rows before the failing one stay (and are counted), the failing row is
    // dropped. A numeric cell that is not a number gives 0. Change
    // notifications are suspended during the load unless they already are.
    bool LoadRows(const TEKXMLElement *element, int &rowCount);

    // Reads a whole data answer into document and, while it is read, its
    // columns and rows into the data set: the rows on a second thread, so
    // that loading them costs little beyond reading the bytes. Only the usual
    // shape is loaded that way, "xmlsetdef" before "xmlsetdata", both
    // children of the root; with another shape nothing is loaded and the
    // caller loads from the document. The first "xmlsetdef" and the first
    // "xmlsetdata" count, as FindElement finds them; the data set ends as
    // LoadDefinition, Open and LoadRows would leave it. The rows loaded so
    // are not kept in document (their "xmlsetdata" is left with an empty
    // child list; a row cut short by a failed read stays in it), so that
    // the memory held stays in proportion to the data set rather than to
    // the answer. Returns the read's result (0, or -1 with what was loaded
    // before the failure kept).
    int ReadAnswer(std::string_view bytes, TEKXML &document, TEKStreamedLoad &result);

    // "string", "integer", "numeric", "date", "datetime", "time"; ekdfUnknown
    // for any other text.
    static TEKFieldType TypeNameToFieldType(std::string_view typeName);

    // The reason of the last failure; empty after a success.
    const std::string &LastError() const { return FLastError; }

private:
    friend class TEKRowFeeder;
    bool Fail(const char *source, std::string text);
    // Appends one row element; false after a failure, which drops the row.
    // fldordName carries the shared name of "fldord" from row to row.
    bool LoadRow(const TEKXMLElement &row, int rowNumber, const std::string *&fldordName);

    TEKMemDataSet &FDataSet;
    std::string FLastError;
};
