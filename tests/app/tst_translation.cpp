// The option items' translation of the search text, and the search command's choice of run.
#include "app/QueryTranslation.h"
#include "app/SearchPlan.h"

#include <QTest>

using namespace velmorix;
using namespace Qt::StringLiterals;

class TestTranslation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void translate_data();
    void translate();
    void plan_data();
    void plan();
};

void TestTranslation::translate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dos");
    QTest::addColumn<bool>("orThen");
    QTest::addColumn<QString>("expected");

    auto row = [](const char *name, const QString &text, bool dos, bool orThen, const QString &expected) {
        QTest::newRow(name) << text << dos << orThen << expected;
    };
    row("groups and blanks", u"( red  OR blue ) THEN car"_s, false, true, u"(red|blue).*car"_s);
    row("lower-case or", u"cat or dog"_s, false, true, u"cat|dog"_s);
    row("mixed-case Or", u"cat Or dog"_s, false, true, u"cat|dog"_s);
    row("mixed-case tHeN", u"cat tHeN dog"_s, false, true, u"cat.*dog"_s);
    row("OR without blanks", u"catORdog"_s, false, true, u"catORdog"_s);
    row("OR at the start", u"OR dog"_s, false, true, u"OR dog"_s);
    row("THEN at the end", u"cat THEN"_s, false, true, u"cat THEN"_s);
    row("three blanks fold to one", u"cat   OR   dog"_s, false, true, u"cat|dog"_s);
    row("five blanks fold to one", u"a     b"_s, false, true, u"a b"_s);
    row("blanks folded before OR", u"cat  or  dog"_s, false, true, u"cat|dog"_s);
    row("tab is not a blank", u"cat\tOR\tdog"_s, false, true, u"cat\tOR\tdog"_s);
    row("one pass: OR OR", u"a OR OR b"_s, false, true, u"a|OR b"_s);
    row("OR and THEN", u"a OR b THEN c"_s, false, true, u"a|b.*c"_s);
    row("OR before THEN", u"a THEN OR b"_s, false, true, u"a THEN|b"_s);
    row("dot stays a dot", u"a.b OR c"_s, false, true, u"a.b|c"_s);
    row("wildcards untouched without their item", u"a*b?c"_s, false, true, u"a*b?c"_s);
    row("wildcards only", u"a*b?c"_s, true, false, u"a.*b.?c"_s);
    row("star then question", u"*?"_s, true, false, u".*.?"_s);
    row("OR untouched without its item", u"cat OR dog"_s, true, false, u"cat OR dog"_s);
    row("blanks untouched without OR/THEN", u"a  b"_s, true, false, u"a  b"_s);
    row("both items", u"x* THEN y"_s, true, true, u"x.*.*y"_s);
    row("both items, question", u"a? OR b*"_s, true, true, u"a.?|b.*"_s);
    row("neither item", u"( a  OR b* )"_s, false, false, u"( a  OR b* )"_s);
    row("Cyrillic untouched", u"Привет ИЛИ мир"_s, false, true, u"Привет ИЛИ мир"_s);
    row("Cyrillic with OR", u"кот OR пёс"_s, true, true, u"кот|пёс"_s);
    row("Cyrillic look-alike О is no OR", u"a ОR b"_s, false, true, u"a ОR b"_s);
    row("empty", QString(), true, true, QString());
}

void TestTranslation::translate()
{
    QFETCH(QString, text);
    QFETCH(bool, dos);
    QFETCH(bool, orThen);
    QFETCH(QString, expected);
    QCOMPARE(translateQuery(text, dos, orThen), expected);
}

void TestTranslation::plan_data()
{
    QTest::addColumn<bool>("regExps");
    QTest::addColumn<bool>("dos");
    QTest::addColumn<bool>("orThen");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("run");
    QTest::addColumn<QString>("searchTo");

    const int scan = int(RunKind::Plain);
    const int reg = int(RunKind::Regex);
    QTest::newRow("as the window opens") << false << false << true << u"Intel"_s << reg << u"Intel"_s;
    QTest::newRow("none ticked: plain text as typed")
        << false << false << false << u"a OR b*"_s << scan << u"a OR b*"_s;
    QTest::newRow("regular expression as typed")
        << true << false << false << u"a  OR b*"_s << reg << u"a  OR b*"_s;
    QTest::newRow("wildcards") << false << true << false << u"a*b?c"_s << reg << u"a.*b.?c"_s;
    QTest::newRow("OR/THEN") << false << false << true << u"( red  OR blue ) THEN car"_s << reg
                             << u"(red|blue).*car"_s;
    QTest::newRow("both") << false << true << true << u"x* THEN y"_s << reg << u"x.*.*y"_s;
}

void TestTranslation::plan()
{
    QFETCH(bool, regExps);
    QFETCH(bool, dos);
    QFETCH(bool, orThen);
    QFETCH(QString, text);
    QFETCH(int, run);
    QFETCH(QString, searchTo);
    const SearchPlan p = planSearch(text, regExps, dos, orThen);
    QCOMPARE(int(p.run), run);
    QCOMPARE(p.strSearchTo, searchTo);
}

QTEST_APPLESS_MAIN(TestTranslation)
#include "tst_translation.moc"
