// Page parsing: link resolution, innerText, charsets, content types, pathological pages.
#include "page/Charset.h"
#include "page/Href.h"
#include "page/PageParser.h"

#include <QHash>
#include <QTest>

#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using namespace velmorix;

namespace {

// "Съешь ещё этих мягких булок" in the charsets of Russian pages (bytes from iconv).
const QString kRussian = u"Съешь ещё этих мягких булок"_s;
// One byte for each of the 27 characters. No byte is NUL, so the constructor that measures the
// string by its terminator takes them all.
const QByteArray
    kRussian1251("\xd1\xfa\xe5\xf8\xfc\x20\xe5\xf9\xb8\x20\xfd\xf2\xe8\xf5\x20\xec\xff\xe3\xea\xe8\xf5"
                 "\x20\xe1\xf3\xeb\xee\xea");
const QByteArray
    kRussianKoi8("\xf3\xdf\xc5\xdb\xd8\x20\xc5\xdd\xa3\x20\xdc\xd4\xc9\xc8\x20\xcd\xd1\xc7\xcb\xc9\xc8"
                 "\x20\xc2\xd5\xcc\xcf\xcb");
// The KOI8-R bytes misread as windows-1251.
const QString kKoi8ReadAs1251 = u"уЯЕЫШ ЕЭЈ ЬФЙИ НСЗЛЙИ ВХМПЛ"_s;

// N is deduced from the literal and counts the terminator the compiler adds, hence N - 1. The
// QByteArray constructor without a length would stop at the first NUL. Pass literals here, not
// pointers, since a pointer carries no N.
template <std::size_t N> QByteArray raw(const char (&s)[N])
{
    return QByteArray(s, N - 1); // keeps NUL bytes inside
}

// Writes the two bytes of each UTF-16 code unit in the chosen order: U+0431 gives 31 04 in little
// endian and 04 31 in big endian. Characters beyond U+FFFF are already surrogate pairs in a
// QString and need no special care. No byte order mark is written; rows that want one put it in
// front.
QByteArray utf16(const QString &text, bool bBigEndian)
{
    QByteArray out;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        out += bBigEndian ? high : low;
        out += bBigEndian ? low : high;
    }
    return out;
}

// Takes the addresses in the order of document.links, duplicates included, so comparing the list
// also checks the order.
QStringList hrefsOf(const HtmlDocument &document)
{
    QStringList hrefs;
    for (const HtmlLink &link : document.links)
        hrefs << link.href;
    return hrefs;
}

const QByteArray kHtml = QByteArrayLiteral("text/html");
// The path ends in a slash, so a relative link such as post.html resolves to /2005/03/post.html.
// Many expected addresses below are built on this.
const QUrl kMonthUrl(u"https://ivory-lamp.livejournal.com/2005/03/"_s);

} // namespace

// Drives parsePage, decodePage, sniffCharset, errorPage and the two href resolvers from raw bytes
// to finished results. Most tests are table-driven pairs of slots. The last group builds its pages
// in loops, to check that size, depth and concurrent use change neither the result nor whether
// parsing finishes in reasonable time. The slots keep no members, so each can be run alone by
// name.
class TestPageParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void hrefs_data();
    void hrefs();
    void hrefQueryInPageCharset_data();
    void hrefQueryInPageCharset();
    void handResolutionAgreesWithParser_data();
    void handResolutionAgreesWithParser();
    void innerText_data();
    void innerText();
    void charsets_data();
    void charsets();
    void unlabelledCyrillic_data();
    void unlabelledCyrillic();
    void decodePageReplacesWhatItCannotRead_data();
    void decodePageReplacesWhatItCannotRead();
    void nulBytesKeepTheRestOfThePage_data();
    void nulBytesKeepTheRestOfThePage();
    void contentTypes_data();
    void contentTypes();
    void pagesWithoutBody_data();
    void pagesWithoutBody();
    void deeplyNestedPageIsReadWhole();
    void strayEndTagsAtDepthDoNotHang_data();
    void strayEndTagsAtDepthDoNotHang();
    void unclosedCommentsAreReadWhole();
    void parsesOnSeveralThreadsAtOnce();
    void errorPageNamesAddressAndFailure();
};

