// A run's report file: the pieces go through WriteString in order; the first write that fails is
// logged once and the run goes on without a report (no further writes, nothing opened).
#pragma once

#include "search/RunHost.h"

#include <QString>

namespace velmorix {

class RunReport {
public:
    RunReport(RunHost &host, QString strFileName);

    void write(const QString &strText, int bRewrite = 0);
    bool failed() const { return m_failed; }
    const QString &fileName() const { return m_fileName; }

private:
    RunHost &m_host;
    QString m_fileName;
    bool m_failed = false;
};

} // namespace velmorix
