// The report of one run, piece by piece through WriteString.
#include "report/ReportWriter.h"

#include "report/ReportPieces.h"
#include "report/WriteString.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>

namespace velmorix {

ReportWriter::ReportWriter(RunKind kind, RunParameters params, QString strYearAddress, Log log, Failed failed)
    : m_kind(kind), m_params(std::move(params)), m_yearAddress(std::move(strYearAddress)),
      m_log(std::move(log)), m_failedHook(std::move(failed)),
      m_fileName(
          reportFileName(m_params.strNick, m_params.strYear, m_params.strFromMonth, m_params.strToMonth))
{
}

ReportWriter::~ReportWriter() = default;

QString ReportWriter::previousFileName(const QString &strFileName)
{
    QString strBase = strFileName;
    if (strBase.endsWith(QLatin1String(".htm")))
        strBase.chop(4);
    return strBase + QStringLiteral(".previous.htm");
}

void ReportWriter::begin()
{
    // Two runs with the same fields in one folder would interleave one file.
    m_lock = std::make_unique<QLockFile>(m_fileName + QStringLiteral(".lock"));
    m_lock->setStaleLockTime(0); // a lock whose owner is gone is taken over at once
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        fail(QStringLiteral("report file \"") + m_fileName +
                 QStringLiteral("\" is being written by another search; this search writes no report;\r\n"),
             QStringLiteral("it is being written by another search"));
        return;
    }
    // A new run would truncate the earlier report at its first write; if it were then stopped, the
    // earlier results would be gone.
    const QFileInfo earlier(m_fileName);
    if (earlier.isFile() && !earlier.isSymLink()) {
        const QString strPrevious = previousFileName(m_fileName);
        QFile::remove(strPrevious);
        QFile::rename(m_fileName, strPrevious);
    }
    write(reportHead1(), 1);
    write(reportHead2());
    write(reportHead3());
    write(parameterBlock(m_kind, m_params.strNick, m_params.strYear, m_params.strSearchTo, m_yearAddress,
                         m_params.strFromMonth, m_params.strToMonth));
}

void ReportWriter::matched(const QString &strHref, qint64 found, const QString &strContext)
{
    write(matchLinkLine(m_kind, strHref, m_params.strSearchTo, found));
    write(matchContextLine(strContext));
}

void ReportWriter::matchedPost(const QString &strAddress, const QString &strTitle, const QString &strDate,
                               FoundIn where, qint64 found, const QString &strContext)
{
    write(postMatchLine(m_kind, strAddress, strTitle, strDate, where, m_params.strSearchTo, found));
    write(matchContextLine(strContext));
}

void ReportWriter::finish(qint64 found, qint64 scanned, bool bOpen)
{
    write(summaryBlock(found, scanned));
    const QString strAbsolutePath = absolutePathName(m_fileName);
    write(footerEnglish(strAbsolutePath, folderAddress(strAbsolutePath)));
    write(footerRussian(strAbsolutePath));
    write(footerClosing());
    m_lock.reset();
    if (bOpen && !m_failed)
        openReport(m_fileName);
}

void ReportWriter::write(const QString &strText, int bRewrite)
{
    if (m_failed)
        return;
    QString strError;
    if (WriteString(m_fileName, strText, bRewrite, &strError))
        return;
    fail(QStringLiteral("report file \"") + m_fileName + QStringLiteral("\" cannot be written: ") + strError +
             QStringLiteral("; the search goes on without a report;\r\n"),
         strError);
}

void ReportWriter::fail(const QString &strLogLine, const QString &strReason)
{
    m_failed = true;
    m_log(strLogLine);
    if (m_failedHook)
        m_failedHook(absolutePathName(m_fileName), strReason);
}

} // namespace velmorix
