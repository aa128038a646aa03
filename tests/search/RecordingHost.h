// A run host for the suites: keeps the log as written, answers message boxes, and can ask the
// run to stop once a condition holds.
#pragma once

#include "search/RunHost.h"
#include "tests/fixture/TestSupport.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

#include <functional>

namespace velmorix::test {

class RecordingHost : public RunHost {
public:
    // sleepDivisor shortens the host's sleeps (the run still asks for 100 ms), so suites stay quick.
    explicit RecordingHost(int sleepDivisor = 10) : m_sleepDivisor(sleepDivisor) {}

    void Echo(const QString &strOutput, bool bClear) override
    {
        if (bClear)
            log = strOutput;
        else
            Echo2(strOutput);
    }
    void Echo2(const QString &strOutput) override { log += strOutput; }
    void Wait(int msec) override
    {
        waits << msec;
        QCoreApplication::processEvents();
        QThread::msleep(static_cast<unsigned long>(msec / m_sleepDivisor));
        if (stopWhen && stopWhen(*this))
            cancel = true;
    }
    bool bCancel() const override { return cancel; }
    void MessageBox(const QString &strText) override { messages << strText; }

    // The log without the progress dots of the busy waits, whose number depends on timing.
    QString logWithoutDots() const { return withoutProgressDots(log); }

    QString log;
    QList<int> waits;
    QStringList messages;
    bool cancel = false;
    std::function<bool(const RecordingHost &)> stopWhen;

private:
    int m_sleepDivisor;
};

} // namespace velmorix::test
