// The window that offers the edits earlier runs kept and never sent.

#include "EKCRecoveryWin.h"

#include "EKCLog.h"
#include "EKPJournal.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Where an item's entry key and field value are kept.
constexpr int kKeyRole = Qt::UserRole;
// The entry's key is kept on its top-level item and the full value on each field item, both in
// column 0, where the copy and the discard actions read them.
constexpr int kValueRole = Qt::UserRole + 1;

// A value on one line of the list; the copy keeps its line breaks.
QString OneLine(const std::string &text)
{
    // "\r\n" is replaced before the lone characters, so a Windows line break becomes one U+21B5
    // mark rather than two: "a\r\nb" gives "a", the mark and "b".
    QString line = QString::fromStdString(text);
    line.replace("\r\n", QString(QChar(0x21B5)));
    line.replace('\n', QChar(0x21B5));
    line.replace('\r', QChar(0x21B5));
    return line;
}

} // namespace

TfmClRecovery::TfmClRecovery(TEKPJournalStore &store, QWidget *parent)
    : QDialog(parent), FStore(store)
{
    setWindowTitle("Unsent edits");
    setObjectName("TfmClRecovery");
    auto *layout = new QVBoxLayout(this);
    lInfo = new QLabel(
        "These values were typed but never saved by the server (the program or the session "
        "ended first). Copy what you need into the forms, then discard the entry. Entries that "
        "are not discarded are offered again at the next login.",
        this);
    lInfo->setWordWrap(true);
    // Plain text, so that the message is never read as markup.
    lInfo->setTextFormat(Qt::PlainText);
    layout->addWidget(lInfo);
    tvEdits = new QTreeWidget(this);
    tvEdits->setColumnCount(2);
    tvEdits->setHeaderLabels({"Form and field", "Value"});
    tvEdits->setSelectionMode(QAbstractItemView::SingleSelection);
    tvEdits->header()->setStretchLastSection(true);
    layout->addWidget(tvEdits, 1);
    auto *buttons = new QHBoxLayout;
    butCopy = new QPushButton("&Copy value", this);
    butDiscard = new QPushButton("&Discard entry...", this);
    butClose = new QPushButton("Close", this);
    // Close is the default button, so Enter closes the window instead of copying or discarding.
    butClose->setDefault(true);
    buttons->addWidget(butCopy);
    buttons->addWidget(butDiscard);
    buttons->addStretch(1);
    buttons->addWidget(butClose);
    layout->addLayout(buttons);
    connect(butCopy, &QPushButton::clicked, this, &TfmClRecovery::butCopyClick);
    connect(butDiscard, &QPushButton::clicked, this, &TfmClRecovery::butDiscardClick);
    connect(butClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(tvEdits, &QTreeWidget::itemDoubleClicked, this, [this] { butCopyClick(); });
    resize(560, 340);
    // Filled last, because Fill enables or disables the copy and discard buttons created above.
    Fill();
}

void TfmClRecovery::Fill()
{
    // Each fill rebuilds the whole list from the store, so an entry removed there disappears here.
    tvEdits->clear();
    for (const TEKJournalEntry &entry : FStore.KeptEntries()) {
        auto *top = new QTreeWidgetItem(tvEdits);
        top->setText(0, QString::fromStdString(entry.Title));
        top->setText(1, "typed " + QString::fromStdString(entry.Time));
        top->setData(0, kKeyRole, QString::fromStdString(entry.Key));
        for (const TEKJournalField &field : entry.Fields) {
            auto *item = new QTreeWidgetItem(top);
            item->setText(0, QString::fromStdString(field.Caption));
            item->setText(1, OneLine(field.Value));
            // The list shows the one-line form, while the tooltip and the stored value keep the
            // real line breaks.
            item->setToolTip(1, QString::fromStdString(field.Value));
            item->setData(0, kValueRole, QString::fromStdString(field.Value));
        }
        top->setExpanded(true);
    }
    tvEdits->resizeColumnToContents(0);
    if (QTreeWidgetItem *first = tvEdits->topLevelItem(0))
        tvEdits->setCurrentItem(first->childCount() ? first->child(0) : first);
    const bool any = tvEdits->topLevelItemCount() > 0;
    butCopy->setEnabled(any);
    butDiscard->setEnabled(any);
}

QTreeWidgetItem *TfmClRecovery::EntryItem(QTreeWidgetItem *item) const
{
    // Climbs from a field item up to its entry; a top-level item comes back unchanged and a null
    // item stays null.
    while (item && item->parent())
        item = item->parent();
    return item;
}

void TfmClRecovery::butCopyClick()
{
    QTreeWidgetItem *item = tvEdits->currentItem();
    if (!item)
        return;
    QString text;
    if (item->parent()) {
        text = item->data(0, kValueRole).toString();
    } else {
        for (int i = 0; i < item->childCount(); ++i)
            text += item->child(i)->text(0) + ": " +
                    item->child(i)->data(0, kValueRole).toString() + "\n";
    }
    QApplication::clipboard()->setText(text);
}

void TfmClRecovery::butDiscardClick()
{
    QTreeWidgetItem *entry = EntryItem(tvEdits->currentItem());
    if (!entry)
        return;
    if (!Confirm("Discard the kept edits of \"" + entry->text(0).toStdString() + "\" (" +
                     entry->text(1).toStdString() + ")? They cannot be brought back.",
                 false))
        return;
    // Removed by key from the store, not from the list; the list is then rebuilt from what the
    // store still holds.
    FStore.Remove(entry->data(0, kKeyRole).toString().toStdString());
    Fill();
    // Once the last entry has been discarded there is nothing left to offer, so the window closes
    // itself.
    if (tvEdits->topLevelItemCount() == 0)
        accept();
}

void OfferKeptEdits(TEKPJournalStore &store, QWidget *parent)
{
    // With no kept entries no window is shown and nothing is logged.
    if (store.KeptEntries().empty())
        return;
    WriteLog(5, "OfferKeptEdits",
             "kept edits offered: " + std::to_string(store.KeptEntries().size()));
    // On the heap: a parent window closed while the offer is up takes the
    // offer along, which it cannot do to one living on this stack.
    const QPointer<TfmClRecovery> window = new TfmClRecovery(store, parent);
    window->exec();
    // Deletes the window if its parent has not already taken it along; otherwise the pointer is
    // null and nothing is deleted.
    delete window.data();
}
