// A run's report file, written piece by piece.
#include "search/RunReport.h"

#include "report/WriteString.h"

namespace velmorix {

RunReport::RunReport(RunHost &host, QString strFileName) : m_host(host), m_fileName(std::move(strFileName)) {}

void RunReport::write(const QString &strText, int bRewrite)
{
    if (m_failed)
        return;
    QString strError;
    if (WriteString(m_fileName, strText, bRewrite, &strError))
        return;
    m_failed = true;
    m_host.Echo2(QStringLiteral("report file \"") + m_fileName + QStringLiteral("\" cannot be written: ") +
                 strError + QStringLiteral("; the search goes on without a report;\r\n"));
}

} // namespace velmorix
