// The login's pure pieces, by tables: whose cookies are whose, cookies.txt lines, the flat
// protocol's form, answer and challenge response, and a cookie's stored line.
#include "session/CookieLimits.h"
#include "session/CookieRules.h"
#include "session/FlatProtocol.h"
#include "session/Session.h"

#include <QTest>

using namespace velmorix;
using namespace Qt::StringLiterals;

namespace {

// One cookie as the table writes it: name=value; domain; path; secure; httponly; expiry seconds.
QString describe(const QNetworkCookie &c)
{
    // The flags bring their own leading space, so a cookie with neither reads "n=v .lj.test /
    // session". The domain is printed as stored, which lets the tables tell a domain cookie, with
    // its dot, from a host-only one. All arguments go in at one call, so a percent sign in a value
    // is not taken for a place marker.
    return u"%1=%2 %3 %4%5%6 %7"_s.arg(
        QString::fromUtf8(c.name()), QString::fromUtf8(c.value()), c.domain(), c.path(),
        c.isSecure() ? u" secure"_s : QString(), c.isHttpOnly() ? u" httponly"_s : QString(),
        c.isSessionCookie() ? u"session"_s : QString::number(c.expirationDate().toSecsSinceEpoch()));
}

// Keeps the order, so comparing two such lists checks the order of the cookies as well.
QStringList describeAll(const QList<QNetworkCookie> &cookies)
{
    QStringList result;
    for (const QNetworkCookie &c : cookies)
        result << describe(c);
    return result;
}

// An expiry of 0 sets no date, which makes a session cookie. The value is "v" and the path "/"
// unless the caller changes them afterwards.
QNetworkCookie cookie(const QByteArray &name, const QString &domain, qint64 expiry = 0)
{
    QNetworkCookie c(name, "v");
    c.setDomain(domain);
    c.setPath(u"/"_s);
    if (expiry)
        c.setExpirationDate(QDateTime::fromSecsSinceEpoch(expiry, Qt::UTC));
    return c;
}

} // namespace

// Each test takes its rows from the function of the same name ending in _data, where there is one.
// The class holds no fields, so no row depends on another. Some slots bear the name of the
// function they test and hide it, hence the velmorix:: in front of those calls.
class TestCookies : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serviceDomains_data();
    void serviceDomains();
    void domainMembership_data();
    void domainMembership();
    void onlyTheServicesCookies();
    void cookieLimits_data();
    void cookieLimits();
    void cookieHeaderCap();
    void cookiesTxt_data();
    void cookiesTxt();
    void cookiesTxtRecognised_data();
    void cookiesTxtRecognised();
    void userOfSessionCookie_data();
    void userOfSessionCookie();
    void loginCookie_data();
    void loginCookie();
    void loginCookiesOfMasterSessions_data();
    void loginCookiesOfMasterSessions();
    void challengeResponse_data();
    void challengeResponse();
    void flatForm_data();
    void flatForm();
    void flatAnswer_data();
    void flatAnswer();
    void serviceMessageShownSafely_data();
    void serviceMessageShownSafely();
    void storedLineRoundTrip_data();
    void storedLineRoundTrip();
};

void TestCookies::serviceDomains_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("domain");
    QTest::newRow("www dropped") << u"https://www.livejournal.com"_s << u"livejournal.com"_s;
    QTest::newRow("no www") << u"https://livejournal.com"_s << u"livejournal.com"_s;
    // The scheme and host are matched without regard to case, and the slash at the end adds
    // nothing to the domain.
    QTest::newRow("letter case") << u"HTTPS://WWW.LiveJournal.COM/"_s << u"livejournal.com"_s;
    QTest::newRow("fixture") << u"http://www.lj.test"_s << u"lj.test"_s;
    QTest::newRow("port ignored") << u"http://www.lj.test:8080"_s << u"lj.test"_s;
    QTest::newRow("other subdomain kept") << u"https://m.livejournal.com"_s << u"m.livejournal.com"_s;
    // Dropping www here would leave the single label "test", far too wide a domain, so the host
    // stays whole.
    QTest::newRow("www alone is a host") << u"http://www.test"_s << u"www.test"_s;
    QTest::newRow("address") << u"http://127.0.0.1:8080"_s << u"127.0.0.1"_s;
}

