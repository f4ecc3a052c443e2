#pragma once

// The module window's tab strip: the panel above the form windows that holds
// a tab bar and, while "modulewinmax" is on, a button that closes the active
// window. It shows the tabs by index; which window a tab stands for is the
// module window's list (EKCModuleLogic.h).

#include <QObject>

#include <string>

class QBoxLayout;
class QTabBar;
class QToolButton;
class QWidget;

class TEKCWindowTabs : public QObject
{
    Q_OBJECT

public:
    // The panel goes first into the layout, made with the first tab and
    // taken along by the last.
    TEKCWindowTabs(QBoxLayout &layout, QObject *parent);

    // Appends a tab and selects it.
    void Add(const std::string &caption);
    // Removes the tab at the index, if there is one; the panel goes when no
    // tab is left.
    void Remove(int index);
    // Selects the tab at the index, if there is one.
    void Select(int index);
    // The selected tab and the number of tabs; -1 and 0 without the panel.
    int Current() const;
    int Count() const;

    // None while there is no tab.
    QWidget *Panel() const { return FPanel; }
    QTabBar *Strip() const { return FStrip; }
    // Only with "modulewinmax".
    QToolButton *CloseButton() const { return FCloseButton; }

signals:
    // The user picked the tab at the index; the tabs' own changes pick none.
    void Picked(int index);
    void CloseClicked();

private:
    void Create();
    void Destroy();

    QBoxLayout &FLayout;
    QWidget *FPanel = nullptr;
    QTabBar *FStrip = nullptr;
    QToolButton *FCloseButton = nullptr;
};
