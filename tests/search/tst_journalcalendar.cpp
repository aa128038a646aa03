// The journal's calendar as a whole-journal search reads it: the Year field's "all", the calendar's
// address, the journal base of its pages, its years and each year's months with posts.
#include "search/JournalCalendar.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace velmorix;

namespace {

QList<HtmlLink> linksOf(const QStringList &hrefs)
{
    QList<HtmlLink> links;
    for (const QString &href : hrefs)
        links.append({href});
    return links;
}

QList<int> monthNumbers(const QList<CalendarMonth> &months)
{
    QList<int> numbers;
    for (const CalendarMonth &m : months)
        numbers << m.month;
    return numbers;
}

} // namespace

class TestJournalCalendar : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wholeJournal_data();
    void wholeJournal();
    void address();
    void bases_data();
    void bases();
    void years_data();
    void years();
    void months_data();
    void months();
    void lines_data();
    void lines();
};

void TestJournalCalendar::wholeJournal_data()
{
    QTest::addColumn<QString>("year");
    QTest::addColumn<bool>("all");
    QTest::newRow("all") << u"all"_s << true;
    QTest::newRow("letter case and blanks") << u" ALL "_s << true;
    QTest::newRow("a year") << u"2005"_s << false;
    QTest::newRow("a range") << u"2005-2009"_s << false;
    QTest::newRow("a word that begins so") << u"allyears"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestJournalCalendar::wholeJournal()
{
    QFETCH(QString, year);
    QFETCH(bool, all);
    QCOMPARE(isWholeJournal(year), all);
}

void TestJournalCalendar::address()
{
    QCOMPARE(calendarAddress(u"https://www.livejournal.com"_s, u"nick"_s),
             u"https://www.livejournal.com/~nick/calendar"_s);
    // Typed text stays one path segment, as in the month addresses.
    QCOMPARE(calendarAddress(u"http://127.0.0.1:8080"_s, u"../x?y"_s),
             u"http://127.0.0.1:8080/~..%2Fx%3Fy/calendar"_s);
}

void TestJournalCalendar::bases_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("base"); // null: none
    QTest::newRow("own host's calendar")
        << u"https://nick.livejournal.com/calendar"_s << u"https://nick.livejournal.com/"_s;
    QTest::newRow("calendar with a slash and query")
        << u"https://nick.dreamwidth.org/calendar/?x=1#y"_s << u"https://nick.dreamwidth.org/"_s;
    QTest::newRow("a year page") << u"https://nick.livejournal.com/2005/"_s
                                 << u"https://nick.livejournal.com/"_s;
    QTest::newRow("the calendar's year form") << u"https://www.insanejournal.com/users/nick/calendar/2005"_s
                                              << u"https://www.insanejournal.com/users/nick/"_s;
    QTest::newRow("shared host") << u"https://users.livejournal.com/_nick_/calendar"_s
                                 << u"https://users.livejournal.com/_nick_/"_s;
    QTest::newRow("service's own path")
        << u"http://127.0.0.1:8080/~tester/calendar"_s << u"http://127.0.0.1:8080/~tester/"_s;
    QTest::newRow("a month page is no calendar") << u"https://nick.livejournal.com/2005/01/"_s << QString();
    QTest::newRow("a post") << u"https://nick.livejournal.com/1001.html"_s << QString();
    QTest::newRow("the root") << u"https://nick.livejournal.com/"_s << QString();
    QTest::newRow("not the web") << u"ftp://nick.livejournal.com/calendar"_s << QString();
}

void TestJournalCalendar::bases()
{
    QFETCH(QString, page);
    QFETCH(QString, base);
    const std::optional<QUrl> found = calendarJournalBase(QUrl(page));
    if (base.isNull()) {
        QVERIFY2(!found, qPrintable(found ? found->toString() : QString()));
        return;
    }
    QVERIFY(found);
    QCOMPARE(found->toString(QUrl::FullyEncoded), base);
}