void TestCookies::serviceDomains()
{
    QFETCH(QString, service);
    QFETCH(QString, domain);
    QCOMPARE(serviceDomain(QUrl(service)), domain);
}

void TestCookies::domainMembership_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("inside");
    QTest::newRow("itself") << u"lj.test"_s << u"lj.test"_s << true;
    QTest::newRow("www") << u"www.lj.test"_s << u"lj.test"_s << true;
    QTest::newRow("journal") << u"ivory-lamp.lj.test"_s << u"lj.test"_s << true;
    QTest::newRow("deeper") << u"a.b.lj.test"_s << u"lj.test"_s << true;
    QTest::newRow("letter case") << u"Nick.LJ.Test"_s << u"lj.test"_s << true;
    // The name ends in "lj.test", but no dot stands before that ending. A plain comparison of
    // endings would accept it.
    QTest::newRow("suffix without a dot") << u"xlj.test"_s << u"lj.test"_s << false;
    // Here the domain stands at the front of the host; only the end of a name decides where it
    // belongs.
    QTest::newRow("service inside another name") << u"lj.test.evil.example"_s << u"lj.test"_s << false;
    // Membership goes one way: a host below the domain is inside, the domain's own parent is not.
    QTest::newRow("parent") << u"test"_s << u"lj.test"_s << false;
    QTest::newRow("off-site") << u"offsite.test"_s << u"lj.test"_s << false;
    // An empty string ends every name, so this case needs its own refusal, or every host would be
    // inside.
    QTest::newRow("empty domain") << u"lj.test"_s << QString() << false;
}

void TestCookies::domainMembership()
{
    QFETCH(QString, host);
    QFETCH(QString, domain);
    QFETCH(bool, inside);
    QCOMPARE(isInDomain(host, domain), inside);
    // A cookie gets the same verdict as its bare host, with or without the leading dot that marks
    // a domain cookie.
    QCOMPARE(isCookieOfDomain(cookie("a", host), domain), inside);
    QCOMPARE(isCookieOfDomain(cookie("a", u"."_s + host), domain), inside);
}

