#pragma once

// The unsaved edits of one free form window: what its controls show against
// what was last loaded or accepted by the server, kept in the journal of
// unsent edits (EKPJournal) within a moment of every change. The rules are in
// EKCEditLogic; this unit reads the controls and watches them.

#include "EKCEditLogic.h"

#include <QObject>

#include <cstdint>
#include <string>
#include <vector>

class QTimer;
class QWidget;
class TEKCForm;

class TEKCFormEdits : public QObject
{
    Q_OBJECT

public:
    explicit TEKCFormEdits(TEKCForm &form);
    // A form that goes with its entry still in the journal leaves it there,
    // as kept edits to be offered.
    ~TEKCFormEdits() override;

    // How long after a change the journal is written, in milliseconds.
    static constexpr int kJournalDelayMs = 300;

    // The values were loaded: they are the baseline from now on, and the
    // controls are watched. Only free forms have edits.
    void Loaded();
    // The server accepted an action of the form: what it was sent is the
    // baseline, and the journal entry goes.
    void Accepted();
    // The server set the values of these fields: they are not the user's.
    void ServerSet(const std::vector<std::int32_t> &fieldIds);
    // The user discarded the changes: the journal entry goes.
    void Discard();

    // What every field's control shows, in the data group's order.
    std::vector<TEKShownValue> Shown() const;
    // The fields the user changed, read from the controls now.
    std::vector<TEKShownValue> Changed() const;
    bool HasChanges() const { return !Changed().empty(); }
    // The form and its changed fields, for a question.
    TEKChangedForm ChangedForm() const;
    // Writes (or removes) the journal entry now instead of after the delay.
    void WriteJournal();
    // The key of the form's journal entry; empty until it had one.
    const std::string &JournalKey() const { return FKey; }

private slots:
    // A watched control changed: the journal is written after the delay.
    void Touched();

private:
    void Watch(QWidget &control);

    TEKCForm &FForm;
    TEKCEditState FState;
    QTimer *FTimer = nullptr;
    std::string FKey;
    bool FWatching = false;
};
