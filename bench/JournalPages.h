// Generated journal pages for the benchmarks: a post with its comment thread of about a given size,
// and a whole journal of month pages and posts written in the fixture server's folder layout.
#pragma once

#include <QByteArray>
#include <QString>

namespace velmorix::bench {

// A post page of a 2005 journal style (head with style and script, header, the post, comments)
// with about `bytes` bytes in UTF-8. The same seed gives the same page. `marker`, when not empty,
// is written `markerCount` times into the post's text. With entryMarkup the title and the text carry
// the class names of the common journal styles, so the post's entry can be found.
QString journalPage(qsizetype bytes, unsigned seed = 2005, const QString &marker = QString(),
                    int markerCount = 0, bool entryMarkup = false);

struct JournalShape {
    QString user = QStringLiteral("bench_user");
    int year = 2005;
    int months = 12;
    int linksPerMonth = 40; // the header's 8, then day links and posts
    QString marker = QStringLiteral("Pentium");
    bool entryMarkup = false; // the posts' title and text named as journal styles name them
};

struct JournalCounts {
    int links = 0;    // links on all month pages
    int loaded = 0;   // links a crawl loads
    int posts = 0;    // distinct post pages
    int matching = 0; // loads whose text holds the marker
    qint64 bytes = 0; // bytes of all distinct pages
};

// Writes users/<user>/<year>/MM/index.html, the posts users/<user>/<id>.html and the calendar and
// profile pages under dir, with {{JOURNAL}} and {{SERVICE}} placeholders in the links.
JournalCounts writeJournal(const QString &dir, const JournalShape &shape);

} // namespace velmorix::bench
