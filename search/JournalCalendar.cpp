// The calendar's pages read as the journal writes them: years, months and days as path segments
// under the journal's address.
#include "search/JournalCalendar.h"

#include "core/WebAddress.h"
#include "search/LinkRules.h"

#include <QSet>

#include <algorithm>

namespace velmorix {

namespace {

// A digits-only segment of exactly width characters, or -1.
int number(QStringView s, qsizetype width)
{
    // The width bounds the value as well: the callers ask for 2 or 4 characters, so n stays at
    // 9999 or less and cannot overflow.
    if (s.size() != width)
        return -1;
    int n = 0;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return -1;
        // "2005" builds up as 2, 20, 200, 2005. Since zero is a valid result here, callers test
        // for at least 1 to refuse "0000" or "00" along with -1.
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// What an archive link of the journal names: a year, a month of it, a day of that.
struct ArchivePlace {
    int year = 0;
    int month = 0; // 0: the year itself
    int day = 0;   // 0: the month itself
};

// With a base path of "/~nick/", a link to "/~nick/2005/03/14/" leaves "2005/03/14" and gives
// 2005, 3, 14. A post such as "/~nick/12345.html" fails the four-digit year test, so it never
// counts as an archive link.
std::optional<ArchivePlace> archivePlace(const QString &strLink, const QUrl &base)
{
    const QUrl link(strLink, QUrl::StrictMode);
    // The schemes are not compared, so an http link can match an https base. A port that is not
    // written reads as -1 on both sides.
    if (!isWebAddress(link) || link.host() != base.host() || link.port(-1) != base.port(-1))
        return std::nullopt;
    const QString basePath = base.path(QUrl::FullyEncoded);
    QString path = link.path(QUrl::FullyEncoded);
    // calendarJournalBase ends the base path with a slash, so this prefix stops at a whole
    // segment: "/~ann/" does not match "/~anna/2005/".
    if (!path.startsWith(basePath))
        return std::nullopt;
    path.remove(0, basePath.size());
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // A link to the base itself leaves an empty path, which splits into one empty segment and is
    // refused as a year below.
    const QStringList segments = path.split(QLatin1Char('/'));
    if (segments.isEmpty() || segments.size() > 3)
        return std::nullopt;
    ArchivePlace place;
    place.year = number(segments.at(0), 4);
    if (place.year < 1)
        return std::nullopt;
    if (segments.size() >= 2) {
        place.month = number(segments.at(1), 2);
        if (place.month < 1 || place.month > 12)
            return std::nullopt;
    }
    if (segments.size() == 3) {
        place.day = number(segments.at(2), 2);
        // The day is not checked against the month's length; calendarMonths only asks whether
        // there is a day at all.
        if (place.day < 1 || place.day > 31)
            return std::nullopt;
    }
    return place;
}

QString monthList(const QList<CalendarMonth> &months)
{
    QStringList names;
    for (const CalendarMonth &m : months)
        names << twoDigits(m.month);
    return names.join(QStringLiteral(", "));
}

} // namespace

bool isWholeJournal(const QString &strYear)
{
    return strYear.trimmed().compare(QLatin1String("all"), Qt::CaseInsensitive) == 0;
}

QString calendarAddress(const QString &strService, const QString &strNick)
{
    // The year address with "calendar" for the year: the nick stays one path segment.
    QString strAddress = yearAddress(strService, strNick, QStringLiteral("calendar"));
    // Drops the year address's closing slash, which the calendar's address goes without.
    strAddress.chop(1);
    return strAddress;
}

std::optional<QUrl> calendarJournalBase(const QUrl &calendarPageUrl)
{
    if (!isWebAddress(calendarPageUrl))
        return std::nullopt;
    QString path = calendarPageUrl.path(QUrl::FullyEncoded);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype lastSlash = path.lastIndexOf(QLatin1Char('/'));
    if (lastSlash < 0)
        return std::nullopt;
    QStringView last = QStringView(path).sliced(lastSlash + 1);
    qsizetype cut = -1;
    if (last == QLatin1String("calendar") || number(last, 4) > 0) {
        // Cutting after the slash keeps it in the base, so years can be appended directly and
        // archivePlace can compare by prefix.
        cut = lastSlash + 1;
        // "…/calendar/2005": the calendar's own year form.
        if (number(last, 4) > 0 && lastSlash > 0) {
            // For "/~nick/calendar/2005", lastSlash is 15 and before is 6; the segment between
            // them is "calendar", so cut moves from 16 to 7 and the base path is "/~nick/". The
            // check that lastSlash is above 0 keeps the search start from going negative, which
            // would mean counting from the end.
            const qsizetype before = path.lastIndexOf(QLatin1Char('/'), lastSlash - 1);
            if (before >= 0 &&
                QStringView(path).sliced(before + 1, lastSlash - before - 1) == QLatin1String("calendar"))
                cut = before + 1;
        }
    }
    if (cut < 0)
        return std::nullopt;
    QUrl base = calendarPageUrl.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    base.setPath(path.left(cut), QUrl::StrictMode);
    return base;
}

QList<int> calendarYears(const QList<HtmlLink> &links, const QUrl &base)
{
    QSet<int> years;
    for (const HtmlLink &link : links) {
        // A link of any depth counts for its year, so a page showing one year's days names that
        // year even without a link to it. The set drops repeats.
        if (const std::optional<ArchivePlace> place = archivePlace(link.href, base))
            years.insert(place->year);
    }
    QList<int> sorted(years.begin(), years.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

QList<CalendarMonth> calendarMonths(const QList<HtmlLink> &links, const QUrl &base, int year)
{
    // Two sets are kept because the choice between them needs the whole page read: with month
    // links 1 to 12 and day links in 3 and 11, only 3 and 11 are returned.
    QSet<int> withDays;
    QSet<int> linked;
    for (const HtmlLink &link : links) {
        const std::optional<ArchivePlace> place = archivePlace(link.href, base);
        if (!place || place->year != year || place->month == 0)
            continue;
        (place->day > 0 ? withDays : linked).insert(place->month);
    }
    // A calendar that links every month's name says nothing by it; its day links do.
    const QSet<int> &chosen = withDays.isEmpty() ? linked : withDays;
    // A QSet has no fixed order, and the walk loads months in the order returned here.
    QList<int> sorted(chosen.begin(), chosen.end());
    std::sort(sorted.begin(), sorted.end());
    QList<CalendarMonth> months;
    // The padding keeps the year at the four digits that number and journalBase require: 987
    // becomes "0987".
    const QString strYearAddress = base.toString(QUrl::FullyEncoded) +
                                   QString::number(year).rightJustified(4, QLatin1Char('0')) +
                                   QLatin1Char('/');
    for (const int m : sorted)
        months.append({m, monthAddress(strYearAddress, m)});
    return months;
}

QList<CalendarMonth> monthsWithin(const QList<CalendarMonth> &months, int first, int last)
{
    QList<CalendarMonth> within;
    for (const CalendarMonth &m : months) {
        // Both ends are included; when first is greater than last, nothing is kept.
        if (m.month >= first && m.month <= last)
            within.append(m);
    }
    return within;
}

QString calendarYearsLine(const QList<int> &years)
{
    // JournalScan also passes an empty list when the calendar page could not be read, so this line
    // appears then too.
    if (years.isEmpty())
        return QStringLiteral("    the journal's calendar names no year with posts;\r\n");
    QStringList names;
    for (const int y : years)
        names << QString::number(y);
    return QStringLiteral("    the journal's calendar has posts in ") + names.join(QStringLiteral(", ")) +
           QStringLiteral(";\r\n");
}

QString calendarMonthsLine(int year, const QList<CalendarMonth> &months, int first, int last)
{
    const QString strYear = QStringLiteral("    ") + QString::number(year) + QStringLiteral(": ");
    // The caller passes the year's unfiltered months and makes this same call to choose what to
    // load, so the log and the loads agree. Months 3 and 11 with a range of 1 to 6 log "03 (of
    // 01-06)".
    const QList<CalendarMonth> within = monthsWithin(months, first, last);
    const QString strRange = twoDigits(first) + QLatin1Char('-') + twoDigits(last);
    if (within.isEmpty())
        return strYear + QStringLiteral("no posts in the months ") + strRange + QStringLiteral(";\r\n");
    return strYear + QStringLiteral("posts in the months ") + monthList(within) + QStringLiteral(" (of ") +
           strRange + QStringLiteral(");\r\n");
}

} // namespace velmorix
