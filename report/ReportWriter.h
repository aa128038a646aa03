// The sink a run pushes its report into: begin (head and parameter block), one entry per match,
// finish (summary, footer, opening). It owns the file: its name, the earlier report kept aside,
// the lock that makes the file this run's alone, and the one log line when it cannot be written.
#pragma once

#include "core/RunParameters.h"
#include "report/ReportPieces.h"

#include <QString>

#include <functional>
#include <memory>

class QLockFile;

namespace velmorix {

class ReportWriter {
public:
    using Log = std::function<void(const QString &)>;
    // The file's full path and the reason, once, when the report stops being written.
    using Failed = std::function<void(const QString &strFile, const QString &strReason)>;

    ReportWriter(RunKind kind, RunParameters params, QString strYearAddress, Log log, Failed failed = {});
    ~ReportWriter();
    ReportWriter(const ReportWriter &) = delete;
    ReportWriter &operator=(const ReportWriter &) = delete;

    // Head and parameter block. An earlier report of the same name is kept as "….previous.htm".
    void begin();
    // The link line and the context line of the found-th match.
    void matched(const QString &strHref, qint64 found, const QString &strContext);
    // The journal-aware run's entry of the found-th match: the post's link line and the context line.
    void matchedPost(const QString &strAddress, const QString &strTitle, const QString &strDate,
                     FoundIn where, qint64 found, const QString &strContext);
    // Summary and footer; then the report is opened when bOpen and every piece was written.
    void finish(qint64 found, qint64 scanned, bool bOpen);

    // True once a piece could not be written (or the file is another run's): nothing more is written.
    bool failed() const { return m_failed; }
    const QString &fileName() const { return m_fileName; }
    // Where an earlier report of the same name was kept ("….previous.htm").
    static QString previousFileName(const QString &strFileName);

private:
    void write(const QString &strText, int bRewrite = 0);
    void fail(const QString &strLogLine, const QString &strReason);

    RunKind m_kind;
    RunParameters m_params;
    QString m_yearAddress;
    Log m_log;
    Failed m_failedHook;
    QString m_fileName;
    std::unique_ptr<QLockFile> m_lock;
    bool m_failed = false;
};

} // namespace velmorix
