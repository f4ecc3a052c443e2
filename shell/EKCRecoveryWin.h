#pragma once

// The window that offers the kept edits of the journal (EKPJournal) after a
// login: values typed in an earlier run, or in a session that was lost, that
// the server never accepted. The user copies what is needed back into the
// forms and discards entries; what is not discarded is offered again.

#include <QDialog>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TEKPJournalStore;

class TfmClRecovery : public QDialog
{
    Q_OBJECT

public:
    // Lists the kept entries of the store.
    explicit TfmClRecovery(TEKPJournalStore &store, QWidget *parent = nullptr);

    QLabel *lInfo = nullptr;
    // One top item per entry (the form's title and the time of the edit),
    // with a child per field: caption and value.
    QTreeWidget *tvEdits = nullptr;
    QPushButton *butCopy = nullptr;
    QPushButton *butDiscard = nullptr;
    QPushButton *butClose = nullptr;

    // Copies the chosen field's value to the clipboard; for an entry, each
    // field as "caption: value" on a line of its own.
    void butCopyClick();
    // Asks, then removes the chosen entry from the journal (a field's entry
    // when a field is chosen); the window closes when none is left.
    void butDiscardClick();

private:
    void Fill();
    QTreeWidgetItem *EntryItem(QTreeWidgetItem *item) const;

    TEKPJournalStore &FStore;
};

// Shows the window, modal, when the store keeps entries; nothing otherwise.
void OfferKeptEdits(TEKPJournalStore &store, QWidget *parent);
