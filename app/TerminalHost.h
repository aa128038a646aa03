// The terminal as a run's host: the log on standard output as it comes, the message box on
// standard error, Ctrl+C as the stop.
#pragma once

#include "search/RunHost.h"

#include <QString>

#include <cstdio>

namespace velmorix {

// strText in UTF-8 on stream, flushed at once.
void writeText(std::FILE *stream, const QString &strText);

class TerminalHost final : public RunHost {
public:
    // A terminal cannot be cleared, and a stream has no length limit: every write goes out.
    void Echo(const QString &strOutput, bool bClear) override;
    void Echo2(const QString &strOutput) override;
    void Wait(int msec) override;
    bool bCancel() const override;
    void MessageBox(const QString &strText) override;
};

} // namespace velmorix
