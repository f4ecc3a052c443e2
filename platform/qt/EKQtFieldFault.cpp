#include "EKQtFieldFault.h"

#include <QEvent>
#include <QLineEdit>
#include <QPalette>

namespace {

const char kFaultProperty[] = "fault";

// Watches one edit; owned by it.
class TEKLeaveCheck : public QObject
{
public:
    TEKLeaveCheck(QLineEdit &edit, TEKTextFault faultOf)
        : QObject(&edit), FEdit(edit), FFaultOf(std::move(faultOf))
    {
        edit.installEventFilter(this);
        QObject::connect(&edit, &QLineEdit::textChanged, this, [this] {
            if (HasFieldFault(FEdit) && Fault().empty())
                SetFieldFault(FEdit, {});
        });
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // An edit destroyed while it has the focus loses it from the toolkit's
        // destructor, when it is no line edit any more: its text is not read
        // then (the fault function may reach the edit's own class).
        if (watched == &FEdit && event->type() == QEvent::FocusOut &&
            qobject_cast<QLineEdit *>(watched))
            SetFieldFault(FEdit, Fault());
        return QObject::eventFilter(watched, event);
    }

private:
    std::string Fault() const { return FFaultOf(FEdit.text().toStdString()); }

    QLineEdit &FEdit;
    TEKTextFault FFaultOf;
};

} // namespace

void SetFieldFault(QWidget &control, const std::string &reason)
{
    if (reason.empty()) {
        if (!HasFieldFault(control))
            return;
        control.setProperty(kFaultProperty, false);
        control.setPalette(QPalette());
        control.setToolTip(QString());
        return;
    }
    control.setProperty(kFaultProperty, true);
    QPalette tinted = control.palette();
    tinted.setColor(QPalette::Base, QColor(255, 215, 215));
    control.setPalette(tinted);
    // The reason quotes what the user typed: shown as plain text.
    control.setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>")
                           .arg(QString::fromStdString(reason).toHtmlEscaped()));
}

bool HasFieldFault(const QWidget &control)
{
    return control.property(kFaultProperty).toBool();
}

void CheckTextOnLeave(QLineEdit &edit, TEKTextFault faultOf)
{
    new TEKLeaveCheck(edit, std::move(faultOf));
}
