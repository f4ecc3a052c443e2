#pragma once

#include "EKCCallThread.h"

#include <QMainWindow>

#include <memory>

class QLabel;
class QMdiArea;
class QStatusBar;

// The window of an open module: an MDI frame whose children are the module's
// form windows. It runs the calls that may take long in the background and
// keeps handling window events while it waits.
class TEKCModuleForm : public QMainWindow, public IEKBackgroundCaller
{
    Q_OBJECT

public:
    explicit TEKCModuleForm(QWidget *parent = nullptr);
    ~TEKCModuleForm() override;

    // True while at least one background call waits; nested calls started
    // from events handled during a wait are counted, so the inner one ending
    // does not clear it for the outer one.
    bool IsLoadingData() const { return FLoadingDepth > 0; }

    // Creates the status bar (two panels: the call's status, its milliseconds).
    void SetupModuleWindow();

    // Runs the request on a call thread; out values are none unless handed out.
    // The window may be closed or destroyed by an event handled during the
    // wait: a close is refused and a deferred deletion waits until the last
    // wait has returned; a window destroyed outright is no longer touched.
    TEKPCallRes BackgroundCall(bool wantXML, TEKXML &request,
                               std::unique_ptr<TEKStream> &respStream,
                               std::unique_ptr<TEKXML> &respXML);
    TEKPCallRes BackgroundCallXML(TEKXML &request, std::unique_ptr<TEKXML> &response) override;
    TEKPCallRes BackgroundCallStream(TEKXML &request, std::unique_ptr<TEKStream> &response);

    QMdiArea *MdiArea() const { return FMdiArea; }
    // Absent until SetupModuleWindow.
    QStatusBar *StatusBar() const { return FStatusBar; }
    // The text of status panel 0 or 1; empty without a status bar.
    QString StatusPanelText(int index) const;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void SetStatusPanel(int index, const QString &text);
    void PostDeferredDelete();

    int FLoadingDepth = 0;
    // A deferred deletion arrived during a wait; it is posted again after it.
    bool FDeleteWhenIdle = false;
    QMdiArea *FMdiArea = nullptr;
    QStatusBar *FStatusBar = nullptr;
    QLabel *FPanels[2] = {nullptr, nullptr};
};
