// The terminal host.
#include "app/TerminalHost.h"

#include "app/HostWait.h"
#include "app/StopSignals.h"

namespace velmorix {

namespace {

void put(std::FILE *stream, const QString &strText)
{
    const QByteArray bytes = strText.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

} // namespace

void writeText(std::FILE *stream, const QString &strText)
{
    // What the log held so far comes first.
    if (stream != stdout)
        std::fflush(stdout);
    put(stream, strText);
    std::fflush(stream);
}

TerminalHost::TerminalHost()
{
    m_sinceFlush.start();
}

TerminalHost::~TerminalHost()
{
    std::fflush(stdout);
}

void TerminalHost::log(const QString &strText)
{
    put(stdout, strText);
    // A line a person reads within a tenth of a second, not a write a line: a re-search logs
    // a hundred thousand of them in a second.
    if (m_sinceFlush.hasExpired(kFlushMs)) {
        std::fflush(stdout);
        m_sinceFlush.start();
    }
}

void TerminalHost::Echo(const QString &strOutput, bool)
{
    log(strOutput);
}

void TerminalHost::Echo2(const QString &strOutput)
{
    log(strOutput);
}

void TerminalHost::Wait(int msec)
{
    // A wait of no time between two links asks for no event pass of its own: the stop is a flag,
    // and a re-search passes a thousand links in a tenth of a second.
    if (msec <= 0 && m_sinceEvents.isValid() && !m_sinceEvents.hasExpired(kEventsMs))
        return;
    if (msec > 0) {
        std::fflush(stdout);
        m_sinceFlush.start();
    }
    hostWait(msec);
    m_sinceEvents.start();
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