void TestCookies::onlyTheServicesCookies()
{
    // The two dated cookies lie one second either side of this moment: 1999999999 is dropped,
    // 2000000001 stays. Session cookies have no date to run out and are judged by domain alone.
    const QDateTime now = QDateTime::fromSecsSinceEpoch(2'000'000'000, Qt::UTC);
    const QList<QNetworkCookie> all = {
        cookie("service", u".lj.test"_s),
        cookie("journal", u"nick.lj.test"_s),
        cookie("foreign", u".example.test"_s),
        cookie("lookalike", u".notlj.test"_s),
        cookie("expired", u".lj.test"_s, 1'999'999'999),
        cookie("later", u".lj.test"_s, 2'000'000'001),
    };
    // The survivors keep their order. "notlj.test" is refused for want of a dot before "lj.test",
    // though the cookie's own domain begins with one.
    QCOMPARE(describeAll(cookiesOfDomain(all, u"lj.test"_s, now)),
             QStringList({u"service=v .lj.test / session"_s, u"journal=v nick.lj.test / session"_s,
                          u"later=v .lj.test / 2000000001"_s}));
}

// Rows of cookies, oldest first: "<count>x<domain>:<value bytes>" makes count cookies n0, n1, ...
// of that domain (a name may repeat between groups); kept lists "<name>@<domain>" in order.
void TestCookies::cookieLimits_data()
{
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<int>("keptCount");
    QTest::addColumn<QStringList>("firstKept");
    QTest::newRow("within") << QStringList{u"2x.a.test:1"_s, u"1xb.test:1"_s} << 3
                            << QStringList{u"n0@.a.test"_s, u"n1@.a.test"_s, u"n0@b.test"_s};
    // The name "n0" takes 2 bytes, so a value of 4094 makes 4096 and is kept, while 4095 makes
    // 4097 and is dropped.
    QTest::newRow("4 KiB of name and value, not a byte more")
        << QStringList{u"1xa.test:4094"_s, u"1xb.test:4095"_s} << 1 << QStringList{u"n0@a.test"_s};
    // The third group makes n0 of a.test again. The earlier n0 goes and the later one keeps its
    // own, later place, so the order becomes n1, b.test's n0, then the new n0.
    QTest::newRow("the later of one name, domain and path")
        << QStringList{u"2xa.test:1"_s, u"1xb.test:1"_s, u"1xa.test:2"_s} << 3
        << QStringList{u"n1@a.test"_s, u"n0@b.test"_s, u"n0@a.test"_s};
    // Of 181 cookies of .a.test, 180 stay and n0 goes. The cookie of b.test is older than all of
    // them but is untouched, because the limit is counted for each domain: 1 + 180 = 181.
    QTest::newRow("a domain past its limit loses its oldest")
        << QStringList{u"1xb.test:1"_s, u"181x.a.test:1"_s} << 181
        << QStringList{u"n0@b.test"_s, u"n1@.a.test"_s};
    // Both domains are exactly at 180. Counted together they would lose half of the 360.
    QTest::newRow("subdomains count on their own")
        << QStringList{u"180x.a.test:1"_s, u"180xw.a.test:1"_s} << 360 << QStringList{u"n0@.a.test"_s};
    // 17 domains of 180 give 3060 cookies, none past its own domain's limit. The 60 oldest over
    // 3000 are n0 to n59 of d0.test, so n60 comes first.
    QTest::newRow("in all past the limit the oldest go") << [] {
        QStringList groups;
        for (int i = 0; i < 17; ++i)
            groups << u"180xd%1.test:1"_s.arg(i);
        return groups;
    }() << 3000 << QStringList{u"n60@d0.test"_s};
    QTest::newRow("nothing") << QStringList() << 0 << QStringList();
}

void TestCookies::cookieLimits()
{
    QFETCH(QStringList, groups);
    QFETCH(int, keptCount);
    QFETCH(QStringList, firstKept);
    QList<QNetworkCookie> cookies;
    for (const QString &group : groups) {
        // The first x ends the count, since only digits stand before it; a later x in the domain
        // does no harm. "181x.a.test:1" gives 181 cookies of ".a.test" with one byte of value
        // each.
        const qsizetype x = group.indexOf(u'x');
        const qsizetype colon = group.indexOf(u':');
        for (int i = 0; i < group.left(x).toInt(); ++i) {
            // Numbering starts again at n0 in each group, which is how two groups of one domain
            // make repeated names.
            QNetworkCookie c = cookie("n" + QByteArray::number(i), group.mid(x + 1, colon - x - 1));
            c.setValue(QByteArray(group.mid(colon + 1).toInt(), 'v'));
            cookies << c;
        }
    }
    const QList<QNetworkCookie> kept = withinCookieLimits(cookies);
    QCOMPARE(kept.size(), keptCount);
    QStringList first;
    // Only the front of the list is compared by name; keptCount covers the rest. qMin is needed
    // because first() must not be asked for more than the list holds, as when too few cookies were
    // kept.
    for (const QNetworkCookie &c : kept.first(qMin(kept.size(), firstKept.size())))
        first << QString::fromUtf8(c.name()) + u'@' + c.domain();
    QCOMPARE(first, firstKept);
}

void TestCookies::cookieHeaderCap()
{
    // In their order, each whole; one that would pass the cap is left out, a smaller later one not.
    QNetworkCookie big = cookie("big", u"a.test"_s);
    // With "big=" this cookie takes the cap less 16 bytes. After "s=v; " the header stands at the
    // cap less 11, too full for the 108 bytes of "; other=" and its value, but with room for the 5
    // of "; t=v".
    big.setValue(QByteArray(kMaxCookieHeaderBytes - 20, 'x'));
    QNetworkCookie other = cookie("other", u"a.test"_s);
    other.setValue(QByteArray(100, 'y'));
    QCOMPARE(cookieHeader({cookie("a", u"a.test"_s), cookie("b", u"a.test"_s)}), QByteArray("a=v; b=v"));
    const QByteArray header = cookieHeader({cookie("s", u"a.test"_s), big, other, cookie("t", u"a.test"_s)});
    QCOMPARE(header, "s=v; big=" + big.value() + "; t=v");
    QVERIFY(header.size() <= kMaxCookieHeaderBytes);
    // No cookies give an empty value, with no stray separator.
    QCOMPARE(cookieHeader({}), QByteArray());
}

void TestCookies::cookiesTxt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("cookies");
    // The fields are domain, the flag for subdomains, path, secure, expiry, name and value, parted
    // by tabs. The colons in the value have no meaning here.
    QTest::newRow("domain cookie") << QByteArray(
                                          ".lj.test\tTRUE\t/\tFALSE\t2000000000\tljsession\tws:nick:1:abc\n")
                                   << QStringList{u"ljsession=ws:nick:1:abc .lj.test / 2000000000"_s};
    // FALSE in the second field makes the cookie host-only, so its domain has no dot. An expiry of
    // 0 means a session cookie, not one that ran out in 1970.
    QTest::newRow("host-only cookie") << QByteArray("www.lj.test\tFALSE\t/x\tTRUE\t0\tname\tvalue\n")
                                      << QStringList{u"name=value www.lj.test /x secure session"_s};
    // The flag decides, not the spelling: FALSE takes away the dot that the line was written with.
    QTest::newRow("host-only written with a dot") << QByteArray(".www.lj.test\tFALSE\t/\tFALSE\t0\tn\tv\n")
                                                  << QStringList{u"n=v www.lj.test / session"_s};
    // The line begins with # yet is no comment. This mark has to be recognised before comment
    // lines are skipped, or such cookies would be lost.
    QTest::newRow("http-only mark") << QByteArray("#HttpOnly_.lj.test\tTRUE\t/\tTRUE\t0\tljsession\tv\n")
                                    << QStringList{u"ljsession=v .lj.test / secure httponly session"_s};
    QTest::newRow("comments, header and blank lines")
        << QByteArray("# Netscape HTTP Cookie File\n# a comment\n\n.lj.test\tTRUE\t/\tFALSE\t0\ta\tb\n")
        << QStringList{u"a=b .lj.test / session"_s};
    QTest::newRow("CR LF line ends")
        << QByteArray(".lj.test\tTRUE\t/\tFALSE\t0\ta\tb\r\n.lj.test\tTRUE\t/\tFALSE\t0\tc\td\r\n")
        << QStringList{u"a=b .lj.test / session"_s, u"c=d .lj.test / session"_s};
    QTest::newRow("empty value") << QByteArray(".lj.test\tTRUE\t/\tFALSE\t0\tempty\t\n")
                                 << QStringList{u"empty= .lj.test / session"_s};
    // Six fields are enough: the value is taken as empty when its tab is gone too, as happens when
    // an editor trims line ends.
    QTest::newRow("empty value, field lost")
        << QByteArray(".lj.test\tTRUE\t/\tFALSE\t0\tempty\n") << QStringList{u"empty= .lj.test / session"_s};
    // Everything after the sixth tab is the value, so further tabs stay in it rather than spoil
    // the line.
    QTest::newRow("value with a tab") << QByteArray(".lj.test\tTRUE\t/\tFALSE\t0\tn\ta\tb\n")
                                      << QStringList{u"n=a\tb .lj.test / session"_s};
    QTest::newRow("letter case of flags and domain")
        << QByteArray(".LJ.Test\ttrue\t/\tfalse\t0\tn\tv\n") << QStringList{u"n=v .lj.test / session"_s};
    // A bad line is dropped by itself and reading goes on, so the good cookie at the end still
    // arrives.
    QTest::newRow("bad lines skipped") << QByteArray(".lj.test\tYES\t/\tFALSE\t0\tn\tv\n"     // flag
                                                     ".lj.test\tTRUE\t/\tFALSE\tsoon\tn\tv\n" // expiry
                                                     ".lj.test\tTRUE\t/\tFALSE\t-1\tn\tv\n" // negative expiry
                                                     ".lj.test\tTRUE\t/\tFALSE\t0\t\tv\n"   // no name
                                                     "\tTRUE\t/\tFALSE\t0\tn\tv\n"          // no domain
                                                     ".lj.test TRUE / FALSE 0 n v\n" // spaces, not tabs
                                                     ".lj.test\tTRUE\t/\tFALSE\t0\tgood\tv\n")
                                       << QStringList{u"good=v .lj.test / session"_s};
    // The limit is inclusive: this second is accepted, and the next row's first line, one second
    // later, is dropped.
    QTest::newRow("the latest expiry") << QByteArray(".lj.test\tTRUE\t/\tFALSE\t253402300799\tn\tv\n")
                                       << QStringList{u"n=v .lj.test / 253402300799"_s};
    // The second line has the largest number a qint64 can hold. Turning it into milliseconds would
    // overflow, so the range has to be checked before a date is made.
    QTest::newRow("past the latest expiry")
        << QByteArray(".lj.test\tTRUE\t/\tFALSE\t253402300800\tn\tv\n"
                      ".lj.test\tTRUE\t/\tFALSE\t9223372036854775807\tm\tv\n")
        << QStringList();
    QTest::newRow("empty path means the root")
        << QByteArray(".lj.test\tTRUE\t\tFALSE\t0\tn\tv\n") << QStringList{u"n=v .lj.test / session"_s};
    QTest::newRow("nothing") << QByteArray() << QStringList();
}

void TestCookies::cookiesTxt()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, cookies);
    QCOMPARE(describeAll(parseCookiesTxt(text)), cookies);
}

