#pragma once

// The module window's application-wide key filter: each key press and
// release inside the window, its form windows' included, reaches the window
// once, before the control it is meant for sees it.

#include "EKShortCut.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>

class QWidget;

class TEKCModuleKeyFilter : public QObject
{
public:
    // The key's receiver, its virtual key (0 for a release) and the
    // modifiers held.
    using THandler = std::function<void(QWidget &receiver, std::uint16_t key, TEKShiftState shift)>;

    // Filters the application's events from now on, until destroyed.
    TEKCModuleKeyFilter(QWidget &window, THandler handler);
    ~TEKCModuleKeyFilter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &FWindow;
    THandler FHandler;
    // The key event last seen, so that its propagation to the parents is not
    // taken for a second press.
    const QEvent *FLastKeyEvent = nullptr;
    QPointer<QObject> FLastKeyReceiver;
    QEvent::Type FLastKeyType = QEvent::None;
    int FLastKey = 0;
    quint64 FLastKeyTime = 0;
};
