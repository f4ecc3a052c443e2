// The process entry of the client: one program manager for the whole run.
#include "EKCLog.h"
#include "EKCLogWin.h"
#include "EKCProgManager.h"
#include "EKQtHooks.h"
#include "EKQtTermination.h"
#include "EKSanitizerHeapLog.h"

#include <QApplication>
#include <QIcon>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QIcon icon;
    for (const char *size : {"16x16", "32x32", "48x48", "256x256"})
        icon.addFile(QStringLiteral(":/wek/%1/apps/wek.png").arg(QLatin1String(size)));
    QApplication::setWindowIcon(icon);
    QApplication::setDesktopFileName(QStringLiteral("wek"));
    TEKQtHooks hooks;
    SetGuiHooks(&hooks);
    TEKQtTermination termination;
    StartSanitizerHeapLog(app);
    {
        auto manager = std::make_unique<TEKCProgManager>();
        try {
            manager->Run();
        } catch (...) {
            // Run logs and closes the log itself; nothing may escape the process.
        }
    }
    delete TfmClLog::Instance(); // a top-level window of its own: nobody else owns it
    SetGuiHooks(nullptr);
    return 0;
}