// The rows name the page's markup, the address it was finally fetched from, and the addresses its
// links must come out as, in document order.
void TestPageParser::hrefs_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QUrl>("finalUrl");
    QTest::addColumn<QStringList>("expected");

    // Has both a query and a fragment, to show which of them a short reference such as "?x", "#x"
    // or an empty one keeps.
    const QUrl post(u"https://ivory-lamp.livejournal.com/12345.html?style=mine#comments"_s);
    QTest::newRow("relative") << QByteArray("<a href=\"post.html\">p</a>") << kMonthUrl
                              << QStringList{u"https://ivory-lamp.livejournal.com/2005/03/post.html"_s};
    // Each "../" removes one directory: from /2005/03/ the first leads to /2005/ and the second to
    // the root.
    QTest::newRow("parent") << QByteArray("<a href=\"../../12345.html\">p</a>") << kMonthUrl
                            << QStringList{u"https://ivory-lamp.livejournal.com/12345.html"_s};
    QTest::newRow("absolute") << QByteArray("<a href=\"http://www.example.com/a/b?c=d\">x</a>") << kMonthUrl
                              << QStringList{u"http://www.example.com/a/b?c=d"_s};
    QTest::newRow("root-relative") << QByteArray("<a href=\"/profile\">x</a>") << kMonthUrl
                                   << QStringList{u"https://ivory-lamp.livejournal.com/profile"_s};
    QTest::newRow("scheme-relative") << QByteArray("<a href=\"//www.livejournal.com/login.bml\">x</a>")
                                     << kMonthUrl << QStringList{u"https://www.livejournal.com/login.bml"_s};
    QTest::newRow("base")
        << QByteArray("<head><base href=\"http://base.example/dir/\"></head><a href=\"p.html\">x</a>")
        << kMonthUrl << QStringList{u"http://base.example/dir/p.html"_s};
    // The first base is itself resolved against the page's address, giving /other/ on the same
    // host. The second base is ignored.
    QTest::newRow("relative base, first one counts")
        << QByteArray("<base href=\"/other/\"><base href=\"http://second.example/\"><a href=\"p.html\">x</a>")
        << kMonthUrl << QStringList{u"https://ivory-lamp.livejournal.com/other/p.html"_s};
    // The link stands before the base, yet the base applies to it. Links can therefore not be
    // given their final address until the base of the whole page is known.
    QTest::newRow("base after the link still counts")
        << QByteArray("<a href=\"p.html\">x</a><base href=\"http://base.example/\">") << kMonthUrl
        << QStringList{u"http://base.example/p.html"_s};
    QTest::newRow("base without href is no base")
        << QByteArray("<base target=\"_blank\"><a href=\"p.html\">x</a>") << kMonthUrl
        << QStringList{u"https://ivory-lamp.livejournal.com/2005/03/p.html"_s};
    // Resolution starts from the address after the redirect. Using the address first asked for
    // would put the link on the wrong host and path.
    QTest::newRow("after a redirect")
        << QByteArray("<a href=\"12345.html\">x</a>")
        << QUrl(u"https://www.livejournal.com/users/ivory_lamp/2005/03/"_s)
        << QStringList{u"https://www.livejournal.com/users/ivory_lamp/2005/03/12345.html"_s};
    // A reference that starts with "?" keeps the path and replaces query and fragment, so
    // style=mine disappears. The next row, with a bare fragment, keeps the query.
    QTest::newRow("query and fragment")
        << QByteArray("<a href=\"?thread=256#t256\">x</a>") << post
        << QStringList{u"https://ivory-lamp.livejournal.com/12345.html?thread=256#t256"_s};
    QTest::newRow("#top") << QByteArray("<a href=\"#top\">x</a>") << post
                          << QStringList{u"https://ivory-lamp.livejournal.com/12345.html?style=mine#top"_s};
    // An href without a value counts as an empty one: both are links to the page itself, with its
    // query but without #comments.
    QTest::newRow("empty href is the page, without fragment")
        << QByteArray("<a href=\"\">x</a><a href>y</a>") << post
        << QStringList{u"https://ivory-lamp.livejournal.com/12345.html?style=mine"_s,
                       u"https://ivory-lamp.livejournal.com/12345.html?style=mine"_s};
    // Blanks at the ends are stripped. Tabs and line breaks inside are removed too, even a tab
    // written as a character reference, so "po&#9;st2.ht\nml" reads post2.html.
    QTest::newRow("whitespace around and inside")
        << QByteArray("<a href=\"  \n post.html\t \">x</a><a href=\"po&#9;st2.ht\nml\">y</a>") << kMonthUrl
        << QStringList{u"https://ivory-lamp.livejournal.com/2005/03/post.html"_s,
                       u"https://ivory-lamp.livejournal.com/2005/03/post2.html"_s};
    // As Chromium gives them (the differential case "script and mail links as a browser gives them").
    QTest::newRow("javascript and mailto as a browser gives them")
        << QByteArray("<a href=\" javascript:void(0) \">x</a><a href=\"JavaScript:go('a b')\">y</a>"
                      "<a href=\"mailto:someone@example.com?subject=Hi there\">z</a>")
        << kMonthUrl
        << QStringList{u"javascript:void(0)"_s, u"javascript:go('a b')"_s,
                       u"mailto:someone@example.com?subject=Hi%20there"_s};
    QTest::newRow("quoting") << QByteArray("<a href='single.html'>x</a><a href=bare.html>y</a>") << kMonthUrl
                             << QStringList{u"https://ivory-lamp.livejournal.com/2005/03/single.html"_s,
                                            u"https://ivory-lamp.livejournal.com/2005/03/bare.html"_s};
    // An area counts as a link if it has an href. The one marked nohref has none and adds nothing.
    QTest::newRow("area element")
        << QByteArray(
               "<img usemap=\"#m\"><map name=\"m\"><area shape=\"rect\" coords=\"0,0,9,9\" href=\"/area\">"
               "<area shape=\"default\" nohref></map>")
        << kMonthUrl << QStringList{u"https://ivory-lamp.livejournal.com/area"_s};
    QTest::newRow("a without href is no link")
        << QByteArray("<a name=\"top\">anchor</a><a href=\"/y\">y</a>") << kMonthUrl
        << QStringList{u"https://ivory-lamp.livejournal.com/y"_s};
    QTest::newRow("upper case") << QByteArray("<A HREF=\"/UP.html\">x</A>") << kMonthUrl
                                << QStringList{u"https://ivory-lamp.livejournal.com/UP.html"_s};
    // Links inside hidden elements are listed although their text is left out of innerText, and a
    // repeated address is listed again.
    QTest::newRow("document order, duplicates kept, hidden ones too")
        << QByteArray("<a href=\"/1\">1</a><div style=\"display:none\"><a href=\"/2\">2</a></div>"
                      "<p><a href=\"/1\">again</a></p>")
        << kMonthUrl
        << QStringList{u"https://ivory-lamp.livejournal.com/1"_s, u"https://ivory-lamp.livejournal.com/2"_s,
                       u"https://ivory-lamp.livejournal.com/1"_s};
    // The content of script is text, not markup, and template and noscript content is not part of
    // the shown page, so just the last link counts.
    QTest::newRow("no links in script, template or noscript")
        << QByteArray("<script>document.write('<a href=\"/s\">s</a>');</script>"
                      "<template><a href=\"/t\">t</a></template><noscript><a href=\"/n\">n</a></noscript>"
                      "<a href=\"/real\">r</a>")
        << kMonthUrl << QStringList{u"https://ivory-lamp.livejournal.com/real"_s};
    QTest::newRow("entities decoded")
        << QByteArray("<a href=\"?a=1&amp;b=2\">x</a>") << kMonthUrl
        << QStringList{u"https://ivory-lamp.livejournal.com/2005/03/?a=1&b=2"_s};
    // A blank becomes %20 in the path and in the query. The Cyrillic path is percent-encoded from
    // its UTF-8 bytes, two per letter.
    QTest::newRow("spaces and non-ASCII percent-encoded")
        << QByteArray("<a href=\"my page.html?q=a b\">x</a><a href=\"/tag/журнал\">y</a>") << kMonthUrl
        << QStringList{u"https://ivory-lamp.livejournal.com/2005/03/my%20page.html?q=a%20b"_s,
                       u"https://ivory-lamp.livejournal.com/tag/%D0%B6%D1%83%D1%80%D0%BD%D0%B0%D0%BB"_s};
    QTest::newRow("international host in punycode")
        << QByteArray("<a href=\"http://пример.рф/\">x</a>") << kMonthUrl
        << QStringList{u"http://xn--e1afmkfd.xn--p1ai/"_s};
    // Scheme and host are lower-cased, port 80 is dropped as the default of http while 8443 stays,
    // and an empty path becomes "/".
    QTest::newRow("default port and empty path")
        << QByteArray("<a href=\"HTTP://Example.COM:80\">x</a><a href=\"https://example.com:8443\">y</a>")
        << kMonthUrl << QStringList{u"http://example.com/"_s, u"https://example.com:8443/"_s};
    // The backslash acts as a slash in the path but is kept as it is in the query. "..\other.html"
    // therefore climbs from /2005/03/ to /2005/.
    QTest::newRow("backslash is a slash in web addresses")
        << QByteArray("<a href=\"..\\other.html?x=\\\">x</a>") << kMonthUrl
        << QStringList{u"https://ivory-lamp.livejournal.com/2005/other.html?x=\\"_s};
    // With the page's own scheme and no slashes after it, the rest is read as a relative path.
    // With slashes, "post.html" would be a host name.
    QTest::newRow("same scheme without slashes is relative")
        << QByteArray("<a href=\"https:post.html\">x</a>") << kMonthUrl
        << QStringList{u"https://ivory-lamp.livejournal.com/2005/03/post.html"_s};
    // Existing escapes are neither decoded, upper-cased nor repaired: %41 is not turned into A,
    // and the invalid %zz passes through.
    QTest::newRow("escapes kept as written")
        << QByteArray("<a href=\"/a%2cb/%41?q=%2c%zz%41#f%2c\">x</a>") << kMonthUrl
        << QStringList{u"https://ivory-lamp.livejournal.com/a%2cb/%41?q=%2c%zz%41#f%2c"_s};
    // An unclosed IPv6 bracket and a missing host cannot be parsed. The link is kept with its text
    // unchanged rather than dropped, so the list still has an entry for it.
    QTest::newRow("not an address: as written")
        << QByteArray("<a href=\"http://[::1/\">x</a><a href=\"http://\">y</a>") << kMonthUrl
        << QStringList{u"http://[::1/"_s, u"http://"_s};
}

