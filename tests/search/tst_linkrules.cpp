// Which links a run walks without loading, and the regular-expression run's bounded matcher.
#include "search/Pattern.h"
#include "search/Scan.h"

#include <QTest>

using namespace velmorix;

class TestLinkRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void classify_data();
    void classify();
    void pattern_data();
    void pattern();
    void badPatternMessage();
    void runawayIsBounded();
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

void TestLinkRules::pattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("case ignored") << QStringLiteral("INTEL") << QStringLiteral("an Intel chip") << true;
    QTest::newRow("Cyrillic case ignored")
        << QString::fromUtf8("процессор") << QString::fromUtf8("Новый ПРОЦЕССОР") << true;
    QTest::newRow("joined lines") << QStringLiteral("foobar") << QStringLiteral("xfoobary") << true;
    QTest::newRow("blank between") << QStringLiteral("foo bar") << QStringLiteral("xfoobary") << false;
    QTest::newRow("empty pattern, empty text") << QString() << QString() << true;
    QTest::newRow("dot star, empty text") << QStringLiteral(".*") << QString() << true;
    QTest::newRow("alternation") << QStringLiteral("(red|blue).*car") << QStringLiteral("a blue old car")
                                 << true;
    QTest::newRow("no match") << QStringLiteral("cat|dog") << QStringLiteral("a bird") << false;
}

void TestLinkRules::pattern()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    Pattern p(pattern);
    QVERIFY(p.isValid());
    QCOMPARE(p.Test(text) == Pattern::Result::Match, matches);
}

void TestLinkRules::badPatternMessage()
{
    Pattern p(QStringLiteral("(a"));
    QVERIFY(!p.isValid());
    QCOMPARE(p.errorString(), QStringLiteral("missing closing parenthesis at offset 2"));
    QCOMPARE(p.Test(QStringLiteral("a")), Pattern::Result::NoMatch);
}

void TestLinkRules::runawayIsBounded()
{
    Pattern p(QStringLiteral("(a+)+$"));
    QVERIFY(p.isValid());
    const QString text = QString(100000, QLatin1Char('a')) + QLatin1Char('b');
    QCOMPARE(p.Test(text), Pattern::Result::Runaway);
}

QTEST_GUILESS_MAIN(TestLinkRules)
#include "tst_linkrules.moc"
