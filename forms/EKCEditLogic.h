#pragma once

// Unsaved edits of a form window, decided without any widget: which fields the
// user changed since the values were last loaded or last accepted by the
// server, the question asked before such a window (or the main window with
// such windows) closes, and the journal entry that keeps the changed values.

#include "EKPJournal.h"

#include <cstdint>
#include <string>
#include <vector>

// What one field's control shows, as the user reads it.
struct TEKShownValue
{
    std::int32_t FieldId = 0;
    std::string Caption;
    std::string Value;
    // A password is compared but never kept.
    bool Secret = false;
};

// The values of one form window as they were last loaded or accepted, and
// the fields that differ from them now.
class TEKCEditState
{
public:
    // Takes the values as the baseline: nothing is changed afterwards.
    void SetBaseline(const std::vector<TEKShownValue> &values);
    // Takes the values of the listed fields alone as their baseline (values
    // that the server set); the other fields keep theirs.
    void SetBaselineOf(const std::vector<TEKShownValue> &values,
                       const std::vector<std::int32_t> &fieldIds);
    bool HasBaseline() const { return FHasBaseline; }
    // The fields of current whose value differs from the baseline, in the
    // order of current. A field the baseline does not know counts when it
    // shows something. Before the first baseline nothing is changed.
    std::vector<TEKShownValue> Changed(const std::vector<TEKShownValue> &current) const;

private:
    bool FHasBaseline = false;
    std::vector<TEKShownValue> FBaseline;
};

// A form with unsaved edits, as a question names it.
struct TEKChangedForm
{
    std::string Title;
    std::vector<std::string> Captions;
};

// The question before closing one form with unsaved edits, or before closing
// the main window over several: it names each form and its changed fields.
// "yes" discards; the caller makes "no" (keep) the default. Captions and
// titles are the server's: line breaks in them become spaces, and long lists
// are shortened.
std::string DiscardQuestion(const std::vector<TEKChangedForm> &forms);

// The journal entry for a form's changed fields; passwords are left out.
TEKJournalEntry MakeJournalEntry(const std::string &key, const std::string &time,
                                 const std::string &title, std::int32_t moduleId,
                                 std::int32_t formId, std::int32_t entityId, std::int32_t instance,
                                 const std::vector<TEKShownValue> &changed);