void TestPageParser::hrefs()
{
    QFETCH(QByteArray, html);
    QFETCH(QUrl, finalUrl);
    QFETCH(QStringList, expected);
    // The charset is fixed in the header because the non-ASCII rows are UTF-8 literals; the result
    // then does not depend on charset guessing.
    const HtmlDocument document = parsePage(html, QByteArrayLiteral("text/html; charset=utf-8"), finalUrl);
    QCOMPARE(hrefsOf(document), expected);
    // The document keeps the final address as given, fragment included, whatever a base element
    // says.
    QCOMPARE(document.url, finalUrl);
}

void TestPageParser::hrefQueryInPageCharset_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QStringList>("expected");

    // "привет" in windows-1251 and in KOI8-R; the path stays UTF-8, the fragment too.
    const QByteArray word1251("\xef\xf0\xe8\xe2\xe5\xf2");
    const QByteArray wordKoi8("\xd0\xd2\xc9\xd7\xc5\xd4");
    // The same word is encoded twice over: the path and fragment give UTF-8 escapes such as
    // %D0%BF, while the query gives the page's own bytes, %EF%F0 and so on. A server of that time
    // would not recognize its query otherwise.
    QTest::newRow("windows-1251")
        << QByteArray("<a href=\"/") + word1251 + "/?q=" + word1251 + "&amp;x=1#" + word1251 + "\">x</a>"
        << QByteArray("text/html; charset=windows-1251")
        << QStringList{u"https://ivory-lamp.livejournal.com/%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82/"
                       u"?q=%EF%F0%E8%E2%E5%F2&x=1#%D0%BF%D1%80%D0%B8%D0%B2%D0%B5%D1%82"_s};
    QTest::newRow("KOI8-R") << QByteArray("<a href=\"?q=") + wordKoi8 + "\">x</a>"
                            << QByteArray("text/html; charset=koi8-r")
                            << QStringList{
                                   u"https://ivory-lamp.livejournal.com/2005/03/?q=%D0%D2%C9%D7%C5%D4"_s};
    // KOI8-R has no euro sign, so the query carries the reference "&#8364;" itself,
    // percent-encoded as %26%238364%3B. The letter U+0416 exists there as byte F6.
    QTest::newRow("a character the charset lacks")
        << QByteArray("<a href=\"?q=&#8364;&#1046;\">x</a>") << QByteArray("text/html; charset=koi8-r")
        << QStringList{u"https://ivory-lamp.livejournal.com/2005/03/?q=%26%238364%3B%F6"_s};
    QTest::newRow("UTF-8 page") << QByteArray("<a href=\"?q=\xd0\xb6\">x</a>")
                                << QByteArray("text/html; charset=utf-8")
                                << QStringList{u"https://ivory-lamp.livejournal.com/2005/03/?q=%D0%B6"_s};
}

void TestPageParser::hrefQueryInPageCharset()
{
    QFETCH(QByteArray, html);
    QFETCH(QByteArray, contentType);
    QFETCH(QStringList, expected);
    QCOMPARE(hrefsOf(parsePage(html, contentType, kMonthUrl)), expected);
}

// Bases of differing shape: a directory, a file with query and fragment, a host with an upper-case
// letter and a default port, dot segments, and an escape in the path.
void TestPageParser::handResolutionAgreesWithParser_data()
{
    QTest::addColumn<QUrl>("base");
    QTest::newRow("month page") << kMonthUrl;
    QTest::newRow("post with query and fragment")
        << QUrl(u"https://ivory-lamp.livejournal.com/12345.html?style=mine#comments"_s);
    QTest::newRow("no path, default port") << QUrl(u"http://Example.com:80"_s);
    QTest::newRow("dot segments") << QUrl(u"http://example.com/a/./b/../c/"_s);
    QTest::newRow("not plain") << QUrl(u"http://example.com/a%20b/c"_s);
}

void TestPageParser::handResolutionAgreesWithParser()
{
    // Plain web addresses are resolved by hand for speed; every combination of these pieces must come
    // out as the parser alone gives it.
    QFETCH(QUrl, base);
    const QStringList pieces{
        u""_s,         u"a"_s,         u"b.html"_s,      u"/"_s,           u"//"_s,  u"."_s,   u".."_s,
        u"?"_s,        u"#"_s,         u"q=1"_s,         u"x y"_s,         u"%41"_s, u"Ж"_s,   u".x"_s,
        u"~"_s,        u":"_s,         u"@"_s,           u"!$&'()*+,;="_s, u"\\"_s,  u"|"_s,   u"http:"_s,
        u"https://"_s, u"h.example"_s, u"Example.com"_s, u"xn--p1ai"_s,    u"1.2"_s, u":443"_s};
    // Built once per base and reused for all the combinations, so the loops also show that one
    // resolve call does not influence the next.
    const HrefResolver resolver(base.toString(QUrl::FullyEncoded));
    int mismatches = 0;
    for (const QString &first : pieces) {
        for (const QString &second : pieces) {
            for (const QString &third : pieces) {
                const QString href = first + second + third;
                const QString byHand = resolver.resolve(href);
                const QString byParser = resolveHrefFully(base.toString(QUrl::FullyEncoded), href);
                // The count goes up just when the two differ, because && skips its right side
                // otherwise. The first five differences are printed, and the later ones are
                // counted without flooding the log.
                if (byHand != byParser && ++mismatches <= 5)
                    qWarning("%s: %s by hand, %s by the parser", qPrintable(href), qPrintable(byHand),
                             qPrintable(byParser));
            }
        }
    }
    // Compared once after the loops, so one run reports the total instead of stopping at the first
    // difference.
    QCOMPARE(mismatches, 0);
}