void TestCookies::cookiesTxtRecognised_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("recognised");
    // The header is enough for the text to be recognised, although parsing it gives no cookies. An
    // empty result therefore does not by itself mean the wrong kind of file.
    QTest::newRow("header only") << QByteArray("# Netscape HTTP Cookie File\n") << true;
    QTest::newRow("one cookie") << QByteArray(".lj.test\tTRUE\t/\tFALSE\t0\tn\tv\n") << true;
    QTest::newRow("a web page") << QByteArray("<html><body>cookies</body></html>") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestCookies::cookiesTxtRecognised()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, recognised);
    QCOMPARE(looksLikeCookiesTxt(text), recognised);
}

void TestCookies::userOfSessionCookie_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("user");
    // The user is the second part between colons, after "ws"; the underscore comes back as
    // written.
    QTest::newRow("old form") << QByteArray("ws:ivory_lamp:123:abc") << u"ivory_lamp"_s;
    QTest::newRow("with flags") << QByteArray("ws:nick:1:a:f") << u"nick"_s;
    // The second part here is a number with a letter before it, not a name, so the answer is empty
    // instead of "u123".
    QTest::newRow("numeric form names no user") << QByteArray("v1:u123:s4:a5:f6//gen") << QString();
    QTest::newRow("too short") << QByteArray("ws:nick") << QString();
    // Having enough parts does not suffice: an empty name gives the same empty answer as a value
    // that cannot be read.
    QTest::newRow("empty user") << QByteArray("ws::1:a") << QString();
    QTest::newRow("nothing") << QByteArray() << QString();
}

