// The journal-aware run's address rules: the journal's base, its posts, one key per post, the years.
#include "search/JournalRules.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace velmorix;

class TestJournalRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bases_data();
    void bases();
    void posts_data();
    void posts();
    void keys_data();
    void keys();
    void samePost_data();
    void samePost();
    void years_data();
    void years();
};

void TestJournalRules::bases_data()
{
    QTest::addColumn<QString>("month");
    QTest::addColumn<QString>("base"); // null: none
    QTest::newRow("own host") << u"https://nick.livejournal.com/2005/01/"_s
                              << u"https://nick.livejournal.com/"_s;
    QTest::newRow("shared host") << u"https://users.livejournal.com/_nick_/2005/01/"_s
                                 << u"https://users.livejournal.com/_nick_/"_s;
    QTest::newRow("community") << u"https://community.livejournal.com/name/2009/12/"_s
                               << u"https://community.livejournal.com/name/"_s;
    QTest::newRow("service's own path")
        << u"http://127.0.0.1:8080/~tester/2005/03/"_s << u"http://127.0.0.1:8080/~tester/"_s;
    QTest::newRow("no trailing slash, query and fragment")
        << u"https://nick.livejournal.com/2005/01?style=mine#top"_s << u"https://nick.livejournal.com/"_s;
    QTest::newRow("host case") << u"https://Nick.LiveJournal.com/2005/01/"_s
                               << u"https://nick.livejournal.com/"_s;
    QTest::newRow("a day page is no month") << u"https://nick.livejournal.com/2005/01/03/"_s << QString();
    QTest::newRow("a year as text") << u"https://nick.livejournal.com/abcd/01/"_s << QString();
    QTest::newRow("a login page") << u"https://www.livejournal.com/login.bml"_s << QString();
    QTest::newRow("one segment") << u"https://nick.livejournal.com/01/"_s << QString();
    QTest::newRow("the root") << u"https://nick.livejournal.com/"_s << QString();
    QTest::newRow("one digit month") << u"https://nick.livejournal.com/2005/1/"_s << QString();
    QTest::newRow("not the web") << u"ftp://nick.livejournal.com/2005/01/"_s << QString();
}

void TestJournalRules::bases()
{
    QFETCH(QString, month);
    QFETCH(QString, base);
    const std::optional<QUrl> found = journalBase(QUrl(month));
    if (base.isNull()) {
        QVERIFY2(!found, qPrintable(found ? found->toString() : QString()));
        return;
    }
    QVERIFY(found);
    QCOMPARE(found->toString(QUrl::FullyEncoded), base);
}

void TestJournalRules::posts_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("post"); // null: not a post of this journal
    const QString own = u"https://nick.livejournal.com/"_s;
    const QString shared = u"https://users.livejournal.com/_nick_/"_s;
    QTest::newRow("post") << own << u"https://nick.livejournal.com/12345.html"_s
                          << u"https://nick.livejournal.com/12345.html"_s;
    QTest::newRow("thread") << own << u"https://nick.livejournal.com/12345.html?thread=678#t678"_s
                            << u"https://nick.livejournal.com/12345.html"_s;
    QTest::newRow("reply") << own << u"https://nick.livejournal.com/12345.html?replyto=9"_s
                           << u"https://nick.livejournal.com/12345.html"_s;
    QTest::newRow("comments") << own << u"https://nick.livejournal.com/12345.html#comments"_s
                              << u"https://nick.livejournal.com/12345.html"_s;
    QTest::newRow("http as well") << own << u"http://nick.livejournal.com/7.html?mode=reply"_s
                                  << u"http://nick.livejournal.com/7.html"_s;
    QTest::newRow("host case ignored")
        << own << u"https://NICK.livejournal.com/7.html"_s << u"https://nick.livejournal.com/7.html"_s;
    QTest::newRow("another journal") << own << u"https://other.livejournal.com/7.html"_s << QString();
    QTest::newRow("the service") << own << u"https://www.livejournal.com/7.html"_s << QString();
    QTest::newRow("a month") << own << u"https://nick.livejournal.com/2005/01/"_s << QString();
    QTest::newRow("a tag") << own << u"https://nick.livejournal.com/tag/7.html"_s << QString();
    QTest::newRow("letters") << own << u"https://nick.livejournal.com/profile.html"_s << QString();
    QTest::newRow("no number") << own << u"https://nick.livejournal.com/.html"_s << QString();
    QTest::newRow("path case counts") << own << u"https://nick.livejournal.com/7.HTML"_s << QString();
    QTest::newRow("another port") << own << u"https://nick.livejournal.com:8443/7.html"_s << QString();
    QTest::newRow("a user name") << own << u"https://me@nick.livejournal.com/7.html"_s << QString();
    QTest::newRow("script") << own << u"javascript:go('https://nick.livejournal.com/7.html')"_s << QString();
    QTest::newRow("shared host") << shared << u"https://users.livejournal.com/_nick_/6001.html?nojs=1"_s
                                 << u"https://users.livejournal.com/_nick_/6001.html"_s;
    QTest::newRow("shared host, its neighbour")
        << shared << u"https://users.livejournal.com/_other_/6001.html"_s << QString();
    QTest::newRow("shared host, deeper")
        << shared << u"https://users.livejournal.com/_nick_/x/6001.html"_s << QString();
    QTest::newRow("shared host, the host's root")
        << shared << u"https://users.livejournal.com/6001.html"_s << QString();
    QTest::newRow("a port of its own")
        << u"http://127.0.0.1:8080/~nick/"_s << u"http://127.0.0.1:8080/~nick/5.html?page=2#comments"_s
        << u"http://127.0.0.1:8080/~nick/5.html"_s;
    QTest::newRow("IPv6") << u"http://[::1]:8080/~nick/"_s << u"http://[::1]:8080/~nick/5.html#t1"_s
                          << u"http://[::1]:8080/~nick/5.html"_s;
    QTest::newRow("escaped journal name") << u"https://users.livejournal.com/_n%C3%AFck_/"_s
                                          << u"https://users.livejournal.com/_n%C3%AFck_/8.html?x=%20"_s
                                          << u"https://users.livejournal.com/_n%C3%AFck_/8.html"_s;
}