void TestJournalCalendar::years_data()
{
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QList<int>>("years");
    const QString b = u"https://nick.livejournal.com/"_s;
    QTest::newRow("year links, unordered, the shown year only by its days")
        << QStringList{b + u"2008/"_s, b + u"2003/"_s, b + u"2011/03/05/"_s, b + u"2011/03/"_s,
                       b + u"2005/"_s}
        << QList<int>{2003, 2005, 2008, 2011};
    QTest::newRow("each year once") << QStringList{b + u"2005/"_s, b + u"2005/01/02/"_s, b + u"2005"_s}
                                    << QList<int>{2005};
    QTest::newRow("other journals, the service and posts are no years")
        << QStringList{u"https://other.livejournal.com/2004/"_s,
                       u"https://www.livejournal.com/2004/"_s,
                       b + u"2004.html"_s,
                       b + u"1001.html"_s,
                       b + u"calendar"_s,
                       b + u"tag/2004/"_s}
        << QList<int>{};
    QTest::newRow("not a year, month or day")
        << QStringList{b + u"205/"_s,        b + u"2005/13/"_s,       b + u"2005/00/"_s,
                       b + u"2005/01/32/"_s, b + u"2005/01/02/03/"_s, b + u"abcd/"_s}
        << QList<int>{};
    QTest::newRow("query and fragment") << QStringList{b + u"2006/?style=mine#top"_s} << QList<int>{2006};
}

void TestJournalCalendar::years()
{
    QFETCH(QStringList, links);
    QFETCH(QList<int>, years);
    QCOMPARE(calendarYears(linksOf(links), QUrl(u"https://nick.livejournal.com/"_s)), years);
}

void TestJournalCalendar::months_data()
{
    QTest::addColumn<QStringList>("links");
    QTest::addColumn<QList<int>>("months");
    const QString b = u"https://nick.livejournal.com/"_s;
    QTest::newRow("months with posts show their days")
        << QStringList{b + u"2005/11/03/"_s, b + u"2005/01/15/"_s, b + u"2005/01/16/"_s, b + u"2005/01/"_s,
                       b + u"2005/11/"_s}
        << QList<int>{1, 11};
    QTest::newRow("every month's name linked: only the days tell")
        << QStringList{b + u"2005/01/"_s, b + u"2005/02/"_s, b + u"2005/03/"_s, b + u"2005/03/09/"_s}
        << QList<int>{3};
    QTest::newRow("a calendar without day links: its month links")
        << QStringList{b + u"2005/04/"_s, b + u"2005/02/"_s} << QList<int>{2, 4};
    QTest::newRow("other years' months (previous, next) are not this year's")
        << QStringList{b + u"2004/12/"_s, b + u"2004/12/31/"_s, b + u"2006/01/02/"_s, b + u"2005/06/07/"_s}
        << QList<int>{6};
    QTest::newRow("other journals' days")
        << QStringList{u"https://other.livejournal.com/2005/05/05/"_s} << QList<int>{};
    QTest::newRow("a year without posts") << QStringList{b + u"2005/"_s, b + u"calendar"_s} << QList<int>{};
}

void TestJournalCalendar::months()
{
    QFETCH(QStringList, links);
    QFETCH(QList<int>, months);
    const QUrl base(u"https://nick.livejournal.com/"_s);
    const QList<CalendarMonth> found = calendarMonths(linksOf(links), base, 2005);
    QCOMPARE(monthNumbers(found), months);
    for (const CalendarMonth &m : found)
        QCOMPARE(m.strAddress,
                 u"https://nick.livejournal.com/2005/"_s + u"%1/"_s.arg(m.month, 2, 10, QLatin1Char('0')));
    // The month range is applied within the year.
    QList<int> within;
    for (const int m : months) {
        if (m >= 2 && m <= 6)
            within << m;
    }
    QCOMPARE(monthNumbers(monthsWithin(found, 2, 6)), within);
}

void TestJournalCalendar::lines_data()
{
    QTest::addColumn<QList<int>>("months");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("line");
    QTest::newRow("some months") << QList<int>{1, 3, 11} << 1 << 12
                                 << u"    2005: posts in the months 01, 03, 11 (of 01-12);\r\n"_s;
    QTest::newRow("the range applied")
        << QList<int>{1, 3, 11} << 2 << 10 << u"    2005: posts in the months 03 (of 02-10);\r\n"_s;
    QTest::newRow("none in the range")
        << QList<int>{1} << 2 << 12 << u"    2005: no posts in the months 02-12;\r\n"_s;
}

void TestJournalCalendar::lines()
{
    QFETCH(QList<int>, months);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, line);
    QList<CalendarMonth> calendar;
    for (const int m : months)
        calendar.append({m, QString()});
    QCOMPARE(calendarMonthsLine(2005, calendar, first, last), line);
    QCOMPARE(calendarYearsLine({2003, 2005}), u"    the journal's calendar has posts in 2003, 2005;\r\n"_s);
    QCOMPARE(calendarYearsLine({}), u"    the journal's calendar names no year with posts;\r\n"_s);
}

QTEST_GUILESS_MAIN(TestJournalCalendar)
#include "tst_journalcalendar.moc"
