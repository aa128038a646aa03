// The journal reading's line breaks: each one character, whatever the page wrote; and the test made
// ahead on the reading threads, which gives the walk's verdicts or leaves a text to it.
#include "search/AheadTest.h"
#include "search/Matcher.h"

#include <QTest>

#include <thread>
#include <vector>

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

    void aheadAgreesWithTheWalk_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("comment");
        const int plain = int(RunKind::Plain), regex = int(RunKind::Regex);
        QTest::newRow("plain, in the text")
            << plain << u"пентиум"_s << u"Заметки"_s << u"Новый ПЕНТИУМ"_s << u"нет"_s;
        QTest::newRow("plain, in a comment") << plain << u"gull"_s << QString() << u"sea"_s << u"Gulls!"_s;
        QTest::newRow("plain, not across a line break")
            << plain << u"fog horn"_s << u"fog"_s << u"fog\r\nhorn"_s << u"fog\rhorn"_s;
        QTest::newRow("plain, a line break in the word")
            << plain << u"fog\nhorn"_s << QString() << u"fog\r\nhorn"_s << u"foghorn"_s;
        QTest::newRow("plain, across title and text")
            << plain << u"a\r\n\r\nb"_s << u"a"_s << u"b"_s << u"ab"_s;
        QTest::newRow("expression, a break as a blank")
            << regex << u"fog horn"_s << QString() << u"fog\r\nhorn"_s << u"foghorn"_s;
        QTest::newRow("expression, across title and text")
            << regex << u"^Title  Body$"_s << u"Title"_s << u"Body"_s << u"Title Body"_s;
        QTest::newRow("expression, empty texts") << regex << u"^$"_s << QString() << QString() << QString();
    }
    void aheadAgreesWithTheWalk()
    {
        QFETCH(int, kind);
        QFETCH(QString, search);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, comment);
        const auto walk = Matcher::make(RunKind(kind), search, Matcher::Reading::Posts);
        const auto verdict = [&](const QString &strText) {
            MatchBudget budget;
            return walk->test(walk->pageText(strText), budget).verdict == Matcher::Verdict::Match
                       ? Ahead::Match
                       : Ahead::NoMatch;
        };
        HtmlDocument page;
        page.entry.emplace();
        page.entry->found = true;
        page.entry->title = title;
        page.entry->text = text;
        page.entry->eachComment = {comment, QString()};
        AheadTest ahead(RunKind(kind), search);
        const auto notes = ahead.notes(page);
        const PostNotes *n = dynamic_cast<const PostNotes *>(notes.get());
        QVERIFY(n);
        QCOMPARE(n->entry, verdict(entryText(title, text)));
        QCOMPARE(n->comments, (std::vector<Ahead>{verdict(comment), verdict(QString())}));

        // A page without an entry: its whole text.
        HtmlDocument whole;
        whole.body.innerText = title + u"\r\n\r\n"_s + text;
        whole.notes = ahead.notes(whole);
        QVERIFY(postNotes(whole));
        QCOMPARE(postNotes(whole)->entry, verdict(whole.body.innerText));
    }

    // Backtracking is left to the walk, and after a few such texts nothing more is tried ahead; on
    // several threads at once, each with an engine of its own.
    void aheadLeavesBacktrackingToTheWalk()
    {
        AheadTest ahead(RunKind::Regex, u"(a+)+b"_s);
        HtmlDocument page;
        page.entry.emplace();
        page.entry->found = true;
        page.entry->text = u"ab"_s;
        page.entry->eachComment = {QString(20, u'a') + u"c ab"_s, u"b"_s};
        const auto notesOf = [&] { return *dynamic_cast<const PostNotes *>(ahead.notes(page).get()); };
        std::vector<std::thread> threads;
        std::vector<PostNotes> seen(4);
        for (std::size_t t = 0; t < seen.size(); ++t)
            threads.emplace_back([&, t] { seen[t] = notesOf(); });
        for (std::thread &t : threads)
            t.join();
        for (const PostNotes &n : seen) {
            QCOMPARE(n.entry, Ahead::Match);
            QCOMPARE(n.comments, (std::vector<Ahead>{Ahead::Open, Ahead::NoMatch}));
        }
        for (int i = 0; i < 4; ++i)
            notesOf();
        const PostNotes after = notesOf();
        QCOMPARE(after.entry, Ahead::Open);
        QCOMPARE(after.comments, (std::vector<Ahead>{Ahead::Open, Ahead::Open}));
    }
};

QTEST_GUILESS_MAIN(TstMatcher)
#include "tst_matcher.moc"
