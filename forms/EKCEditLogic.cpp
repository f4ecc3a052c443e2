// The rules about a form's unsaved edits: what counts as changed and the
// questions asked before edits are lost.

#include "EKCEditLogic.h"

#include <algorithm>

namespace {

// Names shown in one question at most; the rest are counted.
constexpr std::size_t kMaxNamedForms = 8;
// Changed captions named per form at most; the rest are counted, so nine captions name six and end
// with " and 3 more".
constexpr std::size_t kMaxNamedFields = 6;
// Bytes kept of one title or caption before "..." is added.
constexpr std::size_t kMaxNameLength = 80;

// A server's name on one line and of a bounded length.
std::string OneLine(const std::string &text)
{
    std::string out;
    for (char c : text) {
        // The check comes before appending. A text of exactly 80 bytes therefore comes back whole,
        // and only a longer one is cut and gets "...".
        if (out.size() >= kMaxNameLength) {
            // Not in the middle of a letter.
            while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
                out.pop_back();
            // After the continuation bytes (10xxxxxx) are gone, the lead byte of that letter goes
            // too, so the cut never leaves half a UTF-8 letter. The last multi-byte letter is
            // dropped even when it was complete; an ASCII last byte stays.
            if (!out.empty() && (static_cast<unsigned char>(out.back()) & 0x80))
                out.pop_back();
            return out + "...";
        }
        // Line breaks and tabs become spaces so that a server's name cannot split the lines of the
        // question.
        out += (c == '\n' || c == '\r' || c == '\t') ? ' ' : c;
    }
    return out;
}

// The first entry with that field id, or null; with duplicate ids the later entries are never
// seen.
const TEKShownValue *FindField(const std::vector<TEKShownValue> &values, std::int32_t id)
{
    const auto found = std::find_if(values.begin(), values.end(),
                                    [id](const TEKShownValue &v) { return v.FieldId == id; });
    return found == values.end() ? nullptr : &*found;
}

} // namespace

void TEKCEditState::SetBaseline(const std::vector<TEKShownValue> &values)
{
    // Replaces the whole baseline: a field missing from values later counts as unknown to it, and
    // so as changed once it shows text.
    FBaseline = values;
    FHasBaseline = true;
}

void TEKCEditState::SetBaselineOf(const std::vector<TEKShownValue> &values,
                                  const std::vector<std::int32_t> &fieldIds)
{
    // An id that values lacks keeps its old baseline; an id the baseline lacks is appended.
    for (std::int32_t id : fieldIds) {
        const TEKShownValue *now = FindField(values, id);
        if (!now)
            continue;
        auto old = std::find_if(FBaseline.begin(), FBaseline.end(),
                                [id](const TEKShownValue &v) { return v.FieldId == id; });
        if (old != FBaseline.end())
            *old = *now;
        else
            FBaseline.push_back(*now);
    }
}

std::vector<TEKShownValue> TEKCEditState::Changed(const std::vector<TEKShownValue> &current) const
{
    std::vector<TEKShownValue> changed;
    // Without any baseline every shown value would count as new, so nothing is reported at all.
    if (!FHasBaseline)
        return changed;
    for (const TEKShownValue &value : current) {
        const TEKShownValue *old = FindField(FBaseline, value.FieldId);
        // A known field counts when its text differs. An unknown field counts only when it shows
        // non-empty text, so a new empty control is no edit.
        if (old ? old->Value != value.Value : !value.Value.empty())
            changed.push_back(value);
    }
    return changed;
}

std::string DiscardQuestion(const std::vector<TEKChangedForm> &forms)
{
    const auto fieldList = [](const TEKChangedForm &form) {
        std::string list;
        for (std::size_t i = 0; i < form.Captions.size() && i < kMaxNamedFields; ++i)
            list += (i ? ", " : "") + OneLine(form.Captions[i]);
        if (form.Captions.size() > kMaxNamedFields)
            list += " and " + std::to_string(form.Captions.size() - kMaxNamedFields) + " more";
        return list;
    };
    // One form gets a single sentence. Any other count, zero included, gets the list, which for
    // zero forms is the heading and the closing question alone.
    if (forms.size() == 1)
        return "The form \"" + OneLine(forms[0].Title) +
               "\" has changes that were not saved: " + fieldList(forms[0]) +
               ".\nDiscard the changes?";
    std::string text = "These forms have changes that were not saved:";
    // At most eight forms are named: eleven forms name eight and end with "and 3 more forms".
    for (std::size_t i = 0; i < forms.size() && i < kMaxNamedForms; ++i)
        text += "\n\"" + OneLine(forms[i].Title) + "\": " + fieldList(forms[i]);
    if (forms.size() > kMaxNamedForms)
        text += "\nand " + std::to_string(forms.size() - kMaxNamedForms) + " more forms";
    return text + "\nDiscard the changes of all of them?";
}

TEKJournalEntry MakeJournalEntry(const std::string &key, const std::string &time,
                                 const std::string &title, std::int32_t moduleId,
                                 std::int32_t formId, std::int32_t entityId, std::int32_t instance,
                                 const std::vector<TEKShownValue> &changed)
{
    TEKJournalEntry entry;
    entry.Key = key;
    entry.Time = time;
    entry.Title = title;
    entry.ModuleId = moduleId;
    entry.FormId = formId;
    entry.EntityId = entityId;
    entry.Instance = instance;
    // Secret values are dropped only here, after Changed compared them: a changed password still
    // makes the form unsaved but never reaches the journal.
    for (const TEKShownValue &value : changed)
        if (!value.Secret)
            entry.Fields.push_back({value.FieldId, value.Caption, value.Value});
    return entry;
}
