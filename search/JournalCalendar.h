// What a journal's own calendar says: which years have posts (its years page) and which months of a
// year (that year's page), so a whole-journal search loads no month page without a post.
#pragma once

#include "page/HtmlDocument.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace velmorix {

// The Year field's word for every year the calendar names ("all", letter case and blanks ignored).
bool isWholeJournal(const QString &strYear);

// "<service>/~<nick>/calendar": the years page, reached like the month pages.
QString calendarAddress(const QString &strService, const QString &strNick);

// The journal's address, from a calendar page's final address: that address less "calendar" (and
// anything after it) or less its "YYYY/"; nothing for any other page.
std::optional<QUrl> calendarJournalBase(const QUrl &calendarPageUrl);

// The years with posts, oldest first, that a calendar page of the journal at base names: the years it
// links ("<base>YYYY/") and the year whose months or days it links (the one it shows).
QList<int> calendarYears(const QList<HtmlLink> &links, const QUrl &base);

struct CalendarMonth {
    int month = 0;
    QString strAddress; // "<base>YYYY/MM/"
    bool operator==(const CalendarMonth &) const = default;
};

// The months of year with posts, oldest first, on that year's page: a month whose days the page
// links; on a page that links no day at all, a month it links. Months of other years are not taken.
QList<CalendarMonth> calendarMonths(const QList<HtmlLink> &links, const QUrl &base, int year);

// Only the months from first to last.
QList<CalendarMonth> monthsWithin(const QList<CalendarMonth> &months, int first, int last);

// The log's lines of what the calendar gave, indented as the run's other notes.
QString calendarYearsLine(const QList<int> &years);
QString calendarMonthsLine(int year, const QList<CalendarMonth> &months, int first, int last);

} // namespace velmorix
