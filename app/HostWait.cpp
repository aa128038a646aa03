// The event pass and the sleep behind Wait.
#include "app/HostWait.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace velmorix {

int waitMilliseconds(int msec)
{
    const int held = std::clamp(msec, -32768, 32767);
    return std::max(held, 0);
}

void hostWait(int msec)
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    const int ms = waitMilliseconds(msec);
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

} // namespace velmorix
