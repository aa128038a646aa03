// Link addresses against what headless Chromium's a.href gave for each value (base
// "http://news.test/dir/page.html?q#f", the page in UTF-8 unless a charset is named): the parser
// alone and with the hand-made shortcut for plain web addresses.
#include "page/Href.h"
#include "page/UrlParser.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace velmorix;

namespace {

const QString kBase = u"http://news.test/dir/page.html?q#f"_s;

} // namespace

class TestUrl : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void asChromiumGivesIt_data();
    void asChromiumGivesIt();
    void parts_data();
    void parts();
};

void TestUrl::asChromiumGivesIt_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("expected"); // a value that is no address: as written

    QTest::newRow("x-apple-data-detectors://4")
        << u"x-apple-data-detectors://4"_s << QByteArray("") << u"x-apple-data-detectors://4"_s;
    QTest::newRow("http://Du bist halle")
        << u"http://Du bist halle"_s << QByteArray("") << u"http://du%20bist%20halle/"_s;
    QTest::newRow("http://a\"b/") << u"http://a\"b/"_s << QByteArray("") << u"http://a\"b/"_s;
    QTest::newRow("http://a<b/") << u"http://a<b/"_s << QByteArray("") << u"http://a<b/"_s;
    QTest::newRow("http://a^b/") << u"http://a^b/"_s << QByteArray("") << u"http://a^b/"_s;
    QTest::newRow("http://a|b/") << u"http://a|b/"_s << QByteArray("") << u"http://a|b/"_s;
    QTest::newRow("http://a%b/") << u"http://a%b/"_s << QByteArray("") << u"http://a%b/"_s;
    QTest::newRow("http://a`b/") << u"http://a`b/"_s << QByteArray("") << u"http://a`b/"_s;
    QTest::newRow("http://a{b/") << u"http://a{b/"_s << QByteArray("") << u"http://a{b/"_s;
    QTest::newRow("http://-") << u"http://-"_s << QByteArray("") << u"http://-/"_s;
    QTest::newRow("http://www.x..de") << u"http://www.x..de"_s << QByteArray("") << u"http://www.x..de/"_s;
    QTest::newRow("http://EXAMPLE.com:80/a/./b/../c")
        << u"http://EXAMPLE.com:80/a/./b/../c"_s << QByteArray("") << u"http://example.com/a/c"_s;
    QTest::newRow("ref:idart-560}") << u"ref:idart-560}"_s << QByteArray("") << u"ref:idart-560}"_s;
    QTest::newRow("whatsapp://send?text=a b\\nc")
        << u"whatsapp://send?text=a b\\nc"_s << QByteArray("") << u"whatsapp://send?text=a%20b\\nc"_s;
    QTest::newRow("#a#b") << u"#a#b"_s << QByteArray("") << u"http://news.test/dir/page.html?q#a#b"_s;
    QTest::newRow("http://0x7f.1/") << u"http://0x7f.1/"_s << QByteArray("") << u"http://127.0.0.1/"_s;
    QTest::newRow("http://[::1:0:0:2]/")
        << u"http://[::1:0:0:2]/"_s << QByteArray("") << u"http://[::1:0:0:2]/"_s;
    QTest::newRow("http://Illegale Müllentsorgung") << u"http://Illegale Müllentsorgung"_s << QByteArray("")
                                                    << u"http://xn--illegale%20mllentsorgung-6sc/"_s;
    QTest::newRow("http://a*b/") << u"http://a*b/"_s << QByteArray("") << u"http://a%2Ab/"_s;
    QTest::newRow("http://a'b/") << u"http://a'b/"_s << QByteArray("") << u"http://a'b/"_s;
    QTest::newRow("http://a;b/") << u"http://a;b/"_s << QByteArray("") << u"http://a;b/"_s;
    QTest::newRow("http://a=b/") << u"http://a=b/"_s << QByteArray("") << u"http://a=b/"_s;
    QTest::newRow("http://a!b/") << u"http://a!b/"_s << QByteArray("") << u"http://a!b/"_s;
    QTest::newRow("http://a&b/") << u"http://a&b/"_s << QByteArray("") << u"http://a&b/"_s;
    QTest::newRow("http://a,b/") << u"http://a,b/"_s << QByteArray("") << u"http://a,b/"_s;
    QTest::newRow("http://a(b/") << u"http://a(b/"_s << QByteArray("") << u"http://a(b/"_s;
    QTest::newRow("http://a$b/") << u"http://a$b/"_s << QByteArray("") << u"http://a$b/"_s;
    QTest::newRow("http://a+b/") << u"http://a+b/"_s << QByteArray("") << u"http://a+b/"_s;
    QTest::newRow("http://a~b/") << u"http://a~b/"_s << QByteArray("") << u"http://a~b/"_s;
    QTest::newRow("http://a_b/") << u"http://a_b/"_s << QByteArray("") << u"http://a_b/"_s;
    QTest::newRow("http://a}b/") << u"http://a}b/"_s << QByteArray("") << u"http://a}b/"_s;
    QTest::newRow("http://a\\b/") << u"http://a\\b/"_s << QByteArray("") << u"http://a/b/"_s;
    QTest::newRow("http://a>b/") << u"http://a>b/"_s << QByteArray("") << u"http://a>b/"_s;
    QTest::newRow("http://a#b/") << u"http://a#b/"_s << QByteArray("") << u"http://a/#b/"_s;
    QTest::newRow("http://a?b/") << u"http://a?b/"_s << QByteArray("") << u"http://a/?b/"_s;
    QTest::newRow("http://a:b/") << u"http://a:b/"_s << QByteArray("") << u"http://a:b/"_s;
    QTest::newRow("http://a@b/") << u"http://a@b/"_s << QByteArray("") << u"http://a@b/"_s;
    QTest::newRow("http://a%20b/") << u"http://a%20b/"_s << QByteArray("") << u"http://a%20b/"_s;
    QTest::newRow("http://a%41b/") << u"http://a%41b/"_s << QByteArray("") << u"http://aab/"_s;
    QTest::newRow("http://ünicode.de/")
        << u"http://ünicode.de/"_s << QByteArray("") << u"http://xn--nicode-2ya.de/"_s;
    QTest::newRow("http://xn--a.de/") << u"http://xn--a.de/"_s << QByteArray("") << u"http://xn--a.de/"_s;
    QTest::newRow("http://1.2.3.4.5/") << u"http://1.2.3.4.5/"_s << QByteArray("") << u"http://1.2.3.4.5/"_s;
    QTest::newRow("http://999999999999/")
        << u"http://999999999999/"_s << QByteArray("") << u"http://999999999999/"_s;
    QTest::newRow("http://a.1/") << u"http://a.1/"_s << QByteArray("") << u"http://a.1/"_s;
    QTest::newRow("http://1.a/") << u"http://1.a/"_s << QByteArray("") << u"http://1.a/"_s;
    QTest::newRow("foo://Host Name/a b")
        << u"foo://Host Name/a b"_s << QByteArray("") << u"foo://Host Name/a b"_s;
    QTest::newRow("foo://h/\\x") << u"foo://h/\\x"_s << QByteArray("") << u"foo://h/\\x"_s;
    QTest::newRow("foo:a b#c d") << u"foo:a b#c d"_s << QByteArray("") << u"foo:a b#c%20d"_s;
    QTest::newRow("http:x") << u"http:x"_s << QByteArray("") << u"http://news.test/dir/x"_s;
    QTest::newRow("http://u:p@h/") << u"http://u:p@h/"_s << QByteArray("") << u"http://u:p@h/"_s;
    QTest::newRow("http://:@h/") << u"http://:@h/"_s << QByteArray("") << u"http://h/"_s;
    QTest::newRow("http://h:0080/") << u"http://h:0080/"_s << QByteArray("") << u"http://h/"_s;
    QTest::newRow("http://h:65536/") << u"http://h:65536/"_s << QByteArray("") << u"http://h:65536/"_s;
    QTest::newRow("//h/p") << u"//h/p"_s << QByteArray("") << u"http://h/p"_s;
    QTest::newRow("/a/../../b") << u"/a/../../b"_s << QByteArray("") << u"http://news.test/b"_s;
    QTest::newRow("?q r\"<>`") << u"?q r\"<>`"_s << QByteArray("")
                               << u"http://news.test/dir/page.html?q%20r%22%3C%3E`"_s;
    QTest::newRow("?'") << u"?'"_s << QByteArray("") << u"http://news.test/dir/page.html?%27"_s;
    QTest::newRow("#'\"<> `{") << u"#'\"<> `{"_s << QByteArray("")
                               << u"http://news.test/dir/page.html?q#'%22%3C%3E%20%60{"_s;
    QTest::newRow("http://h/p%zz") << u"http://h/p%zz"_s << QByteArray("") << u"http://h/p%zz"_s;
    QTest::newRow("http://h/a b\"<>`{}|^")
        << u"http://h/a b\"<>`{}|^"_s << QByteArray("") << u"http://h/a%20b%22%3C%3E%60%7B%7D%7C%5E"_s;
    QTest::newRow("HTTP://H/") << u"HTTP://H/"_s << QByteArray("") << u"http://h/"_s;
    QTest::newRow("http://%41.com/") << u"http://%41.com/"_s << QByteArray("") << u"http://a.com/"_s;
    QTest::newRow("http://%zz.com/") << u"http://%zz.com/"_s << QByteArray("") << u"http://%zz.com/"_s;
    QTest::newRow("http://a%00b/") << u"http://a%00b/"_s << QByteArray("") << u"http://a%00b/"_s;
    QTest::newRow("http://a%2eb/") << u"http://a%2eb/"_s << QByteArray("") << u"http://a.b/"_s;
    QTest::newRow("file:///c:/x") << u"file:///c:/x"_s << QByteArray("") << u"file:///c:/x"_s;
    QTest::newRow("data:text/html,a b")
        << u"data:text/html,a b"_s << QByteArray("") << u"data:text/html,a b"_s;
    QTest::newRow("http://a..b/") << u"http://a..b/"_s << QByteArray("") << u"http://a..b/"_s;
    QTest::newRow("http://.a/") << u"http://.a/"_s << QByteArray("") << u"http://.a/"_s;
    QTest::newRow("http://a./") << u"http://a./"_s << QByteArray("") << u"http://a./"_s;
    QTest::newRow("http://ß.de/") << u"http://ß.de/"_s << QByteArray("") << u"http://xn--zca.de/"_s;
    QTest::newRow("http://a b.de/p") << u"http://a b.de/p"_s << QByteArray("") << u"http://a%20b.de/p"_s;
    QTest::newRow("http://a%7fb/") << u"http://a%7fb/"_s << QByteArray("") << u"http://a%7fb/"_s;
    QTest::newRow("http://a%01b/") << u"http://a%01b/"_s << QByteArray("") << u"http://a%01b/"_s;
    QTest::newRow("http://a b/") << u"http://a b/"_s << QByteArray("") << u"http://a%20b/"_s;
    QTest::newRow("http://a%2Ab/") << u"http://a%2Ab/"_s << QByteArray("") << u"http://a%2Ab/"_s;
    QTest::newRow("foo://a*b/") << u"foo://a*b/"_s << QByteArray("") << u"foo://a*b/"_s;
    QTest::newRow("foo://a\"b/") << u"foo://a\"b/"_s << QByteArray("") << u"foo://a\"b/"_s;
    QTest::newRow("foo://a{b/") << u"foo://a{b/"_s << QByteArray("") << u"foo://a{b/"_s;
    QTest::newRow("foo://A%41b/") << u"foo://A%41b/"_s << QByteArray("") << u"foo://A%41b/"_s;
    QTest::newRow("foo://ü/") << u"foo://ü/"_s << QByteArray("") << u"foo://%C3%BC/"_s;
    QTest::newRow("http://09/") << u"http://09/"_s << QByteArray("") << u"http://09/"_s;
    QTest::newRow("http://0x/") << u"http://0x/"_s << QByteArray("") << u"http://0.0.0.0/"_s;
    QTest::newRow("http://1.08/") << u"http://1.08/"_s << QByteArray("") << u"http://1.08/"_s;
    QTest::newRow("http://1..2/") << u"http://1..2/"_s << QByteArray("") << u"http://1..2/"_s;
    QTest::newRow("http://1.2./") << u"http://1.2./"_s << QByteArray("") << u"http://1.0.0.2/"_s;
    QTest::newRow("http://0xffffffff/")
        << u"http://0xffffffff/"_s << QByteArray("") << u"http://255.255.255.255/"_s;
    QTest::newRow("http://4294967296/")
        << u"http://4294967296/"_s << QByteArray("") << u"http://4294967296/"_s;
    QTest::newRow("http://[1::]/") << u"http://[1::]/"_s << QByteArray("") << u"http://[1::]/"_s;
    QTest::newRow("http://[1:0:0:0:0:0:0:1]/")
        << u"http://[1:0:0:0:0:0:0:1]/"_s << QByteArray("") << u"http://[1::1]/"_s;
    QTest::newRow("http://[::ffff:1.2.3.4]/")
        << u"http://[::ffff:1.2.3.4]/"_s << QByteArray("") << u"http://[::ffff:102:304]/"_s;
    QTest::newRow("http://[zz]/") << u"http://[zz]/"_s << QByteArray("") << u"http://[zz]/"_s;
    QTest::newRow("http://a..1/") << u"http://a..1/"_s << QByteArray("") << u"http://a..1/"_s;
    QTest::newRow("http://xn--/") << u"http://xn--/"_s << QByteArray("") << u"http://xn--/"_s;
    QTest::newRow("http://xn--zz-.de/")
        << u"http://xn--zz-.de/"_s << QByteArray("") << u"http://xn--zz-.de/"_s;
    QTest::newRow("http://-a-.de/") << u"http://-a-.de/"_s << QByteArray("") << u"http://-a-.de/"_s;
    QTest::newRow("http://a—b.de/") << u"http://a—b.de/"_s << QByteArray("") << u"http://xn--ab-71t.de/"_s;
    QTest::newRow("http://ａ.de/") << u"http://ａ.de/"_s << QByteArray("") << u"http://a.de/"_s;
    QTest::newRow("http://Ⅻ.de") << u"http://Ⅻ.de"_s << QByteArray("") << u"http://xii.de/"_s;
    QTest::newRow("http://a.b~c/") << u"http://a.b~c/"_s << QByteArray("") << u"http://a.b~c/"_s;
    QTest::newRow("mailto:a b@c?x y") << u"mailto:a b@c?x y"_s << QByteArray("") << u"mailto:a b@c?x%20y"_s;
    QTest::newRow("x:/a/../b") << u"x:/a/../b"_s << QByteArray("") << u"x:/b"_s;
    QTest::newRow("x://h/a/../b") << u"x://h/a/../b"_s << QByteArray("") << u"x://h/b"_s;
    QTest::newRow("x:a/../b") << u"x:a/../b"_s << QByteArray("") << u"x:a/../b"_s;
    QTest::newRow("x:") << u"x:"_s << QByteArray("") << u"x:"_s;
    QTest::newRow("x:/") << u"x:/"_s << QByteArray("") << u"x:/"_s;
    QTest::newRow("x://") << u"x://"_s << QByteArray("") << u"x://"_s;
    QTest::newRow("http://") << u"http://"_s << QByteArray("") << u"http://"_s;
    QTest::newRow("http:///a") << u"http:///a"_s << QByteArray("") << u"http://a/"_s;
    QTest::newRow("http:/a") << u"http:/a"_s << QByteArray("") << u"http://news.test/a"_s;
    QTest::newRow("https:/\\h") << u"https:/\\h"_s << QByteArray("") << u"https://h/"_s;
    QTest::newRow("x:\\\\h") << u"x:\\\\h"_s << QByteArray("") << u"x:\\\\h"_s;
    QTest::newRow("http://h?a#b#c") << u"http://h?a#b#c"_s << QByteArray("") << u"http://h/?a#b#c"_s;
    QTest::newRow("javascript:void(0)")
        << u"javascript:void(0)"_s << QByteArray("") << u"javascript:void(0)"_s;
    QTest::newRow("http://h/%2e/a") << u"http://h/%2e/a"_s << QByteArray("") << u"http://h/a"_s;
    QTest::newRow("http://h/a/%2E%2e/b") << u"http://h/a/%2E%2e/b"_s << QByteArray("") << u"http://h/b"_s;
    QTest::newRow("http://h/a/.%2e") << u"http://h/a/.%2e"_s << QByteArray("") << u"http://h/"_s;
    QTest::newRow("http://h/a?x=1#x y")
        << u"http://h/a?x=1#x y"_s << QByteArray("") << u"http://h/a?x=1#x%20y"_s;
    QTest::newRow("http://h:/") << u"http://h:/"_s << QByteArray("") << u"http://h/"_s;
    QTest::newRow("http://h:21/") << u"http://h:21/"_s << QByteArray("") << u"http://h:21/"_s;
    QTest::newRow("ftp://h:21/") << u"ftp://h:21/"_s << QByteArray("") << u"ftp://h/"_s;
    QTest::newRow("ws://h:80/") << u"ws://h:80/"_s << QByteArray("") << u"ws://h/"_s;
    QTest::newRow("wss://h:443/") << u"wss://h:443/"_s << QByteArray("") << u"wss://h/"_s;
    QTest::newRow("http://u@/") << u"http://u@/"_s << QByteArray("") << u"http://u@/"_s;
    QTest::newRow(" http://a<b/ ") << u" http://a<b/ "_s << QByteArray("") << u" http://a<b/ "_s;
    QTest::newRow("mailto:a?b='c\"d") << u"mailto:a?b='c\"d"_s << QByteArray("") << u"mailto:a?b=%27c%22d"_s;
    QTest::newRow("javascript:alert('x y')")
        << u"javascript:alert('x y')"_s << QByteArray("") << u"javascript:alert('x y')"_s;
    QTest::newRow("tel:+1 2?a'b#c'd") << u"tel:+1 2?a'b#c'd"_s << QByteArray("") << u"tel:+1 2?a%27b#c'd"_s;
    QTest::newRow("x:a b ?c") << u"x:a b ?c"_s << QByteArray("") << u"x:a b ?c"_s;
    QTest::newRow("x:a b  ") << u"x:a b  "_s << QByteArray("") << u"x:a b"_s;
    QTest::newRow("http://h/a|b") << u"http://h/a|b"_s << QByteArray("") << u"http://h/a%7Cb"_s;
    QTest::newRow("http://[::1]:80/") << u"http://[::1]:80/"_s << QByteArray("") << u"http://[::1]/"_s;
    QTest::newRow("http://h/?a|b{}^") << u"http://h/?a|b{}^"_s << QByteArray("") << u"http://h/?a|b{}^"_s;
    QTest::newRow("http://h/#a|b{}^") << u"http://h/#a|b{}^"_s << QByteArray("") << u"http://h/#a|b{}^"_s;
    QTest::newRow("http://a%2Fb/") << u"http://a%2Fb/"_s << QByteArray("") << u"http://a%2Fb/"_s;
    QTest::newRow("http://a%3Ab/") << u"http://a%3Ab/"_s << QByteArray("") << u"http://a%3Ab/"_s;
    QTest::newRow("http://a%23b/") << u"http://a%23b/"_s << QByteArray("") << u"http://a%23b/"_s;
    QTest::newRow("http://a%5Cb/") << u"http://a%5Cb/"_s << QByteArray("") << u"http://a%5Cb/"_s;
    QTest::newRow("http://a%5Eb/") << u"http://a%5Eb/"_s << QByteArray("") << u"http://a%5Eb/"_s;
    QTest::newRow("http://a%7Cb/") << u"http://a%7Cb/"_s << QByteArray("") << u"http://a%7Cb/"_s;
    QTest::newRow("http://a%2520b/") << u"http://a%2520b/"_s << QByteArray("") << u"http://a%2520b/"_s;
    QTest::newRow("http://a%3Cb/") << u"http://a%3Cb/"_s << QByteArray("") << u"http://a%3Cb/"_s;
    QTest::newRow("http://a%3Eb/") << u"http://a%3Eb/"_s << QByteArray("") << u"http://a%3Eb/"_s;
    QTest::newRow("http://a%22b/") << u"http://a%22b/"_s << QByteArray("") << u"http://a\"b/"_s;
    QTest::newRow("http://a%7Bb/") << u"http://a%7Bb/"_s << QByteArray("") << u"http://a{b/"_s;
    QTest::newRow("http://a%25b/") << u"http://a%25b/"_s << QByteArray("") << u"http://a%25b/"_s;
    QTest::newRow("file://localhost/x")
        << u"file://localhost/x"_s << QByteArray("") << u"file://localhost/x"_s;
    QTest::newRow("file://h/x") << u"file://h/x"_s << QByteArray("") << u"file://h/x"_s;
    QTest::newRow("file:x") << u"file:x"_s << QByteArray("") << u"file:///x"_s;
    QTest::newRow("http://ü%20b/") << u"http://ü%20b/"_s << QByteArray("") << u"http://xn--%20b-zra/"_s;
    QTest::newRow("http://xn--ls8h.la/")
        << u"http://xn--ls8h.la/"_s << QByteArray("") << u"http://xn--ls8h.la/"_s;
    QTest::newRow("http://ab--c.de") << u"http://ab--c.de"_s << QByteArray("") << u"http://ab--c.de/"_s;
    QTest::newRow("http://a%C3%BCb/") << u"http://a%C3%BCb/"_s << QByteArray("") << u"http://xn--ab-xka/"_s;
    QTest::newRow("http://a%FFb/") << u"http://a%FFb/"_s << QByteArray("") << u"http://a%FFb/"_s;
    QTest::newRow("http://١.de/") << u"http://١.de/"_s << QByteArray("") << u"http://١.de/"_s;
    QTest::newRow("http://a‍b/") << u"http://a‍b/"_s << QByteArray("") << u"http://a‍b/"_s;
    QTest::newRow("http://a.xn--/") << u"http://a.xn--/"_s << QByteArray("") << u"http://a.xn--/"_s;
    QTest::newRow("http://Ü.DE/") << u"http://Ü.DE/"_s << QByteArray("") << u"http://xn--tda.de/"_s;
    QTest::newRow("http://a/b/c/../../../../d")
        << u"http://a/b/c/../../../../d"_s << QByteArray("") << u"http://a/d"_s;
    QTest::newRow("x://h:8080/") << u"x://h:8080/"_s << QByteArray("") << u"x://h:8080/"_s;
    QTest::newRow("x://h:0/") << u"x://h:0/"_s << QByteArray("") << u"x://h:0/"_s;
    QTest::newRow("x://u:p@h/") << u"x://u:p@h/"_s << QByteArray("") << u"x://u:p@h/"_s;
    QTest::newRow("http://u p:q r@h/")
        << u"http://u p:q r@h/"_s << QByteArray("") << u"http://u%20p:q%20r@h/"_s;
    QTest::newRow("http://a@b@c/") << u"http://a@b@c/"_s << QByteArray("") << u"http://a%40b@c/"_s;
    QTest::newRow("http://h/a\\b?c\\d#e\\f")
        << u"http://h/a\\b?c\\d#e\\f"_s << QByteArray("") << u"http://h/a/b?c\\d#e\\f"_s;
    QTest::newRow("x:/.//a") << u"x:/.//a"_s << QByteArray("") << u"x:/.//a"_s;
    QTest::newRow("x:/a/..//b") << u"x:/a/..//b"_s << QByteArray("") << u"x:/.//b"_s;
    QTest::newRow("http://h/./") << u"http://h/./"_s << QByteArray("") << u"http://h/"_s;
    QTest::newRow("http://h/.") << u"http://h/."_s << QByteArray("") << u"http://h/"_s;
    QTest::newRow("http://h/..") << u"http://h/.."_s << QByteArray("") << u"http://h/"_s;
    QTest::newRow("http://h/a/..") << u"http://h/a/.."_s << QByteArray("") << u"http://h/"_s;
    QTest::newRow("http:") << u"http:"_s << QByteArray("") << u"http://news.test/dir/page.html?q"_s;
    QTest::newRow("https:") << u"https:"_s << QByteArray("") << u"https:"_s;
    QTest::newRow("https:x") << u"https:x"_s << QByteArray("") << u"https://x/"_s;
    QTest::newRow("foo://h/?a'b") << u"foo://h/?a'b"_s << QByteArray("") << u"foo://h/?a%27b"_s;
    QTest::newRow("foo:x?a'b") << u"foo:x?a'b"_s << QByteArray("") << u"foo:x?a%27b"_s;
    QTest::newRow("ws://h/?a'b") << u"ws://h/?a'b"_s << QByteArray("") << u"ws://h/?a%27b"_s;
    QTest::newRow("foo://h/a|b^{}`") << u"foo://h/a|b^{}`"_s << QByteArray("")
                                     << u"foo://h/a%7Cb%5E%7B%7D%60"_s;
    QTest::newRow("foo://h/a b") << u"foo://h/a b"_s << QByteArray("") << u"foo://h/a%20b"_s;
    QTest::newRow("foo://h:99999/") << u"foo://h:99999/"_s << QByteArray("") << u"foo://h:99999/"_s;
    QTest::newRow("foo://[::1]/") << u"foo://[::1]/"_s << QByteArray("") << u"foo://[::1]/"_s;
    QTest::newRow("foo://a%zz/") << u"foo://a%zz/"_s << QByteArray("") << u"foo://a%zz/"_s;
    QTest::newRow("foo://a^b/") << u"foo://a^b/"_s << QByteArray("") << u"foo://a^b/"_s;
    QTest::newRow("foo://a%b/") << u"foo://a%b/"_s << QByteArray("") << u"foo://a%b/"_s;
    QTest::newRow("http://a/?ü") << u"http://a/?ü"_s << QByteArray("") << u"http://a/?%C3%BC"_s;
    QTest::newRow("http://a/#ü") << u"http://a/#ü"_s << QByteArray("") << u"http://a/#%C3%BC"_s;
    QTest::newRow("data:ü") << u"data:ü"_s << QByteArray("") << u"data:%C3%BC"_s;
    QTest::newRow("http://a/ü") << u"http://a/ü"_s << QByteArray("") << u"http://a/%C3%BC"_s;
    QTest::newRow("http://a/%") << u"http://a/%"_s << QByteArray("") << u"http://a/%"_s;
    QTest::newRow("file:///C|/x") << u"file:///C|/x"_s << QByteArray("") << u"file:///C%7C/x"_s;
    QTest::newRow("file:///C:/../x") << u"file:///C:/../x"_s << QByteArray("") << u"file:///x"_s;
    QTest::newRow("..\\other.html?x=\\")
        << u"..\\other.html?x=\\"_s << QByteArray("") << u"http://news.test/other.html?x=\\"_s;
    QTest::newRow("http://h/?x=\\") << u"http://h/?x=\\"_s << QByteArray("") << u"http://h/?x=\\"_s;
    QTest::newRow("http://a/?ü€ (windows-1251)")
        << u"http://a/?ü€"_s << QByteArray("windows-1251") << u"http://a/?%26%23252%3B%88"_s;
    QTest::newRow("ws://a/?ü€ (windows-1251)")
        << u"ws://a/?ü€"_s << QByteArray("windows-1251") << u"ws://a/?%26%23252%3B%88"_s;
    QTest::newRow("foo://a/?ü€ (windows-1251)")
        << u"foo://a/?ü€"_s << QByteArray("windows-1251") << u"foo://a/?%26%23252%3B%88"_s;
    QTest::newRow("http://a/#ü€ (windows-1251)")
        << u"http://a/#ü€"_s << QByteArray("windows-1251") << u"http://a/#%C3%BC%E2%82%AC"_s;
    QTest::newRow("mailto:x?ü€ (windows-1251)")
        << u"mailto:x?ü€"_s << QByteArray("windows-1251") << u"mailto:x?%C3%BC%E2%82%AC"_s;
    QTest::newRow("foo:x?ü€ (windows-1251)")
        << u"foo:x?ü€"_s << QByteArray("windows-1251") << u"foo:x?%C3%BC%E2%82%AC"_s;
    QTest::newRow("javascript:x?ü€ (windows-1251)")
        << u"javascript:x?ü€"_s << QByteArray("windows-1251") << u"javascript:x?%C3%BC%E2%82%AC"_s;
    QTest::newRow("foo://h?ü€ (windows-1251)")
        << u"foo://h?ü€"_s << QByteArray("windows-1251") << u"foo://h?%26%23252%3B%88"_s;
    QTest::newRow("http://a＜b/ (windows-1251)")
        << u"http://a＜b/"_s << QByteArray("windows-1251") << u"http://a＜b/"_s;
    QTest::newRow("http://ü*b/ (windows-1251)")
        << u"http://ü*b/"_s << QByteArray("windows-1251") << u"http://xn--%2Ab-zra/"_s;
}