// Expected texts use CRLF for line breaks. Blocks ask for breaks around themselves, and these
// requests merge; a br is a break of its own and does not merge.
void TestPageParser::innerText_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("expected");

    QTest::newRow("one paragraph") << QByteArray("<html><body><p>Hello</p></body></html>") << u"Hello"_s;
    QTest::newRow("white space collapses") << QByteArray("<p>  Hello \n\t  world  </p>") << u"Hello world"_s;
    // White space collapses across element borders: the blanks before "c", "d" and "e" each come
    // from a different place, and each leaves one blank.
    QTest::newRow("inline elements do not break")
        << QByteArray("<p>a<b>b</b><i> c</i> <span>d</span> <a href=x>e</a>f</p>") << u"ab c d ef"_s;
    QTest::newRow("blocks") << QByteArray("<div>one</div><div>two</div>") << u"one\r\ntwo"_s;
    // Six div borders and the blanks between them lie between the two words, yet they amount to
    // one break.
    QTest::newRow("nested block boundaries give one break")
        << QByteArray("<div><div><div>one</div></div></div>\n<div> <div>two</div> </div>") << u"one\r\ntwo"_s;
    QTest::newRow("text around a block") << QByteArray("a <div> b </div> c") << u"a\r\nb\r\nc"_s;
    QTest::newRow("p gives an empty line") << QByteArray("<p>one</p><p>two</p>") << u"one\r\n\r\ntwo"_s;
    // A div asks for one break and a p for two. The larger request counts, so the result is two
    // breaks and not three.
    QTest::newRow("p between divs") << QByteArray("<div>a</div><p>b</p><div>c</div>")
                                    << u"a\r\n\r\nb\r\n\r\nc"_s;
    QTest::newRow("unclosed p") << QByteArray("<p>one<p>two") << u"one\r\n\r\ntwo"_s;
    QTest::newRow("br") << QByteArray("a<br>b<br/>c") << u"a\r\nb\r\nc"_s;
    QTest::newRow("br does not collapse") << QByteArray("a<br><br>b") << u"a\r\n\r\nb"_s;
    QTest::newRow("blanks around br go") << QByteArray("a <br> b") << u"a\r\nb"_s;
    // Breaks before the first text and after the last are left out, whether they come from a br or
    // from a paragraph.
    QTest::newRow("no leading or trailing breaks") << QByteArray("<br><p>a</p><br><br>") << u"a"_s;
    QTest::newRow("headings and hr") << QByteArray("<h1>Title</h1>text<hr>more")
                                     << u"Title\r\ntext\r\nmore"_s;
    QTest::newRow("nested lists")
        << QByteArray(
               "<ul><li>one</li><li>two<ul><li>two.a</li><li>two.b</li></ul></li></ul><ol><li>three</ol>")
        << u"one\r\ntwo\r\ntwo.a\r\ntwo.b\r\nthree"_s;
    QTest::newRow("definition list and blockquote")
        << QByteArray("<dl><dt>term<dd>meaning</dl><blockquote>quoted</blockquote>")
        << u"term\r\nmeaning\r\nquoted"_s;
    // As headless Chromium gives it (the differential case "an image alone between paragraphs").
    QTest::newRow("an image alone between paragraphs adds no blank lines")
        << QByteArray("<p>first paragraph</p><img src=\"photo.jpg\"><p>second paragraph</p><p>third</p><br>"
                      "<img src=\"b.png\"> <img src=\"c.png\"><div>fourth</div>")
        << u"first paragraph\r\n\r\nsecond paragraph\r\n\r\nthird\r\n\r\n\r\n \r\nfourth"_s;
    // The section start ends the open paragraph, so an empty line separates "intro" from it. The
    // end of the section asks for one break, hence the single line end before "after".
    QTest::newRow("a paragraph ended by a section, as Chromium gives it")
        << QByteArray("<p>intro<section>in a section</section>after</p><p>next</p><p>x<article>in an "
                      "article</article></p>")
        << u"intro\r\n\r\nin a section\r\nafter\r\n\r\nnext\r\n\r\nx\r\n\r\nin an article"_s;
    QTest::newRow("pre keeps blanks, first line break dropped")
        << QByteArray("<pre>\n  line 1\n    line 2</pre>after") << u"  line 1\r\n    line 2\r\nafter"_s;
    // CRLF, a lone CR and a lone LF each count as one line end and come out as CRLF, so "c\n\nd"
    // has an empty line between.
    QTest::newRow("pre line ends") << QByteArray("<pre>a\r\nb\rc\n\nd</pre>") << u"a\r\nb\r\nc\r\n\r\nd"_s;
    // Nothing collapses in pre, even across the b element: two blanks inside it and one after it
    // give three before "c".
    QTest::newRow("pre with markup inside") << QByteArray("<pre>a  <b>b  </b> c</pre>") << u"a  b   c"_s;
    QTest::newRow("textarea content is not shown")
        << QByteArray("<p>x <textarea>  a\n b</textarea>y</p>") << u"x y"_s;
    QTest::newRow("table") << QByteArray(
                                  "<table><tr><td>a</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>")
                           << u"a\tb\r\nc\td"_s;
    // White space between table, row and cell tags is no text, and cell content is trimmed. The
    // tab stands between cells, the line break between rows.
    QTest::newRow("table with blanks, th, tbody")
        << QByteArray("<table>\n <thead><tr>\n  <th> Name </th>\n  <th>Value</th>\n </tr></thead>\n <tbody>"
                      "<tr><td>x</td><td> 1 </td></tr></tbody>\n</table>after")
        << u"Name\tValue\r\nx\t1\r\nafter"_s;
    QTest::newRow("table rows without tr end tags")
        << QByteArray("<table><tr><td>a<td>b<tr><td>c</table>") << u"a\tb\r\nc"_s;
    // The inner table is a block within its cell, so it gets lines of its own. The tab before
    // "next" still separates the outer cells and so opens the last line.
    QTest::newRow("nested table")
        << QByteArray(
               "<table><tr><td>out<table><tr><td>in1</td><td>in2</td></tr></table></td><td>next</td></tr>"
               "</table>")
        << u"out\r\nin1\tin2\r\n\tnext"_s;
    QTest::newRow("entities") << QByteArray("<p>It&#39;s &lt;&lt;&lt; &amp; &quot;q&quot; &mdash; "
                                            "&#x41;&#1046; &laquo;&raquo; &#x1F600;</p>")
                              << u"It's <<< & \"q\" — AЖ «» \U0001F600"_s;
    // A no-break space is no collapsible white space: runs of it stay, it survives at the ends of
    // a paragraph, and the plain blanks on both sides of it stay as well.
    QTest::newRow("nbsp stays, does not collapse")
        << QByteArray("<p>a&nbsp;&nbsp;b &nbsp; c</p><p>&nbsp;x&nbsp;</p>")
        << u"a\u00A0\u00A0b \u00A0 c\r\n\r\n\u00A0x\u00A0"_s;
    QTest::newRow("script, style, noscript, template")
        << QByteArray("<p>a<script>var x = \"<b>no</b>\";</script>b</p><style>p { color: red }</style>"
                      "<noscript>no</noscript><template><p>no</p></template>")
        << u"ab"_s;
    QTest::newRow("head and title") << QByteArray("<head><title>Title</title></head><body>b</body>")
                                    << u"b"_s;
    QTest::newRow("hidden attribute")
        << QByteArray("<p>a<span hidden>no</span>b</p><div hidden><p>no</p></div>") << u"ab"_s;
    // Property names and values match in any case and with !important, but the whole name has to
    // match: x-display hides nothing.
    QTest::newRow("hiding styles")
        << QByteArray(
               "<div style=\"display:none\">no</div><div style=\"DISPLAY : NONE !important\">no</div>"
               "<div style=\"color: red; display: none\">no</div><div style=\"visibility:hidden\">no</div>"
               "<div style=\"display:block\">yes</div><div style=\"x-display:none\">also</div>")
        << u"yes\r\nalso"_s;
    // A hidden block takes its line breaks with it, so the text before and after it joins up.
    QTest::newRow("hidden block leaves no break") << QByteArray("a<div hidden>x</div>b") << u"ab"_s;
    QTest::newRow("comments") << QByteArray("a<!-- not <b>shown</b> -->b") << u"ab"_s;
    QTest::newRow("Cyrillic") << QByteArray("<p>Привет,   мир</p>") << u"Привет, мир"_s;
    QTest::newRow("text without any element") << QByteArray("just  text") << u"just text"_s;
    // embed has no end tag, so what follows is not its content. It also stands between the two
    // blanks as an object, so they do not collapse into one.
    QTest::newRow("unclosed embed hides nothing")
        << QByteArray("<p>before <embed src=\"player.swf\"> after the player</p><p>next</p>")
        << u"before  after the player\r\n\r\nnext"_s;
    QTest::newRow("windows-1252 numbers")
        << QByteArray("<p>1995&#150;2005 &#151; &#133;</p>") << u"1995\u20132005 \u2014 \u2026"_s;
    QTest::newRow("legacy names without semicolon")
        << QByteArray("<p>100&nbsp000 &copy 2005 x &gt y</p>") << u"100\u00A0000 \u00A9 2005 x > y"_s;
    // </br> acts as a br. The stray </p> creates an empty paragraph, whose two requested breaks
    // leave an empty line between "b" and "c".
    QTest::newRow("end tag br and stray p end tag")
        << QByteArray("<div>a</br>b</p>c</div>") << u"a\r\nb\r\n\r\nc"_s;
    QTest::newRow("short comments") << QByteArray("a<!-->b<!--->c") << u"abc"_s;
    // A closed details element shows its summary alone, a dialog without open shows nothing, and
    // an open details element shows its content.
    QTest::newRow("closed details and dialog")
        << QByteArray(
               "<details><summary>s</summary>no</details><dialog>no</dialog><details open>yes</details>")
        << u"s\r\nyes"_s;
    QTest::newRow("select options on lines of their own")
        << QByteArray("a<select><option>x<option>y</select>b") << u"a\r\nx\r\ny\r\nb"_s;
    // Content after the end tags of body and html is still read as body content, and the line
    // break before it counts as one blank.
    QTest::newRow("content after the end of the body")
        << QByteArray("<html><body><p>a</p>b</body></html>\nafter <b>all</b>") << u"a\r\n\r\nb after all"_s;
}

