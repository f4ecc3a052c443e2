// The application-wide key filter of a module window.

#include "EKCModuleKeyFilter.h"

#include "EKQtKeys.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

TEKCModuleKeyFilter::TEKCModuleKeyFilter(QWidget &window, THandler handler)
    : FWindow(window), FHandler(std::move(handler))
{
    QCoreApplication::instance()->installEventFilter(this);
}

TEKCModuleKeyFilter::~TEKCModuleKeyFilter()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool TEKCModuleKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || (widget != &FWindow && !FWindow.isAncestorOf(widget)))
        return false;
    // A key event the receiver ignored travels on to its parents. Events
    // live on the stack, so a new one may come at the address of the last:
    // the time stamp, key and type tell them apart.
    auto *keyEvent = static_cast<QKeyEvent *>(event);
    if (event == FLastKeyEvent && FLastKeyReceiver && type == FLastKeyType &&
        keyEvent->key() == FLastKey && keyEvent->timestamp() == FLastKeyTime) {
        auto *last = qobject_cast<QWidget *>(FLastKeyReceiver.data());
        if (last && last != widget && widget->isAncestorOf(last))
            return false;
    }
    FLastKeyEvent = event;
    FLastKeyReceiver = watched;
    FLastKeyType = type;
    FLastKey = keyEvent->key();
    FLastKeyTime = keyEvent->timestamp();
    FHandler(*widget, type == QEvent::KeyPress ? VirtualKeyOfQtKey(keyEvent->key()) : 0,
             ShiftStateOfModifiers(keyEvent->modifiers()));
    return false;
}