void TestCookies::userOfSessionCookie()
{
    QFETCH(QByteArray, value);
    QFETCH(QString, user);
    QCOMPARE(velmorix::userOfSessionCookie(value), user);
}

void TestCookies::loginCookie_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("cookie");
    QTest::newRow("https: secure, for the domain")
        << u"https://www.livejournal.com"_s << u"ljsession=s .livejournal.com / secure httponly session"_s;
    // The secure flag follows the service's scheme. A secure cookie would not be sent over plain
    // http, and the login would not reach such a service.
    QTest::newRow("http: not secure")
        << u"http://www.lj.test"_s << u"ljsession=s .lj.test / httponly session"_s;
    // An address has no subdomains, so the cookie gets no leading dot and stays host-only; the
    // port is not part of its domain.
    QTest::newRow("an address: that host alone")
        << u"http://127.0.0.1:8080"_s << u"ljsession=s 127.0.0.1 / httponly session"_s;
}

void TestCookies::loginCookie()
{
    QFETCH(QString, service);
    QFETCH(QString, cookie);
    QCOMPARE(describe(sessionCookie(QUrl(service), "s")), cookie);
    // "s" is not of the master form, so the list holds the one session cookie and nothing more.
    QCOMPARE(describeAll(sessionCookies(QUrl(service), "s")), QStringList{cookie});
}