void TestPageParser::innerText()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, expected);
    const HtmlDocument document = parsePage(html, QByteArrayLiteral("text/html; charset=utf-8"), kMonthUrl);
    QCOMPARE(document.body.innerText, expected);
}

// The order of trust runs through these rows: a byte order mark first, then the header, then a
// meta element, then a guess from the bytes. A label that is not known is skipped and the next
// source is asked.
void TestPageParser::charsets_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");

    const QByteArray p("<p>");
    QTest::newRow("header") << p + kRussian1251 << QByteArray("text/html; charset=windows-1251") << kRussian;
    QTest::newRow("header quoted, any case")
        << p + kRussianKoi8 << QByteArray("text/html;Charset=\"KOI8-R\"") << kRussian;
    QTest::newRow("header beats meta") << QByteArray("<meta charset=\"koi8-r\"><p>") + kRussian1251
                                       << QByteArray("text/html; charset=cp1251") << kRussian;
    // The + operator binds tighter than <<, so the markup and the encoded text form one cell of
    // the row.
    QTest::newRow("meta http-equiv")
        << QByteArray(
               "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
               "</head><body><p>") +
               kRussian1251
        << kHtml << kRussian;
    QTest::newRow("meta http-equiv, other quoting and case")
        << QByteArray("<META HTTP-EQUIV=content-type CONTENT='text/html;CHARSET=koi8-r'><p>") + kRussianKoi8
        << kHtml << kRussian;
    // The meta names KOI8-R but lacks http-equiv, so it is ignored and the bytes are recognized as
    // windows-1251.
    QTest::newRow("meta content without http-equiv is no declaration")
        << QByteArray("<meta name=\"x\" content=\"text/html; charset=koi8-r\"><p>") + kRussian1251 << kHtml
        << kRussian;
    QTest::newRow("meta charset") << QByteArray("<meta charset=\"windows-1251\"><p>") + kRussian1251 << kHtml
                                  << kRussian;
    QTest::newRow("KOI8-R in meta charset")
        << QByteArray("<!DOCTYPE html><html><head><meta charset=koi8-r><title>t</title></head><p>") +
               kRussianKoi8
        << kHtml << kRussian;
    QTest::newRow("meta in a comment is no declaration")
        << QByteArray("<!-- <meta charset=koi8-r> --><p>") + kRussian1251 << kHtml << kRussian;
    QTest::newRow("meta in an attribute is no declaration")
        << QByteArray("<div title=\"<meta charset=koi8-r>\"><p>") + kRussian1251 << kHtml << kRussian;
    // The comment pushes the meta out of reach of the first look at the bytes, and the parser
    // finds it later. The text is really windows-1251, so the expected value is its misreading as
    // KOI8-R, which proves that the declaration was followed.
    QTest::newRow("meta beyond the prescan is read by the parser")
        << QByteArray("<!--") + QByteArray(5000, 'x') + QByteArray("--><meta charset=koi8-r><p>") +
               kRussian1251
        << kHtml << decodeBytes(kRussian1251, CharsetChoice{QByteArrayLiteral("KOI8-R")});
    // The 1100 filler bytes keep the meta from being found at first, so the charset starts as a
    // guess. A guess may be replaced when the parser meets the declaration.
    QTest::newRow("http-equiv meta after the prescan changes a guessed charset")
        << QByteArray("<title>") + QByteArray(1100, 'x') +
               QByteArray("</title><meta http-equiv=content-type content='text/html; charset=koi8-r'><p>") +
               kRussianKoi8
        << kHtml << kRussian;
    // Same distance as above, but the tag is text inside a script. Following it would misread the
    // windows-1251 page.
    QTest::newRow("a meta in a script's text after the prescan is no declaration")
        << QByteArray("<title>") + QByteArray(1100, 'x') +
               QByteArray("</title><script>var s = '<meta charset=koi8-r>';</script><p>") + kRussian1251
        << kHtml << kRussian;
    // A charset from the header is certain, not guessed, so a meta found late cannot replace it.
    QTest::newRow("a later meta does not change the header's charset")
        << QByteArray("<!--") + QByteArray(2000, 'x') + QByteArray("--><meta charset=koi8-r><p>") +
               kRussian1251
        << QByteArray("text/html; charset=windows-1251") << kRussian;
    QTest::newRow("unlabelled KOI8-R is told from windows-1251")
        << QByteArray("<p>") + kRussianKoi8 + " " + kRussianKoi8 << kHtml << kRussian + u" "_s + kRussian;
    // A meta that can be read byte by byte shows that the page is not in UTF-16, so the label is
    // taken as UTF-8.
    QTest::newRow("meta claiming UTF-16 means UTF-8")
        << QByteArray("<meta charset=\"utf-16\"><p>") + kRussian.toUtf8() << kHtml << kRussian;
    QTest::newRow("BOM UTF-8") << QByteArray("\xEF\xBB\xBF<p>") + kRussian.toUtf8() << QByteArray()
                               << kRussian;
    QTest::newRow("BOM beats the header") << QByteArray("\xEF\xBB\xBF<p>") + kRussian.toUtf8()
                                          << QByteArray("text/html; charset=windows-1251") << kRussian;
    QTest::newRow("BOM UTF-16LE") << QByteArray("\xFF\xFE") + utf16(u"<p>"_s + kRussian, false) << kHtml
                                  << kRussian;
    QTest::newRow("BOM UTF-16BE") << QByteArray("\xFE\xFF") + utf16(u"<p>"_s + kRussian, true) << kHtml
                                  << kRussian;
    // Without a byte order mark, the plain label utf-16 means little endian, which is the order
    // utf16() writes for false.
    QTest::newRow("UTF-16 in the header")
        << utf16(u"<p>"_s + kRussian, false) << QByteArray("text/html; charset=utf-16") << kRussian;
    QTest::newRow("undeclared UTF-8") << p + kRussian.toUtf8() << kHtml << kRussian;
    // A lead byte at the very end does not disqualify UTF-8 as the guess. It becomes one
    // replacement character after the sentence.
    QTest::newRow("undeclared UTF-8 cut off inside a character")
        << p + kRussian.toUtf8() + QByteArray("\xD0") << kHtml << kRussian + QChar(0xFFFD);
    QTest::newRow("undeclared windows-1251") << p + kRussian1251 << kHtml << kRussian;
    QTest::newRow("unknown header label falls through to meta")
        << QByteArray("<meta charset=koi8-r><p>") + kRussianKoi8 << QByteArray("text/html; charset=x-no-such")
        << kRussian;
    QTest::newRow("unknown labels fall through to the default")
        << QByteArray("<meta charset=\"x-no-such\"><p>") + kRussian1251
        << QByteArray("text/html; charset=\"\"") << kRussian;
    QTest::newRow("unknown meta label, next meta read")
        << QByteArray("<meta charset=\"bogus\"><meta charset=\"koi8-r\"><p>") + kRussianKoi8 << kHtml
        << kRussian;
    // UTF-7 is not a charset pages are read in, so the sequence stays as the ASCII text it is made
    // of.
    QTest::newRow("UTF-7 is not decoded")
        << QByteArray("<p>+BCEESgQ1-") << QByteArray("text/html; charset=utf-7") << u"+BCEESgQ1-"_s;
    // 0x93 and 0x94 are control codes in real Latin-1 but curly quotes in windows-1252, which
    // browsers use for both labels.
    QTest::newRow("Latin-1 label reads as windows-1252")
        << QByteArray("<p>\x93quoted\x94") << QByteArray("text/html; charset=ISO-8859-1") << u"“quoted”"_s;
    // The page is decoded once, by the header. If the parser followed the meta as well, the
    // already decoded text would be garbled.
    QTest::newRow("meta charset not re-read by the parser")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\"><p>") +
               kRussian.toUtf8()
        << QByteArray("text/html; charset=utf-8") << kRussian;
}

