// The journal reading's line breaks: each one character, whatever the page wrote.
#include "search/Matcher.h"

#include <QTest>

using namespace velmorix;
using namespace Qt::StringLiterals;

class TstMatcher : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lineBreaks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("asLf");
        QTest::addColumn<QString>("asBlank");
        QTest::newRow("none") << u"один два"_s << u"один два"_s << u"один два"_s;
        QTest::newRow("empty") << QString() << QString() << QString();
        QTest::newRow("CR LF") << u"a\r\nb\r\nc"_s << u"a\nb\nc"_s << u"a b c"_s;
        QTest::newRow("lone CR") << u"a\rb"_s << u"a\nb"_s << u"a b"_s;
        QTest::newRow("lone LF") << u"a\nb\n"_s << u"a\nb\n"_s << u"a b "_s;
        QTest::newRow("CR CR LF") << u"a\r\r\nb"_s << u"a\n\nb"_s << u"a  b"_s;
        QTest::newRow("LF CR") << u"a\n\rb"_s << u"a\n\nb"_s << u"a  b"_s;
        QTest::newRow("at both ends") << u"\r\nx\r"_s << u"\nx\n"_s << u" x "_s;
        QTest::newRow("only breaks") << u"\r\n\r\n\n\r"_s << u"\n\n\n\n"_s << u"    "_s;
        QTest::newRow("a blank paragraph")
            << u"first\r\n\r\nsecond"_s << u"first\n\nsecond"_s << u"first  second"_s;
    }
    void lineBreaks()
    {
        QFETCH(QString, text);
        QFETCH(QString, asLf);
        QFETCH(QString, asBlank);
        QCOMPARE(lineBreaksAs(text, u'\n'), asLf);
        QCOMPARE(withLineBreaks(text), asLf);
        QCOMPARE(lineBreaksAs(text, u' '), asBlank);
        // Long lines between the breaks, as posts have them; a text held elsewhere too is left as it
        // was, one held nowhere else is changed in place.
        const QString line(5000, u'ж');
        const QString held = line + text + line;
        QCOMPARE(lineBreaksAs(held, u' '), line + asBlank + line);
        QCOMPARE(held, line + text + line);
        QString own = held;
        own.detach();
        const QChar *const where = own.constData();
        const QString changed = lineBreaksAs(std::move(own), u' ');
        QCOMPARE(changed, line + asBlank + line);
        if (asBlank != text)
            QCOMPARE(changed.constData(), where);
    }
};

QTEST_GUILESS_MAIN(TstMatcher)
#include "tst_matcher.moc"
