// The journal's addresses, and which links a run walks without loading.
#include "search/LinkRules.h"

#include <QTest>

using namespace velmorix;

class TestLinkRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void classify_data();
    void classify();
    void addresses_data();
    void addresses();
};

void TestLinkRules::classify_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("year");
    QTest::addColumn<int>("calendar");
    QTest::addColumn<int>("skip");
    const QString j = QStringLiteral("http://ivory-lamp.example");
    QTest::newRow("post") << j + QStringLiteral("/1001.html") << QStringLiteral("2005") << 0 << 0;
    QTest::newRow("month page") << j + QStringLiteral("/2005/03/") << QStringLiteral("2005") << 1 << 1;
    QTest::newRow("day page") << j + QStringLiteral("/2005/03/15/") << QStringLiteral("2005") << 1 << 1;
    QTest::newRow("month without slash")
        << j + QStringLiteral("/2005/03/x.html") << QStringLiteral("2005") << 1 << 0;
    QTest::newRow("month 13 is no month")
        << j + QStringLiteral("/2005/13/x") << QStringLiteral("2005") << 0 << 0;
    QTest::newRow("month 00 is no month")
        << j + QStringLiteral("/2005/00/x") << QStringLiteral("2005") << 0 << 0;
    QTest::newRow("other year") << j + QStringLiteral("/2004/12/") << QStringLiteral("2005") << 0 << 1;
    QTest::newRow("other year, no slash")
        << j + QStringLiteral("/2004/12/31/x") << QStringLiteral("2005") << 0 << 0;
    QTest::newRow("year as text, case ignored")
        << j + QStringLiteral("/ABC/05/x") << QStringLiteral("abc") << 1 << 0;
    QTest::newRow("Cyrillic year, case ignored")
        << j + QString::fromUtf8("/ГОД/12/x") << QString::fromUtf8("год") << 1 << 0;
    QTest::newRow(".bml") << QStringLiteral("http://www.example/userinfo.bml?user=x")
                          << QStringLiteral("2005") << 0 << 1;
    QTest::newRow(".BML") << QStringLiteral("http://www.example/GO.BML?dir=prev") << QStringLiteral("2005")
                          << 0 << 1;
    QTest::newRow("/friends") << j + QStringLiteral("/friends") << QStringLiteral("2005") << 0 << 1;
    QTest::newRow("/Friends?skip") << j + QStringLiteral("/Friends?skip=20") << QStringLiteral("2005") << 0
                                   << 1;
    QTest::newRow("trailing slash") << QStringLiteral("http://other.example/") << QStringLiteral("2005") << 0
                                    << 1;
    QTest::newRow("query after slash") << j + QStringLiteral("/?skip=10") << QStringLiteral("2005") << 0 << 0;
    QTest::newRow("fragment") << j + QStringLiteral("/1001.html#comments") << QStringLiteral("2005") << 0
                              << 0;
    QTest::newRow("page top") << j + QStringLiteral("/2005/01/#top") << QStringLiteral("2005") << 1 << 0;
    QTest::newRow("empty") << QString() << QStringLiteral("2005") << 0 << 0;
}

void TestLinkRules::classify()
{
    QFETCH(QString, link);
    QFETCH(QString, year);
    QFETCH(int, calendar);
    QFETCH(int, skip);
    QCOMPARE(IsCalendarLink(link, year), calendar);
    QCOMPARE(SkipLink(link), skip);
}

void TestLinkRules::addresses_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("year");
    QTest::addColumn<QString>("address");
    const QString s = QStringLiteral("http://lj.example");
    QTest::newRow("as typed") << QStringLiteral("ivory_lamp") << QStringLiteral("2005")
                              << s + QStringLiteral("/~ivory_lamp/2005/");
    QTest::newRow("Cyrillic stays") << QString::fromUtf8("ёж") << QStringLiteral("2005")
                                    << s + QString::fromUtf8("/~ёж/2005/");
    // Nothing typed moves the request out of the journal's path.
    QTest::newRow("climbing nick") << QStringLiteral("../../etc") << QStringLiteral("2005")
                                   << s + QStringLiteral("/~..%2F..%2Fetc/2005/");
    QTest::newRow("dot dot year") << QStringLiteral("a") << QStringLiteral("..")
                                  << s + QStringLiteral("/~a/%2E%2E/");
    QTest::newRow("encoded dots stay encoded")
        << QStringLiteral("%2e%2e") << QStringLiteral("2005") << s + QStringLiteral("/~%252e%252e/2005/");
    QTest::newRow("query and fragment")
        << QStringLiteral("a?b#c") << QStringLiteral("2005") << s + QStringLiteral("/~a%3Fb%23c/2005/");
    QTest::newRow("backslash and control")
        << QStringLiteral("a\\b\n") << QStringLiteral("2005") << s + QStringLiteral("/~a%5Cb%0A/2005/");
}

void TestLinkRules::addresses()
{
    QFETCH(QString, nick);
    QFETCH(QString, year);
    QFETCH(QString, address);
    QCOMPARE(yearAddress(QStringLiteral("http://lj.example"), nick, year), address);
    QCOMPARE(monthAddress(address, 3), address + QStringLiteral("03/"));
}

QTEST_GUILESS_MAIN(TestLinkRules)
#include "tst_linkrules.moc"