void TestJournalRules::posts()
{
    QFETCH(QString, base);
    QFETCH(QString, link);
    QFETCH(QString, post);
    const std::optional<QString> found = postAddress(link, QUrl(base));
    if (post.isNull()) {
        QVERIFY2(!found, qPrintable(found.value_or(QString())));
        return;
    }
    QVERIFY(found);
    QCOMPARE(*found, post);
    // The walk keys a month's links by what one read gives; the key must be the address's own.
    const std::optional<JournalPost> read = journalPost(QUrl(link, QUrl::StrictMode), QUrl(base));
    QVERIFY(read);
    QCOMPARE(read->address, post);
    QCOMPARE(read->key, postKey(post));
}

void TestJournalRules::keys_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");
    QTest::newRow("scheme") << u"http://nick.livejournal.com/7.html"_s
                            << u"https://nick.livejournal.com/7.html"_s << true;
    QTest::newRow("another post") << u"https://nick.livejournal.com/7.html"_s
                                  << u"https://nick.livejournal.com/8.html"_s << false;
    QTest::newRow("another journal") << u"https://a.livejournal.com/7.html"_s
                                     << u"https://b.livejournal.com/7.html"_s << false;
    QTest::newRow("another port") << u"http://127.0.0.1:1/7.html"_s << u"http://127.0.0.1:2/7.html"_s
                                  << false;
}

void TestJournalRules::keys()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(postKey(a) == postKey(b), same);
}

void TestJournalRules::years_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("years");
    QTest::addColumn<QString>("problem");
    QTest::newRow("one year") << u"2005"_s << QStringList{u"2005"_s} << QString();
    QTest::newRow("a range") << u"2005-2008"_s << QStringList{u"2005"_s, u"2006"_s, u"2007"_s, u"2008"_s}
                             << QString();
    QTest::newRow("blanks around") << u" 2008 - 2009 "_s << QStringList{u"2008"_s, u"2009"_s} << QString();
    QTest::newRow("one-year range") << u"2009-2009"_s << QStringList{u"2009"_s} << QString();
    QTest::newRow("backwards") << u"2009-2005"_s << QStringList{}
                               << u"year: \"2009-2005\" is a range that runs backwards"_s;
    QTest::newRow("too long") << u"1000-2009"_s << QStringList{}
                              << u"year: \"1000-2009\" spans more than 100 years"_s;
    QTest::newRow("text is one year as typed") << u"abc-def"_s << QStringList{u"abc-def"_s} << QString();
    QTest::newRow("other digits are text") << u"٢٠٠٥-٢٠٠٦"_s << QStringList{u"٢٠٠٥-٢٠٠٦"_s} << QString();
    QTest::newRow("three parts are text")
        << u"2005-2006-2007"_s << QStringList{u"2005-2006-2007"_s} << QString();
}

void TestJournalRules::years()
{
    QFETCH(QString, field);
    QFETCH(QStringList, years);
    QFETCH(QString, problem);
    const JournalYears found = journalYears(field);
    QCOMPARE(found.years, years);
    QCOMPARE(found.strProblem, problem);
}

QTEST_GUILESS_MAIN(TestJournalRules)
#include "tst_journalrules.moc"

void TestJournalRules::samePost_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("same");
    QTest::newRow("itself") << u"https://nick.livejournal.com/7.html"_s << true;
    QTest::newRow("comments") << u"https://nick.livejournal.com/7.html#comments"_s << true;
    QTest::newRow("reply") << u"https://nick.livejournal.com/7.html?mode=reply"_s << true;
    QTest::newRow("two items") << u"https://nick.livejournal.com/7.html?a=1&b=x_y"_s << true;
    QTest::newRow("a longer number") << u"https://nick.livejournal.com/7.html5"_s << false;
    QTest::newRow("query and fragment") << u"https://nick.livejournal.com/7.html?thread=5#t5"_s << false;
    QTest::newRow("an escape") << u"https://nick.livejournal.com/7.html?x=%41"_s << false;
    QTest::newRow("a path after") << u"https://nick.livejournal.com/7.html#/x"_s << false;
    QTest::newRow("a space") << u"https://nick.livejournal.com/7.html?x= y"_s << false;
    QTest::newRow("another post") << u"https://nick.livejournal.com/8.html"_s << false;
}

void TestJournalRules::samePost()
{
    QFETCH(QString, link);
    QFETCH(bool, same);
    const QUrl base(u"https://nick.livejournal.com/"_s);
    const QString address = u"https://nick.livejournal.com/7.html"_s;
    QCOMPARE(namesSamePost(link, address), same);
    // What the walk takes without a parse is what the parse gives.
    if (same) {
        const std::optional<JournalPost> read = journalPost(QUrl(link, QUrl::StrictMode), base);
        QVERIFY(read);
        QCOMPARE(read->address, address);
        QCOMPARE(read->key, journalPost(QUrl(address), base)->key);
    }
}
