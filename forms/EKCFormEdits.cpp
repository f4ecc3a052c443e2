// Tracking the fields the user changed in a form window.

#include "EKCFormEdits.h"

#include "EKBFormDesc.h"
#include "EKCForm.h"
#include "EKCodecs.h"
#include "EKQtDatePicker.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaMethod>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace {

// The signals by which the editors tell of a change, whatever their class.
constexpr const char *kChangeSignals[] = {
    "textChanged(QString)",
    "textChanged()",
    "toggled(bool)",
    "currentIndexChanged(int)",
    "itemChanged(QListWidgetItem*)",
    "Changed()",
    "dateTimeChanged(QDateTime)",
};

// What a control shows, as the user reads it; secret for a password edit.
QString ShownText(const QWidget &control, bool &secret)
{
    // The secret flag is only ever set, never cleared, so one password edit anywhere in a
    // composite control marks the whole value secret.
    if (const auto *edit = qobject_cast<const QLineEdit *>(&control)) {
        if (edit->echoMode() != QLineEdit::Normal)
            secret = true;
        return edit->text();
    }
    if (const auto *memo = qobject_cast<const QPlainTextEdit *>(&control))
        return memo->toPlainText();
    if (const auto *rich = qobject_cast<const QTextEdit *>(&control))
        return rich->toPlainText();
    // A checkable button reads "yes" or "no"; a plain button contributes no text.
    if (const auto *button = qobject_cast<const QAbstractButton *>(&control))
        return button->isCheckable() ? (button->isChecked() ? "yes" : "no") : QString();
    if (const auto *combo = qobject_cast<const QComboBox *>(&control))
        return combo->currentText();
    // Only checked items count, joined by ", ": items A, B and C with A and C checked give "A, C".
    if (const auto *list = qobject_cast<const QListWidget *>(&control)) {
        QStringList checked;
        for (int i = 0; i < list->count(); ++i)
            if (const QListWidgetItem *item = list->item(i);
                (item->flags() & Qt::ItemIsUserCheckable) && item->checkState() == Qt::Checked)
                checked << item->text();
        return checked.join(", ");
    }
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(&control))
        return spin->text();
    // A picker without a value shows none, whatever its editor holds.
    if (const auto *picker = qobject_cast<const TEKDatePicker *>(&control);
        picker && picker->ShowCheckBox() && !picker->Checked())
        return QString();
    // A composite editor: the texts of its parts (a picker's check box is
    // its state, not its text).
    QStringList parts;
    for (const QObject *child : control.children()) {
        const auto *part = qobject_cast<const QWidget *>(child);
        if (!part || qobject_cast<const QAbstractButton *>(part))
            continue;
        // The recursion shares the same secret flag, and empty part texts are dropped so they add
        // no stray separators.
        const QString text = ShownText(*part, secret);
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(' ');
}

} // namespace

// The timer is single-shot and each change restarts it, so a burst of typing writes the journal
// once, kJournalDelayMs after the last change.
TEKCFormEdits::TEKCFormEdits(TEKCForm &form) : QObject(&form), FForm(form)
{
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    FTimer->setInterval(kJournalDelayMs);
    connect(FTimer, &QTimer::timeout, this, &TEKCFormEdits::WriteJournal);
}

TEKCFormEdits::~TEKCFormEdits()
{
    // Only the live mark is cleared; the entry itself stays in the journal.
    if (!FKey.empty())
        EditJournal().SetLive(FKey, false);
}

std::vector<TEKShownValue> TEKCFormEdits::Shown() const
{
    std::vector<TEKShownValue> values;
    const TEKFormDataGroup *group = FForm.FormDesc ? FForm.FormDesc->DataGroup() : nullptr;
    // Anything but a free form with a data group has no shown values.
    if (!group || FForm.FormDesc->FormType != ekftFreeForm)
        return values;
    for (int i = 0; i < group->Count(); ++i) {
        const TEKFormDataGrItem &field = *group->Items(i);
        const QString name = QString::fromStdString(FieldIdToName(field.FieldId));
        TEKShownValue value;
        value.FieldId = field.FieldId;
        value.Caption = field.Caption;
        QStringList parts;
        // A datetime field is read from its "_d" and "_t" controls, any other field from the
        // control named after it; a field with no control found is skipped, so the list can be
        // shorter than the group.
        for (const QString &controlName : field.DataType == ekdtDateTime
                                              ? QStringList{name + "_d", name + "_t"}
                                              : QStringList{name})
            if (const QWidget *control = FForm.FindControl(controlName))
                parts << ShownText(*control, value.Secret);
        if (parts.isEmpty())
            continue;
        // Parts "" (an unchecked picker) and "10:30" join to " 10:30", which trims to "10:30".
        value.Value = parts.join(' ').trimmed().toStdString();
        values.push_back(std::move(value));
    }
    return values;
}