void TestPageParser::charsets()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);
    QCOMPARE(parsePage(bytes, contentType, kMonthUrl).body.innerText, expected);
    // decodePage returns the markup along with the text, so the sentence is looked for inside it.
    // Both functions have to settle on the same charset for the row to pass.
    QVERIFY2(decodePage(bytes, contentType).contains(expected), qPrintable(decodePage(bytes, contentType)));
}

// The text in a single-byte charset: each character of the text is looked up among what the
// charset's bytes decode to.
QByteArray encodedIn(const QString &text, const QByteArray &charset)
{
    // UTF-8 needs two bytes for a Cyrillic letter, which a table of single bytes cannot express.
    if (charset == "UTF-8")
        return text.toUtf8();
    QHash<QChar, char> bytes;
    // The lower half is left out because ASCII is passed through directly below.
    for (int b = 0x80; b < 0x100; ++b) {
        const QString decoded = decodeBytes(QByteArray(1, char(b)), CharsetChoice{charset});
        // A byte that does not decode to exactly one UTF-16 unit gets no entry in the table.
        if (decoded.size() == 1)
            bytes.insert(decoded[0], char(b));
    }
    QByteArray out;
    // A character the charset lacks silently becomes "?", and the text comparison then fails. New
    // sample texts must therefore stay within the characters that all the tested charsets share.
    for (const QChar c : text)
        out += c.unicode() < 0x80 ? char(c.unicode()) : bytes.value(c, '?');
    return out;
}

// Crosses five texts with six charsets, 30 rows in all. The texts run from two words to a
// paragraph, because a short text gives the guess fewer letters to go by.
void TestPageParser::unlabelledCyrillic_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("text");

    const QList<std::pair<const char *, QString>> texts = {
        {"two words", u"Привет всем"_s},
        {"a short line", u"Вчера мы ходили в лес"_s},
        {"capitals", u"Новости Москвы и Петербурга"_s},
        {"a sentence",
         u"Зимой в деревне тихо, только собаки лают по вечерам, и дым поднимается из труб прямо в небо."_s},
        {"a post",
         u"Сегодня наконец-то дописал статью про старые кодировки. Оказалось, что многие сайты до сих пор "
         u"отдают страницы без указания набора символов, и браузеру приходится угадывать. Чаще всего это "
         u"windows-1251, реже KOI8-R, а на совсем старых серверах встречается даже кодировка DOS. "
         u"Комментарии, как всегда, приветствуются - пишите, что думаете."_s},
    };
    // These spellings are compared with the name sniffCharset returns, so they must match it
    // exactly, case included.
    for (const char *charset :
         {"UTF-8", "windows-1251", "KOI8-R", "ibm-866", "ISO-8859-5", "x-mac-cyrillic"}) {
        for (const auto &[name, text] : texts)
            QTest::addRow("%s, %s", charset, name) << QByteArray(charset) << text;
    }
}

void TestPageParser::unlabelledCyrillic()
{
    QFETCH(QByteArray, charset);
    QFETCH(QString, text);
    const QByteArray bytes = "<p>" + encodedIn(text, charset) + "</p>";
    // The name is checked before the text, so a wrong guess is reported as such and not just as
    // garbled output. kHtml carries no charset, so the bytes alone have to decide.
    QCOMPARE(sniffCharset(bytes, kHtml, true).name, charset);
    QCOMPARE(parsePage(bytes, kHtml, kMonthUrl).body.innerText, text);
}

// Here the text is the decoded page itself, without tree construction, so replacement characters
// show exactly where bytes could not be read.
void TestPageParser::decodePageReplacesWhatItCannotRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");

    // C3 lacks its second byte, so it becomes one U+FFFD and the "(" after it survives. The cut
    // sequence E2 82 gives one for both bytes, and F8, which starts nothing in UTF-8, gives one
    // more.
    QTest::newRow("invalid UTF-8") << raw("ok \xC3\x28 \xE2\x82 \xF8 end")
                                   << QByteArray("text/plain; charset=utf-8")
                                   << u"ok \uFFFD( \uFFFD \uFFFD end"_s;
    // Each NUL becomes its own U+FFFD here, so two in a row give two. parsePage, by contrast,
    // drops them from the text of an HTML page.
    QTest::newRow("NUL in UTF-8") << raw("a\0b\0\0c") << QByteArray("text/plain; charset=utf-8")
                                  << u"a\uFFFDb\uFFFD\uFFFDc"_s;
    // The NUL is added through raw(), since a QByteArray made from a plain literal would end
    // before it.
    QTest::newRow("NUL in windows-1251")
        << QByteArray("a") + raw("\0") + kRussian1251 << QByteArray("text/plain; charset=windows-1251")
        << u"a\uFFFD"_s + kRussian;
    QTest::newRow("BOM stripped") << raw("\xEF\xBB\xBFtext") << QByteArray() << u"text"_s;
    QTest::newRow("empty") << QByteArray() << QByteArray("text/html") << QString();
}

void TestPageParser::decodePageReplacesWhatItCannotRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);
    QCOMPARE(decodePage(bytes, contentType), expected);
}

// A NUL in text is dropped, as browsers' tree construction drops it; the rest of the page stays.
void TestPageParser::nulBytesKeepTheRestOfThePage_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("expected");

    QTest::newRow("UTF-8") << raw("<p>before\0after</p><p>more <a href=\"/x\">link</a></p>")
                           << QByteArray("text/html; charset=utf-8") << u"beforeafter\r\n\r\nmore link"_s;
    QTest::newRow("windows-1251") << raw("<p>\0") + kRussian1251 +
                                         QByteArray("</p><p>more <a href=\"/x\">link</a>")
                                  << QByteArray("text/html; charset=windows-1251")
                                  << kRussian + u"\r\n\r\nmore link"_s;
    QTest::newRow("undeclared") << raw("<p>a\0\0b</p><p>more <a href=\"/x\">link</a>")
                                << QByteArray("text/html") << u"ab\r\n\r\nmore link"_s;
    // The two kinds of bad input differ in one text: the NUL vanishes, while the invalid byte
    // leaves a U+FFFD.
    QTest::newRow("invalid UTF-8 as well")
        << raw("<p>a\0\xC3\x28</p><p>more <a href=\"/x\">link</a>") << QByteArray("text/html; charset=utf-8")
        << u"a\uFFFD(\r\n\r\nmore link"_s;
}