void TestCookies::loginCookiesOfMasterSessions_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("cookies");
    const QString tail = u" .dreamwidth.org / secure httponly session"_s;
    // The mark is built from the second and third parts alone: "v2:u42:s7:aXyZ//gen" gives
    // "u42:s7". The other two cookies carry the value whole.
    QTest::newRow("the master form: also the master cookie and the logged-in mark")
        << QByteArray("v2:u42:s7:aXyZ//gen")
        << QStringList{u"ljsession=v2:u42:s7:aXyZ//gen"_s + tail,
                       u"ljmastersession=v2:u42:s7:aXyZ//gen"_s + tail, u"ljloggedin=u42:s7"_s + tail};
    // The version may differ and a part with flags may follow; neither changes how the mark is
    // made.
    QTest::newRow("with flags") << QByteArray("v1:u1:s2:aq:fx//")
                                << QStringList{u"ljsession=v1:u1:s2:aq:fx//"_s + tail,
                                               u"ljmastersession=v1:u1:s2:aq:fx//"_s + tail,
                                               u"ljloggedin=u1:s2"_s + tail};
    QTest::newRow("the older form: ljsession alone")
        << QByteArray("ws:nick:12:abc") << QStringList{u"ljsession=ws:nick:12:abc"_s + tail};
    // The value has the shape of the master form, but "uX" holds no number, so no further cookies
    // are made from it.
    QTest::newRow("not numbers") << QByteArray("v2:uX:s7:a1")
                                 << QStringList{u"ljsession=v2:uX:s7:a1"_s + tail};
    // User and session are both there, yet three parts are too few, and the value is treated like
    // the older form.
    QTest::newRow("too few parts") << QByteArray("v2:u1:s2") << QStringList{u"ljsession=v2:u1:s2"_s + tail};
}

void TestCookies::loginCookiesOfMasterSessions()
{
    QFETCH(QByteArray, value);
    QFETCH(QStringList, cookies);
    QCOMPARE(describeAll(sessionCookies(QUrl(u"https://www.dreamwidth.org"_s), value)), cookies);
}

void TestCookies::challengeResponse_data()
{
    QTest::addColumn<QByteArray>("challenge");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("response");
    // Worked out with another MD5 implementation.
    QTest::newRow("ascii") << QByteArray("c0:1:2:60:abc") << QByteArray("correct horse")
                           << QByteArray("285f9a8854ff11958054638b3109587b");
    // Both inputs are empty, yet the result differs from the MD5 of nothing that
    // challengeResponse() checks below. The response is thus no plain hash of the two joined.
    QTest::newRow("empty") << QByteArray() << QByteArray() << QByteArray("74be16979710d4c4e7c6647856088456");
    // The function takes bytes, so the caller chooses the encoding; this row fixes the response
    // for UTF-8.
    QTest::newRow("utf-8 password") << QByteArray("chal") << u"пароль"_s.toUtf8()
                                    << QByteArray("9b02aa364fa623176a42fac107ff1a4e");
}

void TestCookies::challengeResponse()
{
    QFETCH(QByteArray, challenge);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, response);
    QCOMPARE(velmorix::challengeResponse(challenge, password), response);
    QCOMPARE(md5Hex(QByteArray()), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
}

