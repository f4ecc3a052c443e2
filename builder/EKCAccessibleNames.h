#pragma once

// What a screen reader reads for the controls of a form: the names and
// descriptions that tell the fields apart, decided without any widget.

#include "EKTypes.h"

#include <string>

// The names of the controls of one field of a free form. A field's editor is
// named by its caption, so that a screen reader says what the field is for,
// not what it holds; the parts of a field with more than one control say
// which part they are.
struct TEKCFieldAccessibleNames
{
    // The editor; for a datetime field its date part.
    std::string Editor;
    // The time part of a datetime field; empty for every other type.
    std::string Time;
    // The check box of a date or time picker (checked: the field has a
    // value); empty for every other type.
    std::string CheckBox;
    // The button that chooses the file of a file field; empty for every other
    // type.
    std::string FileButton;
    // "required" for a required field (its label's mark), else empty.
    std::string Description;
};

// The caption is used trimmed of spaces; a field without a caption still has
// its parts told apart ("date", "time", "choose a file").
TEKCFieldAccessibleNames FieldAccessibleNames(const std::string &caption, TEKDataType type,
                                              bool required);

// The name of a browse form's grid: the form's title, or "list" for a form
// without one.
std::string GridAccessibleName(const std::string &formTitle);
