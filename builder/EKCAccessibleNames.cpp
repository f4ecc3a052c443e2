// What a screen reader reads for the controls of a form.

#include "EKCAccessibleNames.h"

#include "EKCodecs.h"

namespace {

// The caption followed by a part's word, or the word alone without a caption.
std::string WithPart(const std::string &caption, const char *part, const char *separator)
{
    return caption.empty() ? std::string(part) : caption + separator + part;
}

} // namespace

TEKCFieldAccessibleNames FieldAccessibleNames(const std::string &caption, TEKDataType type,
                                              bool required)
{
    const std::string name(TrimText(caption));
    TEKCFieldAccessibleNames names;
    names.Editor = name;
    switch (type) {
    case ekdtDate:
        names.CheckBox = WithPart(name, "has a date", ", ");
        break;
    case ekdtDateTime:
        names.Editor = WithPart(name, "date", " ");
        names.Time = WithPart(name, "time", " ");
        names.CheckBox = WithPart(name, "has a date", ", ");
        break;
    case ekdtTime:
        names.CheckBox = WithPart(name, "has a time", ", ");
        break;
    case ekdtFile:
        names.FileButton = WithPart(name, "choose a file", ", ");
        break;
    default:
        break;
    }
    if (required)
        names.Description = "required";
    return names;
}

std::string GridAccessibleName(const std::string &formTitle)
{
    const std::string title(TrimText(formTitle));
    return title.empty() ? std::string("list") : title;
}