void TestCookies::flatForm_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("letters and digits")
        << QByteArray("mode") << QByteArray("getchallenge9") << QByteArray("mode=getchallenge9");
    // A space becomes a plus sign, so a real plus has to be written as %2B, as in the next row, or
    // the two could not be told apart.
    QTest::newRow("space") << QByteArray("k") << QByteArray("I am here") << QByteArray("k=I+am+here");
    QTest::newRow("form characters") << QByteArray("k") << QByteArray("blah&=2+&x=y")
                                     << QByteArray("k=blah%26%3D2%2B%26x%3Dy");
    // Keys are encoded by the same rule as values. Even the underscore is escaped, which many URL
    // encoders leave alone, so a general one put in its place would fail here.
    QTest::newRow("colon, apostrophe, underscore") << QByteArray("auth_challenge") << QByteArray("c0:1'_")
                                                   << QByteArray("auth%5Fchallenge=c0%3A1%27%5F");
    // Encoding works on bytes: one Cyrillic letter is two bytes in UTF-8 and gives two escapes, in
    // capital hex digits.
    QTest::newRow("utf-8") << QByteArray("user") << u"ё"_s.toUtf8() << QByteArray("user=%D1%91");
    QTest::newRow("empty value") << QByteArray("k") << QByteArray() << QByteArray("k=");
}

void TestCookies::flatForm()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, body);
    QCOMPARE(velmorix::flatForm({{key, value}}), body);
    // A second pair in front shows that pairs are joined by & in the order given and that an empty
    // value still keeps its equals sign.
    QCOMPARE(velmorix::flatForm({{"a", "1"}, {key, value}}), QByteArray("a=1&") + body);
}

void TestCookies::flatAnswer_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("pairs"); // key=value, sorted
    // The answer has no separators but line ends: a line with a key, then a line with its value.
    QTest::newRow("success") << QByteArray("ljsession\nws:a:1:b\nsuccess\nOK\n")
                             << QStringList{u"ljsession=ws:a:1:b"_s, u"success=OK"_s};
    QTest::newRow("failure") << QByteArray("success\nFAIL\nerrmsg\nInvalid password\n")
                             << QStringList{u"errmsg=Invalid password"_s, u"success=FAIL"_s};
    QTest::newRow("CR LF") << QByteArray("success\r\nOK\r\n") << QStringList{u"success=OK"_s};
    QTest::newRow("no last line end") << QByteArray("success\nOK") << QStringList{u"success=OK"_s};
    // The text ends before the value's line, so the key is left out. In the next row that line
    // exists but is empty, and the key is kept with an empty value.
    QTest::newRow("key without value") << QByteArray("success\nOK\nerrmsg\n") << QStringList{u"success=OK"_s};
    QTest::newRow("empty value") << QByteArray("a\n\nb\nc\n") << QStringList{u"a="_s, u"b=c"_s};
    // A repeated key does not replace the first, so a later FAIL leaves the OK standing.
    QTest::newRow("first value stands")
        << QByteArray("success\nOK\nsuccess\nFAIL\n") << QStringList{u"success=OK"_s};
    QTest::newRow("nothing") << QByteArray() << QStringList();
}

void TestCookies::flatAnswer()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, pairs);
    const QHash<QByteArray, QByteArray> parsed = parseFlatAnswer(body);
    QStringList actual;
    for (auto it = parsed.cbegin(); it != parsed.cend(); ++it)
        actual << QString::fromUtf8(it.key() + '=' + it.value());
    // QHash has no fixed order, so the pairs are sorted before they are compared with the table's
    // sorted list.
    actual.sort();
    QCOMPARE(actual, pairs);
}