void TestUrl::asChromiumGivesIt()
{
    QFETCH(QString, href);
    QFETCH(QByteArray, charset);
    QFETCH(QString, expected);
    QCOMPARE(HrefResolver(kBase, charset).resolve(href), expected);
    if (charset.isEmpty())
        QCOMPARE(resolveHrefFully(kBase, href), expected);
}

void TestUrl::parts_data()
{
    QTest::addColumn<QString>("href");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QStringList>("path");
    QTest::addColumn<QString>("query");

    QTest::newRow("web address") << u"HTTP://u:p@Example.COM:8080/a/./b/../c?x#y"_s << u"http"_s
                                 << u"example.com"_s << 8080 << QStringList{u"a"_s, u"c"_s} << u"x"_s;
    QTest::newRow("opaque path") << u"mailto:someone@example.com?subject=Hi"_s << u"mailto"_s << QString()
                                 << -1 << QStringList{u"someone@example.com"_s} << u"subject=Hi"_s;
    QTest::newRow("opaque host keeps its case")
        << u"foo://Host:1/p"_s << u"foo"_s << u"Host"_s << 1 << QStringList{u"p"_s} << QString();
    QTest::newRow("IPv6 compressed") << u"http://[0:0:0:0:1:0:0:0]/"_s << u"http"_s << u"[::1:0:0:0]"_s << -1
                                     << QStringList{QString()} << QString();
}

void TestUrl::parts()
{
    QFETCH(QString, href);
    const std::optional<ParsedUrl> url = parseUrl(href);
    QVERIFY(url);
    QTEST(url->scheme, "scheme");
    QTEST(url->host.value_or(QString()), "host");
    QTEST(url->port, "port");
    QTEST(url->path, "path");
    QTEST(url->query.value_or(QString()), "query");
}

QTEST_GUILESS_MAIN(TestUrl)
#include "tst_url.moc"
