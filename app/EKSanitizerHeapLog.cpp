#include "EKSanitizerHeapLog.h"

#include <QObject>

#if defined(__SANITIZE_ADDRESS__)

#include <QSaveFile>
#include <QTimer>

#include <cstddef>

// The sanitizer runtime's own count (its allocator interface).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();

void StartSanitizerHeapLog(QObject &owner)
{
    const QString path = qEnvironmentVariable("WEK_HEAP_LOG");
    if (path.isEmpty())
        return;
    auto *timer = new QTimer(&owner);
    QObject::connect(timer, &QTimer::timeout, timer, [path] {
        // Whole or not at all: the reader never sees half a number.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray::number(
                static_cast<qulonglong>(__sanitizer_get_current_allocated_bytes())));
            file.commit();
        }
    });
    timer->start(1000);
}

#else

void StartSanitizerHeapLog(QObject &)
{
}

#endif
