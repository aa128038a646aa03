// A long journal of today's site scheme written straight into the page cache, for the offline
// re-search timers: month pages and posts as an online run would have cached them, without the
// months of loading a 20-year journal at the service's pace.
#pragma once

#include <QString>

namespace velmorix::bench {

struct ResearchShape {
    QString service = QStringLiteral("http://127.0.0.1:9"); // never asked: the runs are offline
    QString user = QStringLiteral("long_years");
    int firstYear = 2001;
    int posts = 1000;
    int postsPerMonth = 84;                     // 20,000 posts fill 20 years
    QString marker = QStringLiteral("Пентиум"); // in every 50th post's text
};

struct ResearchCounts {
    int months = 0;
    int posts = 0;
    int matching = 0; // posts whose text holds the marker
    qint64 bytes = 0; // page bytes cached
    QString lastYear; // the Year field's range is firstYear-lastYear
};

// A post page: 5 to 30 KB of Cyrillic text; every tenth post has 50 to 90 comments.
QByteArray researchPost(const ResearchShape &shape, int id, bool withMarker);

// Writes the journal into the page cache of the current XDG_CACHE_HOME.
ResearchCounts writeResearchJournal(const ResearchShape &shape);
// The months after the last post's, to the end of its year, as month pages without posts: a run
// over whole years finds every month.
void fillLastYear(const ResearchShape &shape, int months);

} // namespace velmorix::bench
