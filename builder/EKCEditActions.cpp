#include "EKCEditActions.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTextEdit>

QAction *MakeStandardAction(QObject *owner, const char *caption, const char *shortCut,
                            const char *operation)
{
    QString text = QString::fromUtf8(caption);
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
        if (op == "del")
            line->del();
        else
            QMetaObject::invokeMethod(line, operation);
        return;
    }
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