void TestCookies::serviceMessageShownSafely_data()
{
    QTest::addColumn<QByteArray>("errmsg");
    QTest::addColumn<QString>("shown");
    const QString bad(QChar(QChar::ReplacementCharacter));
    QTest::newRow("plain") << QByteArray("Invalid password") << u"Invalid password"_s;
    QTest::newRow("Cyrillic") << QByteArray("\xd0\x9d\xd0\xb5\xd1\x82") << u"\u041d\u0435\u0442"_s;
    // Escape, bell and escape each become one replacement character. What followed them stays as
    // plain text, since a terminal acts on "[2J" only after an escape.
    QTest::newRow("terminal escape, bell")
        << QByteArray("\x1b]0;owned\x07\x1b[2JInvalid") << bad + u"]0;owned"_s + bad + bad + u"[2JInvalid"_s;
    // On a terminal the carriage return would let "fake" be written over "real"; replaced, it
    // leaves both to be read.
    QTest::newRow("CR hides the start") << QByteArray("real\rfake") << u"real"_s + bad + u"fake"_s;
    // The first two bytes are U+009B in UTF-8, which some terminals take for an escape and a
    // bracket in one. The literal is split because "31" would otherwise be read as more hex digits
    // of \x9b.
    QTest::newRow("C1 control, DEL") << QByteArray("a\xc2\x9b"
                                                   "31mb\x7f")
                                     << u"a"_s + bad + u"31mb"_s + bad;
    // The three bytes are U+202E, which reverses the direction of the text after it. It is no
    // control byte, so a check of single bytes would miss it.
    QTest::newRow("direction override") << QByteArray("x\xe2\x80\xaey") << u"x"_s + bad + u"y"_s;
    QTest::newRow("bad UTF-8") << QByteArray("a\xff") << u"a"_s + bad;
    // The ellipsis comes on top of the limit, so a shortened message is kMaxServiceMessageChars +
    // 1 characters long.
    QTest::newRow("long") << QByteArray(5000, 'x') << QString(kMaxServiceMessageChars, u'x') + QChar(0x2026);
    // Each stray byte gives a replacement character of its own, and the limit applies to those as
    // to any others.
    QTest::newRow("long and no UTF-8")
        << QByteArray(1000, '\xa6')
        << QString(kMaxServiceMessageChars, QChar(QChar::ReplacementCharacter)) + QChar(0x2026);
    // A message exactly at the limit is shown whole, without the ellipsis.
    QTest::newRow("exactly the most")
        << QByteArray(kMaxServiceMessageChars, 'y') << QString(kMaxServiceMessageChars, u'y');
    // The replace call turns 1000 single bytes into 1000 letters of two bytes each. The limit
    // counts characters: a cut by bytes would show half as many letters, or split one.
    QTest::newRow("long Cyrillic") << QByteArray(1000, '\xd1').replace("\xd1", "\xd1\x8f")
                                   << QString(kMaxServiceMessageChars, QChar(0x44f)) + QChar(0x2026);
}

void TestCookies::serviceMessageShownSafely()
{
    QFETCH(QByteArray, errmsg);
    QFETCH(QString, shown);
    QCOMPARE(serviceMessage(errmsg), shown);
}

void TestCookies::storedLineRoundTrip_data()
{
    QTest::addColumn<QString>("line"); // as describe() gives it
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<bool>("secure");
    QTest::addColumn<qint64>("expiry");
    // The rows give only the cookie and its description. The stored form is not spelled out, so it
    // may change as long as reading gives back what was written.
    QTest::newRow("domain session cookie") << u"ljsession=v .lj.test / session"_s << QByteArray("ljsession")
                                           << u".lj.test"_s << false << qint64(0);
    QTest::newRow("host-only secure") << u"n=v www.lj.test / secure 2000000000"_s << QByteArray("n")
                                      << u"www.lj.test"_s << true << qint64(2'000'000'000);
    // The address must come back without a dot, still host-only.
    QTest::newRow("address") << u"n=v 127.0.0.1 / session"_s << QByteArray("n") << u"127.0.0.1"_s << false
                             << qint64(0);
}

void TestCookies::storedLineRoundTrip()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, name);
    QFETCH(QString, domain);
    QFETCH(bool, secure);
    QFETCH(qint64, expiry);
    QNetworkCookie c = cookie(name, domain, expiry);
    // cookie() leaves the flag unset, so it is set here, before the line is written.
    c.setSecure(secure);
    QCOMPARE(describe(cookieOfLine(storedLine(c))), line);
    // An empty line gives a cookie without a name, which a caller can test for to tell that
    // nothing was read.
    QVERIFY(cookieOfLine(QByteArray()).name().isEmpty());
}

// Runs on a QCoreApplication, so no display is needed. The include below is required because a
// class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestCookies)
#include "tst_cookies.moc"
