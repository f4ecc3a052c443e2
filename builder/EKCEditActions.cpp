// The module window's standard edit actions (cut, copy, paste, delete, select
// all, undo): run on the focused editor, and enabled as it allows.
#include "EKCEditActions.h"

#include "EKCModuleLogic.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMetaObject>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// Asking the clipboard may wait for another program that owns it; the
// follower therefore asks only when the clipboard has changed.
bool ClipboardHasText()
{
    // No clipboard data, data without a text format, and an empty text all count as no text.
    const QMimeData *clipboard = QGuiApplication::clipboard()->mimeData();
    return clipboard && clipboard->hasText() && !clipboard->text().isEmpty();
}

// Reads the focused widget into the state that EditActionsEnabled judges. For a widget that is not
// a line edit, text edit or plain text edit, the state stays default-constructed apart from
// ClipboardHasText.
TEKFocusedEditorState FocusedEditorState(bool clipboardHasText)
{
    TEKFocusedEditorState state;
    state.ClipboardHasText = clipboardHasText;
    QWidget *focused = QApplication::focusWidget();
    if (auto *line = qobject_cast<QLineEdit *>(focused)) {
        state.IsEditor = true;
        state.ReadOnly = line->isReadOnly();
        // Every echo mode other than Normal counts as concealed, including PasswordEchoOnEdit.
        state.Concealed = line->echoMode() != QLineEdit::Normal;
        state.HasText = !line->text().isEmpty();
        state.HasSelection = line->hasSelectedText();
        state.CanUndo = line->isUndoAvailable();
        return state;
    }
    // A generic lambda serves both QTextEdit and QPlainTextEdit, which share these member names.
    // Neither has an echo mode, so Concealed keeps its default.
    auto readText = [&state](auto *edit) {
        state.IsEditor = true;
        state.ReadOnly = edit->isReadOnly();
        state.HasText = !edit->document()->isEmpty();
        state.HasSelection = edit->textCursor().hasSelection();
        state.CanUndo = edit->document()->isUndoAvailable();
    };
    if (auto *text = qobject_cast<QTextEdit *>(focused))
        readText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(focused))
        readText(plain);
    return state;
}

// Any action of the set may be null; a null one is skipped.
void SetEnabled(QAction *action, bool enabled)
{
    if (action)
        action->setEnabled(enabled);
}

void ApplyEditorState(const TEKCEditActionSet &actions, const TEKFocusedEditorState &state)
{
    const TEKEditActionsEnabled enabled = EditActionsEnabled(state);
    SetEnabled(actions.Cut, enabled.Cut);
    SetEnabled(actions.Copy, enabled.Copy);
    SetEnabled(actions.Paste, enabled.Paste);
    SetEnabled(actions.Delete, enabled.Delete);
    SetEnabled(actions.SelectAll, enabled.SelectAll);
    SetEnabled(actions.Undo, enabled.Undo);
}

// Lives as a child of the window; the connections to an editor end when the
// focus leaves it or either side goes away.
class TEditorFollower : public QObject
{
public:
    // The clipboard is read once here and afterwards only on dataChanged. Follow runs last so that
    // the actions match the editor focused at creation.
    TEditorFollower(QObject *owner, const TEKCEditActionSet &actions)
        : QObject(owner), FActions(actions), FClipboardHasText(ClipboardHasText())
    {
        // Both connections have the follower as context, so they end when the owner destroys it.
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget *, QWidget *now) { Follow(now); });
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
            FClipboardHasText = ClipboardHasText();
            Update();
        });
        Follow(QApplication::focusWidget());
    }

private:
    void Update() { ApplyEditorState(FActions, FocusedEditorState(FClipboardHasText)); }

    // Disconnecting the previous editor from this follower drops every update it had wired.
    // FEditor is a QPointer, so an editor already deleted reads null and is skipped.
    void Follow(QWidget *now)
    {
        if (FEditor)
            FEditor->disconnect(this);
        FEditor = now;
        const auto update = [this] { Update(); };
        if (auto *line = qobject_cast<QLineEdit *>(now)) {
            // QLineEdit has no undoAvailable signal; its undo state is read again on each text
            // change instead.
            connect(line, &QLineEdit::textChanged, this, update);
            connect(line, &QLineEdit::selectionChanged, this, update);
        } else if (auto *text = qobject_cast<QTextEdit *>(now)) {
            connect(text, &QTextEdit::textChanged, this, update);
            connect(text, &QTextEdit::selectionChanged, this, update);
            connect(text, &QTextEdit::undoAvailable, this, update);
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(now)) {
            connect(plain, &QPlainTextEdit::textChanged, this, update);
            connect(plain, &QPlainTextEdit::selectionChanged, this, update);
            connect(plain, &QPlainTextEdit::undoAvailable, this, update);
        }
        // Runs for any new focus, an editor or not, so leaving an editor also updates the actions.
        Update();
    }

    TEKCEditActionSet FActions;
    bool FClipboardHasText = false;
    QPointer<QWidget> FEditor;
};

} // namespace

// shortCut must not be null; an empty one adds no tab text. The text after the tab is only shown
// beside the caption. The lambda keeps the operation pointer, so it must outlive the action, as a
// string literal does.
QAction *MakeStandardAction(QObject *owner, const std::string &caption, const char *shortCut,
                            const char *operation)
{
    QString text = QString::fromStdString(caption);
    if (shortCut[0])
        text += QLatin1Char('\t') + QString::fromUtf8(shortCut);
    auto *action = new QAction(text, owner);
    if (operation)
        QObject::connect(action, &QAction::triggered, action,
                         [operation] { RunOnFocusedEditor(operation); });
    return action;
}

void RunOnFocusedEditor(const char *operation)
{
    QWidget *focused = QApplication::focusWidget();
    if (!focused)
        return;
    const QByteArray op(operation);
    if (auto *line = qobject_cast<QLineEdit *>(focused)) {
        // QLineEdit::del is not a slot, so it cannot be invoked by name and is called directly.
        if (op == "del")
            line->del();
        else
            QMetaObject::invokeMethod(line, operation);
        return;
    }
    // Text edits have no del; removing the cursor's selection deletes the same text. Other
    // operations are invoked by slot name, and a name the widget lacks does nothing.
    auto runOnText = [&op, operation](auto *edit) {
        if (op == "del")
            edit->textCursor().removeSelectedText();
        else
            QMetaObject::invokeMethod(edit, operation);
    };
    if (auto *text = qobject_cast<QTextEdit *>(focused))
        runOnText(text);
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(focused))
        runOnText(plain);
}

void FollowFocusedEditor(QObject *owner, const TEKCEditActionSet &actions)
{
    // Parented to owner, so the follower is deleted with it; the pointer needs no keeping.
    new TEditorFollower(owner, actions);
}

void UpdateEditActions(const TEKCEditActionSet &actions)
{
    // Reads the clipboard afresh instead of relying on a follower's remembered value.
    ApplyEditorState(actions, FocusedEditorState(ClipboardHasText()));
}
