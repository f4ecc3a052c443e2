#include "EKCLogWin.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace {
QPointer<TfmClLog> gInstance; // cleared by Qt when the window is destroyed

// A line is shown up to this many characters: laying out a line of an answer's
// 64 KiB costs far more than the call it reports. The log file keeps the line
// whole.
constexpr qsizetype kShownChars = 500;
// The lines kept; the oldest go first, so that a day of calls stays small.
constexpr int kKeptLines = 5000;
// Lines wait this long to be shown together: a run of calls (every chunk of a
// long list, say) repaints the window a few times a second, not per line.
constexpr int kShowDelayMs = 200;
} // namespace

TfmClLog::TfmClLog() : QWidget(nullptr), FMemo(new QPlainTextEdit(this)), FShow(new QTimer(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Communications"));
    resize(576, 377);
    FMemo->setReadOnly(true);
    FMemo->setFrameShape(QFrame::NoFrame);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FMemo->setMaximumBlockCount(kKeptLines);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FMemo);
    FShow->setSingleShot(true);
    FShow->setInterval(kShowDelayMs);
    connect(FShow, &QTimer::timeout, this, &TfmClLog::ShowPending);
}

TfmClLog *TfmClLog::Instance()
{
    return gInstance.data();
}

TfmClLog *TfmClLog::Open()
{
    if (!gInstance) {
        gInstance = new TfmClLog();
        gInstance->show();
    }
    return gInstance.data();
}

void TfmClLog::AppendLine(const QString &text)
{
    if (FPending.size() >= kKeptLines)
        FPending.removeFirst();
    if (text.size() <= kShownChars)
        FPending.append(text);
    else
        FPending.append(text.left(kShownChars) +
                        QStringLiteral(" ... (%1 more characters in the log file)")
                            .arg(text.size() - kShownChars));
    if (!FShow->isActive())
        FShow->start();
}

QPlainTextEdit *TfmClLog::Memo()
{
    ShowPending();
    return FMemo;
}

void TfmClLog::ShowPending()
{
    FShow->stop();
    if (FPending.isEmpty())
        return;
    FMemo->appendPlainText(FPending.join(QLatin1Char('\n')));
    FPending.clear();
}
