/*
 * Gives assistive technology a different interface for non-editable QComboBox widgets, whose name
 * falls back to the selected entry only when no accessible name or buddy label text is found.
 * InstallAccessibleComboNames registers ComboFactory once through QAccessible::installFactory, and
 * Qt consults it when an object's interface is first asked for. A null answer from the factory
 * leaves Qt to choose its own interface.
 */
#include "EKQtAccessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeySequence>

namespace {

class TEKAccessibleCombo : public QAccessibleWidget
{
public:
    explicit TEKAccessibleCombo(QComboBox *combo) : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            // The accessible name, else the buddy label's text.
            const QString name = QAccessibleWidget::text(t);
            // Only an empty name falls back to the selected entry, which the Value text reports in
            // any case.
            return name.isEmpty() ? Combo()->currentText() : name;
        }
        case QAccessible::Value:
            return Combo()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    // The one child is the list that drops down, as in Qt's own interface.
    int childCount() const override { return Combo()->view() ? 1 : 0; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 && Combo()->view()
                   ? QAccessible::queryAccessibleInterface(Combo()->view())
                   : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && Combo()->view() && child->object() == Combo()->view() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override
    {
        // Both popup actions come first, then whatever the base widget offers.
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        // Either action toggles the popup: it is hidden when the list view is showing, and opened
        // otherwise.
        if (action == showMenuAction() || action == pressAction()) {
            if (Combo()->view() && Combo()->view()->isVisible())
                Combo()->hidePopup();
            else
                Combo()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString &action) const override
    {
        if (action == showMenuAction() || action == pressAction())
            return {QKeySequence(Qt::ALT | Qt::Key_Down).toString(QKeySequence::NativeText)};
        return QAccessibleWidget::keyBindingsForAction(action);
    }

private:
    QComboBox *Combo() const { return static_cast<QComboBox *>(widget()); }
};

QAccessibleInterface *ComboFactory(const QString &className, QObject *object)
{
    // Any object other than a QComboBox widget gets null.
    if (className != QLatin1String("QComboBox") || !object || !object->isWidgetType())
        return nullptr;
    auto *combo = qobject_cast<QComboBox *>(object);
    // An editable list is named by Qt as any text field is.
    if (!combo || combo->isEditable())
        return nullptr;
    return new TEKAccessibleCombo(combo);
}

} // namespace

void InstallAccessibleComboNames()
{
    // The static initializer runs the installation once per process, however many callers ask for
    // it.
    static const bool installed = [] {
        QAccessible::installFactory(&ComboFactory);
        return true;
    }();
    (void)installed;
}