void TestPageParser::nulBytesKeepTheRestOfThePage()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, expected);
    const HtmlDocument document = parsePage(bytes, contentType, kMonthUrl);
    QCOMPARE(document.body.innerText, expected);
    // The link stands after the NUL in each row, so finding it shows that parsing did not stop
    // there.
    QCOMPARE(hrefsOf(document), QStringList{u"https://ivory-lamp.livejournal.com/x"_s});
}

// Decides by content type whether bytes are read as markup, shown as plain text or given no text
// at all. When the type is missing, the bytes themselves decide.
void TestPageParser::contentTypes_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<int>("expectedLinks");

    const QByteArray page("<html><body><a href=\"/x\">link</a> text</body></html>");
    // Built with raw() because the header fields hold NUL bytes. The same bytes serve with and
    // without a declared type.
    const QByteArray png =
        raw("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1F\x15\xC4\x89");
    QTest::newRow("text/html") << QByteArray("text/html; charset=utf-8") << page << u"link text"_s << 1;
    QTest::newRow("upper case type") << QByteArray("TEXT/HTML") << page << u"link text"_s << 1;
    QTest::newRow("xhtml") << QByteArray("application/xhtml+xml") << page << u"link text"_s << 1;
    // Tags are shown as text and give no link, blanks stay, and the three kinds of line end all
    // become CRLF, the last one included.
    QTest::newRow("text/plain") << QByteArray("text/plain; charset=utf-8")
                                << QByteArray("line1\nline2\r\nline3\r<a href=\"/x\">  x</a>\n")
                                << u"line1\r\nline2\r\nline3\r\n<a href=\"/x\">  x</a>\r\n"_s << 0;
    QTest::newRow("text/plain in windows-1251") << QByteArray("text/plain") << kRussian1251 << kRussian << 0;
    QTest::newRow("other text") << QByteArray("text/css") << QByteArray("p { }") << u"p { }"_s << 0;
    QTest::newRow("image") << QByteArray("image/png") << png << QString() << 0;
    // The bytes are a good HTML page, but the declared type is not text, so they are not looked
    // into.
    QTest::newRow("download") << QByteArray("application/octet-stream") << page << QString() << 0;
    QTest::newRow("missing type, markup") << QByteArray() << page << u"link text"_s << 1;
    // Leading white space is skipped before the bytes are tested for markup.
    QTest::newRow("missing type, markup after blanks")
        << QByteArray() << QByteArray(" \r\n<!DOCTYPE html><p>x</p>") << u"x"_s << 0;
    QTest::newRow("missing type, plain text")
        << QByteArray() << QByteArray("plain\ntext") << u"plain\r\ntext"_s << 0;
    QTest::newRow("missing type, UTF-16 text")
        << QByteArray() << QByteArray("\xFF\xFE") + utf16(kRussian, false) << kRussian << 0;
    // In UTF-16 the "<" is followed by a zero byte, so the byte order mark has to be honoured
    // before the bytes are tested for markup or taken for binary.
    QTest::newRow("missing type, UTF-16 markup")
        << QByteArray() << QByteArray("\xFF\xFE") + utf16(u"<p>"_s + kRussian, false) << kRussian << 0;
    QTest::newRow("missing type, binary") << QByteArray() << png << QString() << 0;
    QTest::newRow("empty type, empty body") << QByteArray("") << QByteArray() << QString() << 0;
}

void TestPageParser::contentTypes()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expectedText);
    QFETCH(int, expectedLinks);
    const HtmlDocument document = parsePage(bytes, contentType, kMonthUrl);
    QCOMPARE(document.body.innerText, expectedText);
    QCOMPARE(document.links.size(), expectedLinks);
    // The address is set for types that give no text as well.
    QCOMPARE(document.url, kMonthUrl);
}

void TestPageParser::pagesWithoutBody_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<int>("expectedLinks");

    // A frameset takes the place of the body, so the page has no text, and the noframes content
    // with its link is not read.
    QTest::newRow("frameset") << QByteArray(
                                     "<html><head><title>Frames</title></head><frameset cols=\"50%,50%\">"
                                     "<frame src=\"a.html\"><frame src=\"b.html\"><noframes><body>no frames "
                                     "<a href=\"/nf\">here</a></body></noframes></frameset></html>")
                              << 0;
    // The link element in the head has an href but is not counted among the links of the page.
    QTest::newRow("head only") << QByteArray("<html><head><title>Only a title</title><link href=\"/css\">"
                                             "</head></html>")
                               << 0;
    // A hidden body gives no text but keeps its link, as hidden elements elsewhere do.
    QTest::newRow("hidden body") << QByteArray("<body hidden><p>x <a href=\"/x\">x</a></p></body>") << 1;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("blanks") << QByteArray(" \n ") << 0;
}

void TestPageParser::pagesWithoutBody()
{
    QFETCH(QByteArray, html);
    QFETCH(int, expectedLinks);
    const HtmlDocument document = parsePage(html, kHtml, kMonthUrl);
    // A null QString equals an empty one, so the comparison holds for either.
    QCOMPARE(document.body.innerText, QString());
    QCOMPARE(document.links.size(), expectedLinks);
}

void TestPageParser::deeplyNestedPageIsReadWhole()
{
    // Deep enough that code calling itself once per nested element would be likely to run out of
    // stack.
    constexpr int depth = 100000;
    QByteArray html("<html><body>");
    for (int i = 0; i < depth; ++i)
        html += "<div>";
    html += "<a href=\"/deep\">deep</a>";
    for (int i = 0; i < depth; ++i)
        html += "</div>";
    html += "<p>after <a href=\"/after\">the divs</a></p></body></html>";
    const HtmlDocument document = parsePage(html, kHtml, kMonthUrl);
    // The 100000 closing borders merge with the request of the following paragraph into one empty
    // line.
    QCOMPARE(document.body.innerText, u"deep\r\n\r\nafter the divs"_s);
    QCOMPARE(hrefsOf(document), (QStringList{u"https://ivory-lamp.livejournal.com/deep"_s,
                                             u"https://ivory-lamp.livejournal.com/after"_s}));

    // Never closed, as in a page cut off.
    QByteArray unclosed("<p>start");
    // Two elements per round leave 200000 open at the end of the input. Inline elements add no
    // breaks, so "start" and "end" join.
    for (int i = 0; i < depth; ++i)
        unclosed += "<span><b>";
    unclosed += "end";
    QCOMPARE(parsePage(unclosed, kHtml, kMonthUrl).body.innerText, u"startend"_s);

    // Tables in cells, each with text of its own that goes before it: every level moves its text
    // once, and the levels past the ones followed are read as they stand.
    QByteArray tables("<body>");
    // The "s" stands directly in a table, where text may not be, and so moves before that table.
    // The "c" is cell text and stays.
    for (int i = 0; i < 20000; ++i)
        tables += "<table>s<tr><td>c";
    tables += "end";
    const QString text = parsePage(tables, kHtml, kMonthUrl).body.innerText;
    // The first level shows the move: "s" comes out before its table, and the cell text follows on
    // a line of its own.
    QVERIFY(text.startsWith(u"s\r\nc"_s));
    QVERIFY(text.endsWith(u"end"_s));
    // One "s" per table, and no other text holds that letter, so the count shows that none was
    // lost or read twice.
    QCOMPARE(text.count(u's'), 20000);
}

