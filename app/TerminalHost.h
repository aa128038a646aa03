// The terminal as a run's host: the log on standard output (on its way within a tenth of a
// second), the message box on standard error, Ctrl+C as the stop.
#pragma once

#include "search/RunHost.h"

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

namespace velmorix {

// strText in UTF-8 on stream, flushed at once.
void writeText(std::FILE *stream, const QString &strText);

class TerminalHost final : public RunHost {
public:
    TerminalHost();
    ~TerminalHost() override;
    TerminalHost(const TerminalHost &) = delete;
    TerminalHost &operator=(const TerminalHost &) = delete;

    // A terminal cannot be cleared, and a stream has no length limit: every write goes out.
    void Echo(const QString &strOutput, bool bClear) override;
    void Echo2(const QString &strOutput) override;
    void Wait(int msec) override;
    bool bCancel() const override;
    void MessageBox(const QString &strText) override;

private:
    static constexpr qint64 kFlushMs = 100;
    void log(const QString &strText);
    static constexpr qint64 kEventsMs = 10;
    QElapsedTimer m_sinceFlush;  // the log reaches the terminal at least this often while it runs
    QElapsedTimer m_sinceEvents; // since the last event pass
};

} // namespace velmorix
