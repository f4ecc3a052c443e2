#pragma once

#include <QStringList>
#include <QWidget>

class QPlainTextEdit;
class QTimer;

// The "Communications" window: a top-level window of its own (not owned by
// the main window) with one read-only text area. At most one exists; closing
// it destroys it, and the next line opens a fresh, empty one.
class TfmClLog : public QWidget
{
    Q_OBJECT
public:
    // The open window, or nullptr. UI thread only.
    static TfmClLog *Instance();
    // The open window, created and shown (not modal) when there is none.
    static TfmClLog *Open();

    // Adds the line, cut after its first 500 characters (the log file has it
    // whole). Lines are shown together a moment later, so that a run of calls
    // does not repaint the window for each; the window keeps the last 5,000.
    void AppendLine(const QString &text);
    // The text area, with every line added so far shown.
    QPlainTextEdit *Memo();

private:
    TfmClLog();
    void ShowPending();

    QPlainTextEdit *FMemo;
    QTimer *FShow;
    QStringList FPending;
};