std::vector<TEKShownValue> TEKCFormEdits::Changed() const
{
    return FState.Changed(Shown());
}

TEKChangedForm TEKCFormEdits::ChangedForm() const
{
    TEKChangedForm form;
    form.Title = FForm.FormDesc ? FForm.FormDesc->Name : FForm.windowTitle().toStdString();
    for (const TEKShownValue &value : Changed())
        form.Captions.push_back(value.Caption);
    return form;
}

void TEKCFormEdits::Loaded()
{
    const std::vector<TEKShownValue> values = Shown();
    FState.SetBaseline(values);
    // The controls are connected only once, and only when there are values; a reload sets a new
    // baseline without connecting twice. All three names are tried for every field, whatever its
    // type.
    if (!FWatching && !values.empty()) {
        FWatching = true;
        // FormDesc and its group exist here, because Shown returns values only for a free form
        // with a data group.
        const TEKFormDataGroup *group = FForm.FormDesc->DataGroup();
        for (int i = 0; i < group->Count(); ++i) {
            const QString name = QString::fromStdString(FieldIdToName(group->Items(i)->FieldId));
            for (const QString &controlName : {name, name + "_d", name + "_t"})
                if (QWidget *control = FForm.FindControl(controlName))
                    Watch(*control);
        }
    }
    // Written at once, so the journal matches the new baseline without waiting for the timer.
    WriteJournal();
}

void TEKCFormEdits::Accepted()
{
    FState.SetBaseline(Shown());
    WriteJournal();
}

void TEKCFormEdits::ServerSet(const std::vector<std::int32_t> &fieldIds)
{
    // Only the listed fields take what is shown now as their baseline; the user's other changes
    // stay changes.
    FState.SetBaselineOf(Shown(), fieldIds);
    WriteJournal();
}

void TEKCFormEdits::Discard()
{
    // Stopping the timer first keeps a pending write from recreating the entry after it is
    // removed.
    FTimer->stop();
    // What the window shows now is what the user chose to let go.
    FState.SetBaseline(Shown());
    // FKey is kept, so a later change writes again under the same key.
    if (!FKey.empty()) {
        EditJournal().Remove(FKey);
        EditJournal().SetLive(FKey, false);
    }
}

void TEKCFormEdits::Watch(QWidget &control)
{
    // The slot is looked up once and shared. Connecting through QMetaMethod lets a signal of any
    // class and signature reach a slot that takes no arguments.
    static const QMetaMethod touched =
        metaObject()->method(metaObject()->indexOfMethod("Touched()"));
    // The control and all of its descendants are watched, so the inner edits of composite editors
    // report changes too.
    QList<QWidget *> widgets = control.findChildren<QWidget *>();
    widgets.prepend(&control);
    for (QWidget *widget : widgets)
        for (const char *signal : kChangeSignals) {
            const int index = widget->metaObject()->indexOfSignal(signal);
            if (index >= 0)
                connect(widget, widget->metaObject()->method(index), this, touched);
        }
}

void TEKCFormEdits::Touched()
{
    // Changes made before any baseline exists, such as a load filling the controls, start no
    // timer.
    if (FState.HasBaseline())
        FTimer->start();
}

void TEKCFormEdits::WriteJournal()
{
    // Stopping the timer means a direct call cancels a write that was still pending.
    FTimer->stop();
    const std::vector<TEKShownValue> changed = Changed();
    TEKPJournalStore &journal = EditJournal();
    // With nothing changed the entry is removed, but the key and its live mark stay.
    if (changed.empty()) {
        if (!FKey.empty())
            journal.Remove(FKey);
        return;
    }
    // A key is created at the first real change and marked live at once.
    if (FKey.empty()) {
        FKey = journal.NewKey();
        journal.SetLive(FKey, true);
    }
    const TEKCForm *module = FForm.GetModuleForm();
    // The module id is 0 when there is no module window or it has no description.
    const std::int32_t moduleId = module && module->FormDesc ? module->FormDesc->FormId : 0;
    journal.Put(MakeJournalEntry(FKey, FormatDateValue("dd.mm.yyyy hh:nn:ss", Now()),
                                 FForm.FormDesc->Name, moduleId, FForm.FormDesc->FormId,
                                 FForm.FormDesc->EntityId, FForm.Instance, changed));
}