void TestPageParser::strayEndTagsAtDepthDoNotHang_data()
{
    QTest::addColumn<QByteArray>("strayTag");
    QTest::addColumn<QString>("expectedText");
    // Bounds for cutAtPercent, both inclusive. With -1 for both, the page must have been read to
    // its end.
    QTest::addColumn<int>("cutFrom");
    QTest::addColumn<int>("cutTo");
    // Stray end tags of elements never opened are passed over, and the page is read whole.
    QTest::newRow("never opened") << QByteArray("</span>") << u"kept\r\n\r\nlost"_s << -1 << -1;
    QTest::newRow("opened and closed before")
        << QByteArray("<b></b></span>") << u"kept\r\n\r\nlost"_s << -1 << -1;
    // One libxml2 treats apart is left in place: the budget stops the parser early among them, which
    // begin at 41.7 % of the page, and the document says so.
    QTest::newRow("form, kept") << QByteArray("</form>") << u"kept"_s << 41 << 49;
}

void TestPageParser::strayEndTagsAtDepthDoNotHang()
{
    // libxml2 looks through every open element for each stray end tag: without a stop this page
    // would keep the parser busy for many seconds.
    QFETCH(QByteArray, strayTag);
    QFETCH(QString, expectedText);
    QFETCH(int, cutFrom);
    QFETCH(int, cutTo);
    // The paragraph before the nesting must survive in each row. The one added after the stray
    // tags tells whether the parser got that far.
    QByteArray html("<body><p>kept</p>");
    for (int i = 0; i < 100000; ++i)
        html += "<div>";
    for (int i = 0; i < 100000; ++i)
        html += strayTag;
    html += "<p>lost</p>";
    const HtmlDocument document = parsePage(html, kHtml, kMonthUrl);
    QCOMPARE(document.body.innerText, expectedText);
    // A range is used because the place where the budget stops the parser is not exact. The page
    // holds 500017 bytes before the stray tags out of about 1.2 million, so a cut cannot sensibly
    // lie below 41 percent.
    QVERIFY2(document.cutAtPercent >= cutFrom && document.cutAtPercent <= cutTo,
             qPrintable(QString::number(document.cutAtPercent)));
}

void TestPageParser::unclosedCommentsAreReadWhole()
{
    // Comments that each open a <font> they never close and end with a stray </span>: libxml2's cost
    // grows with the square of their number, and past the budget the rest of the page was lost.
    QByteArray html("<html><body><div itemprop=\"articleBody\">the entry</div>\n");
    // The running number makes each comment distinct, so the first and the last can be told apart
    // in the text below.
    for (int i = 0; i < 32000; ++i)
        html += "<font color=gray>comment " + QByteArray::number(i) + "</span>\n";
    html += "<p>after the comments</p></body></html>";
    const HtmlDocument document = parsePage(html, kHtml, kMonthUrl);
    QCOMPARE(document.cutAtPercent, -1);
    // Beginning and end are checked instead of the whole text. The comments sit on one line
    // because font is inline and the line breaks between them collapse to blanks.
    QVERIFY(document.body.innerText.startsWith(u"the entry\r\ncomment 0 comment 1 "_s));
    QVERIFY(document.body.innerText.endsWith(u"comment 31999\r\n\r\nafter the comments"_s));
    // Read twice, the page's entry comes from the pass that was kept.
    const HtmlDocument withEntry = parsePage(html, kHtml, kMonthUrl, ParseOptions{true});
    // Asking for the entry must not change the text of the page.
    QCOMPARE(withEntry.body.innerText, document.body.innerText);
    // QVERIFY leaves the function when it fails, so the entry is not dereferenced below if it is
    // missing. Within the condition, && guards the access to found in the same way.
    QVERIFY(withEntry.entry && withEntry.entry->found);
    // The entry is the content of the articleBody element alone, without the comments after it.
    QCOMPARE(withEntry.entry->text, u"the entry"_s);
    // A page read whole says nothing.
    QCOMPARE(parsePage("<body><p>whole</p></body>", kHtml, kMonthUrl).cutAtPercent, -1);
}

void TestPageParser::parsesOnSeveralThreadsAtOnce()
{
    // The charset comes from a meta element and the text is windows-1251, so the threads exercise
    // charset detection and conversion as well as the tree walk.
    QByteArray page("<html><head><meta charset=windows-1251></head><body>");
    for (int i = 0; i < 300; ++i)
        page += "<p><a href=\"/" + QByteArray::number(i) + ".html\">" + kRussian1251 + "</a></p>";
    page += "</body></html>";
    // The reference result is made before a thread starts, so it cannot suffer from the
    // interference the test looks for. The link count below makes sure that it is not an empty
    // page compared with empty pages.
    const HtmlDocument expected = parsePage(page, kHtml, kMonthUrl);
    QCOMPARE(expected.links.size(), 300);

    // One counter per thread, so no lock is needed. The vector keeps its size while the threads
    // run, because growing it would move the counters under them.
    std::vector<int> mismatches(6, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        // The index is captured by value, since the loop goes on changing t while the thread runs.
        // The rest is captured by reference and must outlive the threads.
        threads.emplace_back([&, t] {
            // Six threads with 20 rounds each make 120 parses, so that the calls overlap many
            // times.
            for (int round = 0; round < 20; ++round) {
                const HtmlDocument document = parsePage(page, kHtml, kMonthUrl);
                // Differences are counted here and compared after the join. A failing QCOMPARE
                // would just return from the lambda, and the test function itself would carry on.
                if (document.body.innerText != expected.body.innerText ||
                    hrefsOf(document) != hrefsOf(expected))
                    ++mismatches[t];
            }
        });
    }
    // Joining comes before the counters are read and before the captured locals go away.
    // Destroying a std::thread that is still joinable ends the program.
    for (std::thread &thread : threads)
        thread.join();
    // Comparing the whole vector shows at which thread's index a difference arose.
    QCOMPARE(mismatches, std::vector<int>(mismatches.size(), 0));
}

void TestPageParser::errorPageNamesAddressAndFailure()
{
    const QUrl url(u"https://ivory-lamp.livejournal.com/2005/03/"_s);
    // No bytes are parsed here: the document is built from the address and the failure text alone.
    const HtmlDocument document = errorPage(url, u"Connection refused"_s);
    QCOMPARE(document.url, url);
    // The address appears in the text but is not offered as a link.
    QVERIFY(document.links.isEmpty());
    // Title, address and failure text stand on lines of their own, joined with CRLF like the text
    // of parsed pages and without a line break at the end.
    QCOMPARE(
        document.body.innerText,
        u"The page cannot be displayed\r\nhttps://ivory-lamp.livejournal.com/2005/03/\r\nConnection refused"_s);
}

// Supplies main(), so this source builds a test program of its own and cannot be linked together
// with another one that does the same.
QTEST_GUILESS_MAIN(TestPageParser)
#include "tst_pageparser.moc"
