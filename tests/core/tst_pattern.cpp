// The one regular-expression engine: what it finds, and that no pattern holds a page for long.
#include "core/Pattern.h"

#include <QTest>

using namespace velmorix;
using namespace Qt::Literals::StringLiterals;

class TestPattern : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matches_data();
    void matches();
    void badPatternMessage();
    void givesUpWithItsReason_data();
    void givesUpWithItsReason();
    void stopIsSeenWhileMatching();
    void forEachMatchOnALongPost();
    void aGlanceAgrees_data();
    void aGlanceAgrees();
    void aGlanceLeavesBacktrackingToTheFullTest();
};

void TestPattern::matches_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");
    QTest::newRow("case ignored") << u"INTEL"_s << u"an Intel chip"_s << true;
    QTest::newRow("Cyrillic case ignored") << u"процессор"_s << u"Новый ПРОЦЕССОР"_s << true;
    // Word classes know Cyrillic letters: "кот" is a word of its own, not the start of "котёнок".
    QTest::newRow("Cyrillic word boundary") << u"\\bкот\\b"_s << u"Мой кот спит"_s << true;
    QTest::newRow("Cyrillic word boundary, inside a word") << u"\\bкот\\b"_s << u"Мой котёнок"_s << false;
    QTest::newRow("Cyrillic \\w") << u"^\\w+$"_s << u"ёжик"_s << true;
    QTest::newRow("joined lines") << u"foobar"_s << u"xfoobary"_s << true;
    QTest::newRow("blank between") << u"foo bar"_s << u"xfoobary"_s << false;
    QTest::newRow("empty pattern, empty text") << QString() << QString() << true;
    QTest::newRow("dot star, empty text") << u".*"_s << QString() << true;
    QTest::newRow("alternation") << u"(red|blue).*car"_s << u"a blue old car"_s << true;
    QTest::newRow("no match") << u"cat|dog"_s << u"a bird"_s << false;
    // Linear, but deeper than the JIT stack: the interpreter finishes it.
    QTest::newRow("(a|b)*c on 300,003 characters") << u"(a|b)*c"_s << QString(300002, u'a') + u'c' << true;
    QTest::newRow("(.)*fox on 40,503 characters") << u"(.)*fox"_s << QString(40500, u'x') + u"fox"_s << true;
}

void TestPattern::matches()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    Pattern p(pattern);
    QVERIFY(p.isValid());
    Pattern::GiveUp reason = Pattern::GiveUp::None;
    MatchBudget budget;
    const Pattern::Result result = p.Test(text, budget, &reason);
    QVERIFY2(result != Pattern::Result::Runaway, qPrintable(Pattern::describe(reason)));
    QCOMPARE(result == Pattern::Result::Match, matches);
}

void TestPattern::badPatternMessage()
{
    Pattern p(u"(a"_s);
    QVERIFY(!p.isValid());
    QCOMPARE(p.errorString(), u"missing closing parenthesis at offset 2"_s);
    QCOMPARE(p.Test(u"a"_s), Pattern::Result::NoMatch);
}

void TestPattern::givesUpWithItsReason_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::newRow("nested repeat") << u"(a+)+$"_s << QString(100000, u'a') + u'b';
    // The "x" at the end keeps the engine's required-character check from ending it at once.
    QTest::newRow("words before fox") << u"(\\w+ )*fox"_s << u"a "_s.repeated(80000) + u'x';
}

void TestPattern::givesUpWithItsReason()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    Pattern p(pattern);
    MatchBudget budget;
    Pattern::GiveUp reason = Pattern::GiveUp::None;
    QCOMPARE(p.Test(text, budget, &reason), Pattern::Result::Runaway);
    QVERIFY(reason == Pattern::GiveUp::Backtracking || reason == Pattern::GiveUp::Time ||
            reason == Pattern::GiveUp::Memory);
    QVERIFY(!Pattern::describe(reason).isEmpty());
}

void TestPattern::stopIsSeenWhileMatching()
{
    Pattern p(u"(\\w+ )*fox"_s);
    const QString text = u"a "_s.repeated(80000) + u'x';
    int asked = 0;
    MatchBudget budget(60000, [&asked] { return ++asked >= 2; });
    Pattern::GiveUp reason = Pattern::GiveUp::None;
    QCOMPARE(p.Test(text, budget, &reason), Pattern::Result::Runaway);
    QCOMPARE(reason, Pattern::GiveUp::Stopped);
    QVERIFY(budget.stopped());
    QCOMPARE(asked, 2);
}

void TestPattern::aGlanceAgrees_data()
{
    matches_data();
}

// A glance decides what a full test decides without real backtracking.
void TestPattern::aGlanceAgrees()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(bool, matches);
    Pattern glance(pattern, Pattern::Effort::Glance);
    MatchBudget budget;
    const Pattern::Result result = glance.Test(text, budget);
    QVERIFY(result != Pattern::Result::Runaway);
    QCOMPARE(result == Pattern::Result::Match, matches);
}

void TestPattern::aGlanceLeavesBacktrackingToTheFullTest()
{
    // Each start in the run of a's tries every way to split it before the c: about a million steps
    // in all, within a full test's limit, past a glance's.
    const QString strSplits = QString(20, u'a') + u"c ab"_s;
    MatchBudget full;
    QCOMPARE(Pattern(u"(a+)+b"_s).Test(strSplits, full), Pattern::Result::Match);
    Pattern::GiveUp reason = Pattern::GiveUp::None;
    MatchBudget glanced;
    QCOMPARE(Pattern(u"(a+)+b"_s, Pattern::Effort::Glance).Test(strSplits, glanced, &reason),
             Pattern::Result::Runaway);
    QCOMPARE(reason, Pattern::GiveUp::Backtracking);
}

void TestPattern::forEachMatchOnALongPost()
{
    // The report's context uses the same engine and limits as the test: a long match is found there too.
    Pattern p(u"(.)*fox"_s);
    const QString text = QString(40500, u'x') + u"fox"_s;
    QList<std::pair<qsizetype, qsizetype>> found;
    MatchBudget budget;
    QCOMPARE(p.forEachMatch(text, budget,
                            [&found](qsizetype start, qsizetype length) {
                                found.append({start, length});
                                return true;
                            }),
             Pattern::Result::Match);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first(), std::make_pair(qsizetype(0), text.size()));
}

QTEST_GUILESS_MAIN(TestPattern)
#include "tst_pattern.moc"
