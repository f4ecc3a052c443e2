#pragma once

// Care the module window's strips take of their widgets: painting held back
// while they change, and controls taken off at once but deleted later.

#include <QPointer>
#include <QWidget>

// Painting of a widget stops for the life of the guard and resumes as it was,
// also when the work in between fails.
class TEKPaintSuspension
{
public:
    explicit TEKPaintSuspension(QWidget *widget)
        : FWidget(widget), FWasEnabled(widget && widget->updatesEnabled())
    {
        if (FWidget)
            FWidget->setUpdatesEnabled(false);
    }
    ~TEKPaintSuspension()
    {
        if (FWidget)
            FWidget->setUpdatesEnabled(FWasEnabled);
    }
    TEKPaintSuspension(const TEKPaintSuspension &) = delete;
    TEKPaintSuspension &operator=(const TEKPaintSuspension &) = delete;

private:
    QPointer<QWidget> FWidget;
    bool FWasEnabled;
};

// Takes a control off its strip at once and deletes it once its own event
// handling is over: a button may be the one whose click led here.
inline void DiscardControl(QWidget *control)
{
    control->hide();
    control->setParent(nullptr);
    control->deleteLater();
}
