// The terminal host.
#include "app/TerminalHost.h"

#include "app/HostWait.h"
#include "app/StopSignals.h"

namespace velmorix {

void writeText(std::FILE *stream, const QString &strText)
{
    const QByteArray bytes = strText.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

void TerminalHost::Echo(const QString &strOutput, bool)
{
    writeText(stdout, strOutput);
}

void TerminalHost::Echo2(const QString &strOutput)
{
    writeText(stdout, strOutput);
}

void TerminalHost::Wait(int msec)
{
    hostWait(msec);
}

bool TerminalHost::bCancel() const
{
    return stopRequested();
}

void TerminalHost::MessageBox(const QString &strText)
{
    writeText(stderr, strText.endsWith(QLatin1Char('\n')) ? strText : strText + QStringLiteral("\r\n"));
}

} // namespace velmorix
