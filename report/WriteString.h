// Writing the report: one piece at a time, the file opened and closed for each, in windows-1251.
#pragma once

#include <QByteArray>
#include <QString>

namespace velmorix {

// windows-1251 without a byte-order mark; a character the code page lacks becomes "&#NNNN;".
QByteArray encodeWindows1251(const QString &strText);

// bRewrite > 0 creates the file anew with strText as its whole content; otherwise appends.
// False with a reason in *strError when the file could not be created or written.
bool WriteString(const QString &strFileName, const QString &strText, int bRewrite,
                 QString *strError = nullptr);

// Hands the finished report to the desktop as a document to open (never a command line).
bool openReport(const QString &strFileName);

} // namespace velmorix
