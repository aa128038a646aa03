// The exact text of every piece of the results report, and the names and paths it shows.
#pragma once

#include "core/RunParameters.h"

#include <QString>

namespace velmorix {

// "results.tmp.<nick>.<year>.<from>-<to>.htm", with characters that cannot stand in a file name
// of the current folder ('/', '\\', NUL and other control characters) replaced by '_'.
QString reportFileName(const QString &strNick, const QString &strYear, const QString &strFromMonth,
                       const QString &strToMonth);

QString reportHead1();
QString reportHead2();
QString reportHead3();
QString parameterBlock(RunKind kind, const QString &strNick, const QString &strYear,
                       const QString &strSearchTo, const QString &strYearAddress, const QString &strFromMonth,
                       const QString &strToMonth);
QString matchLinkLine(RunKind kind, const QString &strHref, const QString &strSearchTo, qint64 found);
QString matchContextLine(const QString &strContext);

// Where the journal-aware run found a post's match: in its entry (title and text), in its comments,
// in both, or in the whole text of a page whose entry could not be found.
enum class FoundIn { Entry, Comments, EntryAndComments, Page };
// "in the entry", "in the comments", "in the entry and in the comments", "in the page".
QString foundInText(FoundIn where);
// The journal-aware run's link line: the post's title (its address when it has none) as the link,
// its date when the page gives one, where the match is, the search text and the count:
//   <a href="ADDRESS">TITLE</a> (DATE), in the comments: TEXT(N)<br>
QString postMatchLine(RunKind kind, const QString &strAddress, const QString &strTitle,
                      const QString &strDate, FoundIn where, const QString &strSearchTo, qint64 found);
// True for javascript:, vbscript: and data: addresses, which the report shows as text, not as links.
bool runsCode(const QString &strHref);
QString summaryBlock(qint64 found, qint64 scanned);
QString footerEnglish(const QString &strAbsolutePath, const QString &strFolderAddress);
QString footerRussian(const QString &strAbsolutePath);
QString footerClosing();

// The report's full path, resolved against the current directory, with the platform's separators.
QString absolutePathName(const QString &strFileName);
// The absolute path less its last component, ending with a separator, with '/' for every separator of
// the platform (every '\\' on Windows; on Linux a backslash is a character of a name and stays).
QString folderAddress(const QString &strAbsolutePath);

} // namespace velmorix
