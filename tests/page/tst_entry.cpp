// The post a journal page shows: which markup marks its parts, and what the entry holds on pages
// of the service's site schemes and journal styles (the fixture journals) and on small pages made
// for one rule each.
#include "page/EntryMarkup.h"
#include "page/PageParser.h"
#include "tests/fixture/TestSupport.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace velmorix;
using namespace velmorix::test;

// Makes EntryPart known to Qt's meta-type system, through which marks_data() stores it in a column
// and marks() fetches it back. The macro has to stand outside any namespace, hence the fully
// qualified name.
Q_DECLARE_METATYPE(velmorix::EntryPart)

namespace {

const QByteArray kHtml = QByteArrayLiteral("text/html; charset=utf-8");
// The same host as the default address of entryOf(), so a fixture's links to its journal lead to
// the host the page is parsed under.
const QString kJournal = u"https://quiet-harbor.example"_s;
const QString kService = u"https://service.example"_s;

// A fixture page as the journal host would serve it.
QByteArray fixturePage(const QString &relative)
{
    // The path is taken below the users folder; a saved page with a query keeps it after an @ in
    // its file name, as in 5002.html@nojs=1.
    QByteArray bytes = readFile(fixturesDir() + u"/users/"_s + relative);
    // Replacing in empty bytes leaves them empty, so fixturePosts() can still tell an unread
    // fixture by its size.
    bytes.replace("{{JOURNAL}}", kJournal.toUtf8());
    bytes.replace("{{SERVICE}}", kService.toUtf8());
    return bytes;
}

// A page that yields no entry gives a default HtmlEntry instead of failing here, so tests that
// expect a post check found themselves. The address matters only where a relative one is resolved
// against it, as in noScriptRefreshIsResolved().
HtmlEntry entryOf(const QByteArray &html, const QUrl &url = QUrl(u"https://quiet-harbor.example/5001.html"_s))
{
    // The option is what makes the parser look for an entry; without it document.entry stays
    // unset, which entryIsOnlyFoundWhenAsked() checks.
    const HtmlDocument document = parsePage(html, kHtml, url, ParseOptions{true});
    return document.entry.value_or(HtmlEntry{});
}

// Wraps the markup of one rule in a whole page. The head's title "t" is there on purpose of no
// post: rows that expect an empty title also show that it is not taken for the entry's.
QByteArray page(const char *body)
{
    return QByteArrayLiteral("<!DOCTYPE html><html><head><title>t</title></head><body>") + body +
           QByteArrayLiteral("</body></html>");
}

// The words of the service around a post, none of which is the post's.
const QStringList kChrome{u"Telegram"_s,       u"Disable ads"_s, u"Advertisement"_s, u"Read also"_s,
                          u"Recommended"_s,    u"hiddenword"_s,  u"Tags"_s,          u"Logout"_s,
                          u"Browse Options"_s, u"wrote,"_s};
// The controls of a post and its comments: in no entry; in the comments only of a style that marks
// no comment's words (there a comment is all it shows).
const QStringList kControls{u"Reply"_s, u"Thread"_s, u"Expand"_s, u"Leave a comment"_s};

} // namespace

// Qt Test runs each slot that has a _data partner once for every row of it. The class keeps no
// state, so rows and slots do not depend on one another. marks, refreshAddresses and commentIds
// call the small markup functions directly; the rest parse whole pages, mostly through entryOf().
class TestEntry : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void marks_data();
    void marks();
    void refreshAddresses_data();
    void refreshAddresses();
    void fixturePosts_data();
    void fixturePosts();
    void rules_data();
    void rules();
    void dates_data();
    void dates();
    void commentIds_data();
    void commentIds();
    void commentList_data();
    void commentList();
    void noScriptRefreshIsResolved();
    void entryIsOnlyFoundWhenAsked();
    void pagesThatAreNotHtmlHaveNoEntry();
};

// The first two columns are attribute values as they stand in the markup. The flag says whether
// the itemprop decided: it is asked first, and the classes count only when it names no part.
void TestEntry::marks_data()
{
    QTest::addColumn<QString>("itemprop");
    QTest::addColumn<QString>("classNames");
    QTest::addColumn<EntryPart>("part");
    QTest::addColumn<bool>("microdata");
    QTest::newRow("headline") << u"headline"_s << u""_s << EntryPart::Title << true;
    QTest::newRow("articleBody beats a class") << u"articleBody"_s << u"comment"_s << EntryPart::Text << true;
    // An itemprop is a list of words with any number of blanks around them. Here url does not end
    // the search, and datePublished after it still gives Date.
    QTest::newRow("one of several itemprops")
        << u"  url  datePublished "_s << u""_s << EntryPart::Date << true;
    QTest::newRow("comment") << u"comment"_s << u""_s << EntryPart::Comment << true;
    // author names no part, so the classes are asked and the flag is false although an itemprop is
    // present.
    QTest::newRow("unknown itemprop, known class")
        << u"author"_s << u"b-singlepost-body entry-content e-content"_s << EntryPart::Text << false;
    QTest::newRow("classic title") << u""_s << u"b-singlepost-title entry-title p-name"_s << EntryPart::Title
                                   << false;
    QTest::newRow("new text") << u""_s << u"aentry-post__text aentry-post__text--view"_s << EntryPart::Text
                              << false;
    QTest::newRow("leaf") << u""_s << u"b-leaf b-leaf-collapsed"_s << EntryPart::Comment << false;
    QTest::newRow("leaf article") << u""_s << u"b-leaf-article"_s << EntryPart::CommentText << false;
    QTest::newRow("style comment") << u""_s << u"comment"_s << EntryPart::Comment << false;
    QTest::newRow("style comment content")
        << u""_s << u"comment-content"_s << EntryPart::CommentText << false;
    QTest::newRow("comment title") << u""_s << u"comment-title"_s << EntryPart::CommentSubject << false;
    QTest::newRow("tags") << u""_s << u"b-singlepost-tags ljtags"_s << EntryPart::Controls << false;
    QTest::newRow("ad") << u""_s << u"b-adv b-adv--top"_s << EntryPart::Controls << false;
    // The attribute names date first, yet entry-title decides. The rank comes from the lookup
    // table and not from the order the page's author wrote the classes in.
    QTest::newRow("the earlier table entry wins, whatever the order")
        << u""_s << u"date entry-title"_s << EntryPart::Title << false;
    // Each of these words contains a known one: entry-content with an s behind it, comment with an
    // s, comment with x- before it. A search for parts of words would find all three.
    QTest::newRow("a token is whole")
        << u""_s << u"entry-contents comments x-comment"_s << EntryPart::None << false;
    // The same word in small letters marks the text.
    QTest::newRow("case counts") << u""_s << u"Entry-Content"_s << EntryPart::None << false;
    // HTML splits a class attribute at tabs and line breaks as well as at blanks, so comment-body
    // has to be found between the two.
    QTest::newRow("tabs and line breaks separate")
        << u""_s << u"x\tcomment-body\ny"_s << EntryPart::CommentText << false;
    QTest::newRow("nothing") << u""_s << u""_s << EntryPart::None << false;
}

void TestEntry::marks()
{
    QFETCH(QString, itemprop);
    QFETCH(QString, classNames);
    QFETCH(EntryPart, part);
    QFETCH(bool, microdata);
    // The string views passed below only borrow these bytes, so both arrays need names and must
    // outlive the call.
    const QByteArray i = itemprop.toUtf8();
    const QByteArray c = classNames.toUtf8();
    const EntryMark mark = entryMarkOf(std::string_view(i.constData(), std::size_t(i.size())),
                                       std::string_view(c.constData(), std::size_t(c.size())));
    QCOMPARE(mark.part, part);
    // The flag tells where a mark was found, so it means nothing without one; the false in the
    // rows for None only fills the column.
    if (part != EntryPart::None)
        QCOMPARE(mark.microdata, microdata);
}

// The values of a refresh's content attribute: seconds, a separator, an optional "url=" and an
// address that may be quoted.
void TestEntry::refreshAddresses_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("address"); // null: none
    // Only the first equals sign belongs to the name; the one in ?nojs=1 stays in the address.
    QTest::newRow("service's") << u"0; URL=https://j.example/5002.html?nojs=1"_s
                               << u"https://j.example/5002.html?nojs=1"_s;
    QTest::newRow("lower case, no blank") << u"5;url=/x.html"_s << u"/x.html"_s;
    // Inside quotes a blank is part of the address.
    QTest::newRow("single quotes") << u"0; url='a b.html'"_s << u"a b.html"_s;
    // The closing quote ends the address, so the blank behind it is dropped.
    QTest::newRow("double quotes, trailing") << u"0;URL=\"x.html\" "_s << u"x.html"_s;
    QTest::newRow("blanks around =") << u"0 ; URL = x.html"_s << u"x.html"_s;
    QTest::newRow("comma") << u"0, x.html"_s << u"x.html"_s;
    // There is an equals sign here too, but what stands before it is not the name url, so the
    // whole rest is the address.
    QTest::newRow("no name") << u"0; x.html?nojs=1"_s << u"x.html?nojs=1"_s;
    QTest::newRow("seconds only") << u"30"_s << QString();
    // A name with nothing behind it counts as no address, not as an empty one, which would resolve
    // to the page itself.
    QTest::newRow("empty address") << u"0; URL="_s << QString();
}

void TestEntry::refreshAddresses()
{
    QFETCH(QString, content);
    QFETCH(QString, address);
    const QByteArray c = content.toUtf8();
    const std::optional<std::string> found =
        refreshAddress(std::string_view(c.constData(), std::size_t(c.size())));
    // A null string in the row stands for "no address", and the test ends here because there is no
    // value to compare.
    if (address.isNull()) {
        QVERIFY(!found);
        return;
    }
    // QVERIFY leaves the function when it fails, so the dereference below is reached only with a
    // value.
    QVERIFY(found);
    QCOMPARE(QString::fromStdString(*found), address);
}

// Expected results for whole saved pages. Lines are parted by \r\n and comments by a blank line. A
// QString() stands for an empty field, since QCOMPARE takes null and empty strings as equal.
void TestEntry::fixturePosts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("dateTime");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("comments");
    QTest::addColumn<int>("commentCount");

    // date is the text a reader sees, dateTime the machine form with its offset; in the rows of
    // styles that give no machine form dateTime is empty while date may still be filled.
    QTest::newRow("new site scheme, microdata")
        << u"quiet_harbor/5001.html"_s << true << u"Harbour lights"_s << u"December 5 2008, 21:14"_s
        << u"2008-12-05T21:14:00+03:00"_s
        << u"The lamps along the pier came on at four today. By five the tidewater had covered the lowest "
           "step.\r\n\r\nThree boats stayed out past dark."_s
        << u"A gullwing sail went by my window at six. Was that one of the three?\r\n\r\n"
           "It was. It came in last, with its lamp lit."_s
        << 2;
    // The post is complete here but no comment is in the markup. The address of the page that has
    // them comes from its noscript refresh, see noScriptRefreshIsResolved().
    QTest::newRow("classic site scheme, comments need scripts")
        << u"quiet_harbor/5002.html"_s << true << u"The breakwater"_s << u"December 19th, 2008, 08:30 am"_s
        << u"2008-12-19T08:30:00+03:00"_s
        << u"The council wants to raise the breakwater by a metre.\r\nNobody asked the gulls."_s << QString()
        << 0;
    // The no-script page of the post above: title, dates and text must come out the same, and now
    // the two comments are there.
    QTest::newRow("classic site scheme, its no-script page")
        << u"quiet_harbor/5002.html@nojs=1"_s << true << u"The breakwater"_s
        << u"December 19th, 2008, 08:30 am"_s << u"2008-12-19T08:30:00+03:00"_s
        << u"The council wants to raise the breakwater by a metre.\r\nNobody asked the gulls."_s
        << u"A cormorant sits on the old one every morning. Where will it go?\r\n\r\nHigher up, I suppose."_s
        << 2;
    // "Counting" is the subject of the first comment. It stands on a line of its own before the
    // words, with a single line break, while the blank line begins the next comment.
    QTest::newRow("journal style without microdata")
        << u"quiet_harbor/5003.html"_s << true << u"Winter moorings"_s << u"Jan. 2nd, 2009 at 10:05 am"_s
        << QString()
        << u"The harbour master counted forty boats on winter moorings. Each one is tied to an iron bollard "
           "painted white."_s
        << u"Counting\r\nDid you count the one with the broken capstan?\r\n\r\nForty-one, then."_s << 2;
    // Nothing marks the parts here, so title and dates stay empty and the text is found by the
    // length of the blocks.
    QTest::newRow("old table style: the block with the most text of its own")
        << u"quiet_harbor/5004.html"_s << true << QString() << QString() << QString()
        << u"The new driftnet rules came into force today. The old men on the bench had a lot to say."_s
        << QString() << 0;
    QTest::newRow("style with an empty subject")
        << u"quiet_harbor/5005.html"_s << true << QString() << u"Saturday, January 24th, 2009 at 6:02 am"_s
        << QString() << u"Fog all morning. The foghorn on the point went every thirty seconds until noon."_s
        << QString() << 0;
    // This style marks where a comment is but not which words are the reader's, so the comment
    // keeps its header line and its "(Link) (Reply)" line. The no-break space in 733 MHz must
    // survive too: it is not turned into a plain blank.
    QTest::newRow("a 2005 journal style, comments unmarked")
        << u"ivory_lamp/1001.html"_s << true << u"Five times a chip"_s << u"January 3rd, 2005 at 12:40 pm"_s
        << QString()
        << u"Today I finally opened the old beige box. Inside: an Intel Pentium III at 733\u00a0MHz, on an "
           u"Intel "
           "815 board.\r\nThe fan said 'Intel Inside' too, of course.\r\n\r\n<<< Read more >>>\r\nThe memory "
           "sticks were 128 MB each. The network card was an Intel PRO/100, and the sound card came from a "
           "flea "
           "market.\r\nNext week: the second box, which has no Intel parts at all.\r\nThe photos are on the "
           "news "
           "page."_s
        << u"green_kettle wrote on January 3rd, 2005 at 02:15 pm:\r\nMine still works! It is louder than a "
           u"vacuum "
           "cleaner, though.\r\n(Link) (Reply)\r\n\r\nivory_lamp wrote on January 3rd, 2005 at 03:02 pm:\r\n"
           "Then it is time for a new fan.\r\n(Link) (Reply)"_s
        << 2;
    QTest::newRow("2011 light page, containers by id")
        << u"kept_apart/8002.html"_s << true << u"Lantern list"_s << u"2011-03-02 19:40:00"_s << QString()
        << u"Three lanterns for the jetty:\r\none brass, one tin,\r\none with a cracked pane."_s
        << u"The brass one was my grandfather's.\r\n\r\nMend the pane before the autumn."_s << 2;
    // The text comes from the block with the most text, yet title, date and comment are found as
    // well: falling back for the text does not give up the other parts.
    QTest::newRow("2011 lynx page: no container, the block with the most text")
        << u"kept_apart/8003.html"_s << true << u"Net mending"_s << u"2011-04-09 07:15:00"_s << QString()
        << u"A torn net is mended from the middle outwards, knot by knot, with a wooden "
           u"needle.\r\n"
           "The old way takes an afternoon for one hole the size of a gull."_s
        << u"Which knot do you use?"_s << 1;
    QTest::newRow("shared host, classic")
        << u"_tide_pool_/6001.html"_s << true << u"Low water"_s << u"March 7th, 2009, 06:40 am"_s
        << u"2009-03-07T06:40:00+03:00"_s << u"At low water a sandpiper ran along the edge of every pool."_s
        << u"Were there crabs as well?"_s << 1;
    QTest::newRow("shared host, journal style")
        << u"_tide_pool_/6002.html"_s << true << u"Rock pools"_s << u"Mar. 21st, 2009 at 2:15 pm"_s
        << QString() << u"Under the weed in the third pool: a red anemone, closed up tight."_s
        << u"Look for a periwinkle under the same stone next time."_s << 1;
}

void TestEntry::fixturePosts()
{
    QFETCH(QString, file);
    QFETCH(bool, found);
    QFETCH(QString, title);
    QFETCH(QString, date);
    QFETCH(QString, dateTime);
    QFETCH(QString, text);
    QFETCH(QString, comments);
    QFETCH(int, commentCount);
    const QByteArray html = fixturePage(file);
    // Checked before parsing, so that a fixture that could not be read is not reported as a page
    // without a post.
    QVERIFY(!html.isEmpty());
    // All fixtures are parsed under the default address, whichever journal they belong to; none of
    // the fields compared below is an address.
    const HtmlEntry entry = entryOf(html);
    QCOMPARE(entry.found, found);
    QCOMPARE(entry.title, title);
    QCOMPARE(entry.date, date);
    QCOMPARE(entry.dateTime, dateTime);
    QCOMPARE(entry.text, text);
    QCOMPARE(entry.comments(), comments);
    // Compared apart from the joined text, where a comment without words would leave no trace.
    QCOMPARE(entry.commentCount, commentCount);
    // The fields equal the row's strings by now, so this loop guards the rows themselves: an
    // expectation filled in with a service word fails here. The match is on parts of words and
    // case counts: "wrote," with its comma does not hit the "wrote on" of the ivory_lamp comments.
    for (const QString &word : kChrome) {
        QVERIFY2(!entry.title.contains(word) && !entry.text.contains(word) &&
                     !entry.comments().contains(word),
                 qPrintable(word));
    }
    for (const QString &word : kControls) {
        QVERIFY2(!entry.title.contains(word) && !entry.text.contains(word), qPrintable(word));
        // The ivory_lamp comments hold "(Link) (Reply)" as expected, so the word Reply would fail
        // there; title and text are still checked for that journal.
        if (!file.startsWith(u"ivory_lamp/"_s))
            QVERIFY2(!entry.comments().contains(word), qPrintable(word));
    }
}

// One small page for each rule, going through the whole parser. Every row must give an entry,
// since rules() verifies found; QString() stands for an empty field.
void TestEntry::rules_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("comments");

    // The class comes first in the page, so a text already begun by a class has to give way when
    // an articleBody follows.
    QTest::newRow("microdata beats an earlier class")
        << page("<div class=\"entry-content\">style copy</div><div itemprop=\"articleBody\">the post</div>")
        << QString() << u"the post"_s << QString();
    // Between marks of the same rank the first is kept: "b" and "Two" are neither joined on nor
    // put in its place.
    QTest::newRow("the first of a kind")
        << page("<h1 class=\"entry-title\">One</h1><div class=\"entry-content\">"
                "a</div><h2 class=\"entry-title\">Two</h2>"
                "<div class=\"entry-content\">b</div>")
        << u"One"_s << u"a"_s << QString();
    // The inner mark opens no second text and does not end the outer one, so z after it still
    // belongs. The lines come from the inner div being a block.
    QTest::newRow("a text inside a text is the same text")
        << page("<div class=\"entry-content\">x <div class=\"entry-text\">y</div> z</div>") << QString()
        << u"x\r\ny\r\nz"_s << QString();
    // The words of the advertisement are gone, but the line still breaks where its block stood;
    // the inline span leaves no break.
    QTest::newRow("controls inside the text are left out")
        << page("<div class=\"b-singlepost-body\">before<div class=\"b-adv\">Advertisement</div>"
                "<span class=\"lj-like\">Like</span> after</div>")
        << QString() << u"before\r\nafter"_s << QString();
    // While the post's text is open, comment marks inside it are ignored, so the quoted words stay
    // in the text and the list of comments is empty.
    QTest::newRow("a post's own comment markup is its text")
        << page("<div itemprop=\"articleBody\">quoted: <div class=\"comment\"><div class=\"comment-content\">"
                "old words</div></div></div>")
        << QString() << u"quoted:\r\nold words"_s << QString();
    // The comment comes before the post, so its entry-title and entry-content are the first of
    // their kind on the page and would win if they counted. Its marked words are the comment's
    // alone.
    QTest::newRow("nothing of the entry from a comment")
        << page("<div class=\"comment\"><h3 class=\"entry-title\">not the title</h3>"
                "<div class=\"entry-content\">not the text</div>"
                "<div class=\"comment-content\">a comment</div></div>"
                "<div class=\"entry-content\">the text</div>")
        << QString() << u"the text"_s << u"a comment"_s;
    // This itemprop means the words of a comment, and with no comment around it the block goes
    // neither to the text nor to the comments.
    QTest::newRow("itemprop text outside a comment is nothing")
        << page("<div itemprop=\"text\">loose</div><div class=\"entry-content\">t</div>") << QString()
        << u"t"_s << QString();
    // With no container to hold them, each marked block becomes a comment of its own; the blank
    // line in the result shows two comments rather than one of two lines.
    QTest::newRow("comment words without a comment around them")
        << page("<div class=\"entry-content\">t</div><div class=\"comment-text\">one</div>"
                "<div class=\"comment-text\">two</div>")
        << QString() << u"t"_s << u"one\r\n\r\ntwo"_s;
    // The child lies inside the parent's element but its words are not repeated in the parent's.
    // The white space of the subject is collapsed, from " Re:  parent " to "Re: parent".
    QTest::newRow("nested comments each their own")
        << page("<div class=\"entry-content\">t</div><div class=\"comment\"><div class=\"comment-content\">"
                "parent</div><div class=\"comment\"><h4 class=\"comment-title\"> Re:  parent </h4>"
                "<div class=\"comment-content\">child</div></div></div>")
        << QString() << u"t"_s << u"parent\r\n\r\nRe: parent\r\nchild"_s;
    // With no marked words the comment falls back to all it shows, less the comments inside it:
    // "first" and "after" are joined across the reply, which follows as the next comment.
    QTest::newRow("a comment without marked words: its own text")
        << page("<div class=\"entry-content\">t</div><div class=\"comment\">reader wrote:<br>first"
                "<div class=\"comment\">writer wrote:<br>reply</div>after</div>")
        << QString() << u"t"_s << u"reader wrote:\r\nfirst\r\nafter\r\n\r\nwriter wrote:\r\nreply"_s;
    // The fallback of the row above must not bring in these two parts: what is left of the leaf is
    // empty, so no words come out.
    QTest::newRow("a leaf's header and footer are the service's")
        << page("<div class=\"entry-content\">t</div><div class=\"b-leaf b-leaf-collapsed\">"
                "<div class=\"b-leaf-header\">someone</div><div class=\"b-leaf-footer\">Expand</div></div>")
        << QString() << u"t"_s << QString();
    QTest::newRow("hidden words stay hidden")
        << page("<div class=\"entry-content\">seen<span hidden>unseen</span><script>var x;</script></div>")
        << QString() << u"seen"_s << QString();
    // A title takes the br as a blank, where the text would keep it as a line break.
    QTest::newRow("a title of several lines is one line")
        << page("<h1 itemprop=\"headline\">Harbour<br>lights</h1><div class=\"entry-content\">t</div>")
        << u"Harbour lights"_s << u"t"_s << QString();
    // Were noscript content read as markup, its entry-content would be the first text on the page.
    // The refresh inside a noscript is still read, see noScriptRefreshIsResolved().
    QTest::newRow("noscript markup is no part")
        << page("<noscript><div class=\"entry-content\">no</div></noscript>"
                "<div class=\"entry-text\">yes</div>")
        << QString() << u"yes"_s << QString();
    // Nothing is marked, so the longest block is taken. Every other block here is longer than "the
    // post", so one that was not ruled out by its element, class or id would win and show in the
    // result.
    QTest::newRow("no block of the site's is the text")
        << page("<header><div>a header with many more words than the post</div></header>"
                "<nav><div>navigation with many more words than the post</div></nav>"
                "<div class=\"sidebar\">a side block with many more words than the post</div>"
                "<div>the post</div>"
                "<form><div>a form with many more words than the post has</div></form>"
                "<div class=\"b-recommended\">recommended posts, many more words than the post</div>"
                "<div id=\"comments-footer\">a footer with many more words than the post</div>")
        << QString() << u"the post"_s << QString();
    // The outer block counts with "short" alone, 5 characters, against 23 and 14 for the inner
    // ones. If inner text counted towards it, the outer block would always be the longest and take
    // in everything.
    QTest::newRow("a block's own text, not the blocks inside it")
        << page("<div>short<div>the longest text of all</div><div>middling words</div></div>") << QString()
        << u"the longest text of all"_s << QString();
    // The last block is four times as long as the post, 32 characters against 8, and is passed
    // over only because a comment has come before it.
    QTest::newRow("never a block after the comments begin")
        << page(
               "<div>the post</div><div class=\"comment\">c</div><div>a block after the comments, long</div>")
        << QString() << u"the post"_s << u"c"_s;
    // Both divs are still open when the body ends, and the text read so far must not be lost. The
    // comment mark lies inside the open text, so c is the post's and not a comment.
    QTest::newRow("unclosed regions end with the page")
        << page("<div class=\"entry-content\">open <div class=\"comment-content\">c") << QString()
        << u"open\r\nc"_s << QString();
}

void TestEntry::rules()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QString, comments);
    const HtmlEntry entry = entryOf(html);
    // Holds for the rows without any mark as well: a text found by its length counts as a found
    // entry.
    QVERIFY(entry.found);
    QCOMPARE(entry.title, title);
    QCOMPARE(entry.text, text);
    QCOMPARE(entry.comments(), comments);
}

void TestEntry::dates_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("date");

    // The block has no mark, so in the rows that use it the date has to be found without a marked
    // post to go by.
    const char *post = "<div style=\"margin-left: 30px\">the post, the longest block of the page</div>";
    // What stands before the @ is dropped, and so is the @ itself. The temporary array lives until
    // the end of the whole expression, by when page() has copied its characters.
    QTest::newRow("poster line on one line")
        << page(QByteArray("<div>pen wrote, @ 2011-04-09 07:15:00</div>").append(post).constData())
        << u"2011-04-09 07:15:00"_s;
    // The date is spread over a line break, two links and plain text; the pieces "2011", "-", "04"
    // and "-09 07:15:00" have to be joined without blanks between them.
    QTest::newRow("poster line broken before the @")
        << page(QByteArray(
                    "<p><table><tr><td>pen (pen) wrote,<br><font size=\"-1\">@ <a href=\"/2011/\">2011</a>-"
                    "<a href=\"/2011/04/\">04</a>-09 07:15:00</font></td></tr></table>")
                    .append(post)
                    .constData())
        << u"2011-04-09 07:15:00"_s;
    // Here the name of the community stands between "wrote" and the comma, so the two need not be
    // next to each other.
    QTest::newRow("a community's poster line")
        << page(QByteArray("<div>pen (pen) wrote in harbour_folk ,<br>@ 2010-10-23 17:33:00</div>")
                    .append(post)
                    .constData())
        << u"2010-10-23 17:33:00"_s;
    // This line has "wrote" and later an @, and still gives no date: the two words alone do not
    // make a poster line, or a comment's header could date the post.
    QTest::newRow("a comment's header is no poster line")
        << page(QByteArray("<div>gull wrote on May 3rd, 2005 at 02:15 pm: @ noon</div>")
                    .append(post)
                    .constData())
        << QString();
    QTest::newRow("the light page's time without its @")
        << page("<span class=\"time\">@ <a href=\"/2000/\">2000</a>-01-10 03:14 pm UTC</span>"
                "<div class=\"entry-content\">the post</div>")
        << u"2000-01-10 03:14 pm UTC"_s;
    // Only an @ at the front is taken off, as in the row above; one in the middle belongs to the
    // date.
    QTest::newRow("a marked date as it stands")
        << page("<span class=\"time\">2000-01-10 @ 03:14</span><div class=\"entry-content\">the post</div>")
        << u"2000-01-10 @ 03:14"_s;
}

void TestEntry::dates()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, date);
    const HtmlEntry entry = entryOf(html);
    // Needed for the row that expects no date: a page without an entry would give an empty date
    // too and pass unnoticed.
    QVERIFY(entry.found);
    QCOMPARE(entry.date, date);
}

// An element's id and the comment number read from it, with 0 for an id that names no comment.
void TestEntry::commentIds_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<qint64>("number");
    QTest::newRow("site scheme's t") << QByteArray("t12345") << qint64(12345);
    QTest::newRow("Dreamwidth's cmt") << QByteArray("cmt678") << qint64(678);
    // The inner element gives the same number as the cmt678 around it, so both ids lead to one
    // comment.
    QTest::newRow("the comment element inside") << QByteArray("comment-cmt678") << qint64(678);
    QTest::newRow("older styles' ljcmt") << QByteArray("ljcmt42") << qint64(42);
    // Begins with t like the site scheme's ids, but no digits follow.
    QTest::newRow("no number") << QByteArray("top") << qint64(0);
    // The digits have to run to the end of the id; the result is 0 and not the 12 read so far.
    QTest::newRow("letters after") << QByteArray("t12x") << qint64(0);
    QTest::newRow("prefix alone") << QByteArray("cmt") << qint64(0);
    // These 19 digits would still fit a signed 64-bit number, so it is the length that is refused,
    // before any overflow could happen.
    QTest::newRow("too long for a number") << QByteArray("t1234567890123456789") << qint64(0);
    QTest::newRow("empty") << QByteArray() << qint64(0);
}

void TestEntry::commentIds()
{
    QFETCH(QByteArray, id);
    QFETCH(qint64, number);
    // The cast gives both sides of QCOMPARE the same type, whatever integer type the function
    // returns.
    QCOMPARE(qint64(commentNumberOfId(std::string_view(id.constData(), std::size_t(id.size())))), number);
}

// Checks number and collapsed state of the single comments, which the joined text of comments()
// does not show. A comment without a number of its own is listed as 0.
void TestEntry::commentList_data()
{
    // Each comment as "<number>" or "<number>c" (only its header shown), in page order.
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("comments");
    // The first article has a body and the second only a header and the collapsed class, hence 11
    // without and 12 with the c.
    QTest::newRow("site scheme: a collapsed article has its header alone")
        << page("<div class=\"aentry-post__text\">t</div>"
                "<article class=\"mdspost-comment\" id=\"t11\"><div class=\"mdspost-comment__body\">one</div>"
                "</article><article class=\"mdspost-comment mdspost-comment--collapsed\" id=\"t12\">"
                "<header>someone, Expand</header></article>")
        << u"11 12c"_s;
    // The partial mark is on a wrapper outside the comment element, so the state has to be carried
    // inwards from there; the full wrapper of the first comment must not set it.
    QTest::newRow("Dreamwidth: the id and the partial mark around the comment")
        << page("<div class=\"entry-content\">t</div>"
                "<div id='cmt21' class='dwexpcomment'><div class=\"comment-wrapper full\">"
                "<div class=\"comment\" id=\"comment-cmt21\"><div "
                "class=\"comment-content\">a</div></div></div></div>"
                "<div id='cmt22' class='dwexpcomment'><div class=\"comment-wrapper partial\">"
                "<div class=\"comment\" id=\"comment-cmt22\">Re: a - someone - Expand</div></div></div>")
        << u"21 22c"_s;
    // The inner leaf has no id and no collapsed class. It must inherit neither from the leaf
    // around it, so it comes out as 0 and not as 31c.
    QTest::newRow("a reply inside a collapsed comment is not collapsed by it, nor takes its number")
        << page("<div class=\"entry-content\">t</div><div class=\"b-leaf b-leaf-collapsed\" id=\"t31\">"
                "<div class=\"b-leaf-header\">someone</div><div class=\"b-leaf\">"
                "<div class=\"b-leaf-article\">reply</div></div></div>")
        << u"31c 0"_s;
    // t99 has the form of a comment's id but stands in the post, so the first comment is 41. The
    // second has no id and must give 0, not the 41 left from the one before.
    QTest::newRow("older styles' ljcmt on the comment; a comment-like id in the entry names none")
        << page("<div class=\"entry-content\"><a id=\"t99\">t</a></div><div class=\"comment\" id=\"ljcmt41\">"
                "<div class=\"comment-content\">w</div></div><div class=\"comment\"><div "
                "class=\"comment-content\">"
                "x</div></div>")
        << u"41 0"_s;
}

void TestEntry::commentList()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, comments);
    const HtmlEntry entry = entryOf(html);
    QStringList found;
    for (const HtmlComment &c : entry.commentList)
        found << QString::number(c.number) + (c.collapsed ? u"c"_s : QString());
    QCOMPARE(found.join(u' '), comments);
    // The words of a collapsed comment are not the page's to show: only its header is there.
    for (const HtmlComment &c : entry.commentList)
        QVERIFY(!c.collapsed || !c.text.contains(u"reply"_s));
}

void TestEntry::noScriptRefreshIsResolved()
{
    // Parsed under its own address, not the default one, because the address in the refresh is
    // resolved against the page's.
    const HtmlEntry entry =
        entryOf(fixturePage(u"quiet_harbor/5002.html"_s), QUrl(u"https://quiet-harbor.example/5002.html"_s));
    QCOMPARE(entry.noScriptCommentsUrl, QUrl(u"https://quiet-harbor.example/5002.html?nojs=1"_s));
    // A relative address, and a refresh outside noscript (a redirect, not an offer) beside it.
    const HtmlEntry relative =
        entryOf(QByteArrayLiteral(
                    "<html><head><meta http-equiv=\"refresh\" content=\"0; URL=/elsewhere\">"
                    "<noscript><meta http-equiv=\"Refresh\" content=\"0;url=?nojs=1\"></noscript></head>"
                    "<body><div class=\"entry-content\">t</div></body></html>"),
                QUrl(u"https://j.example/7.html"_s));
    // A bare query keeps the path of the page, so 7.html stays and only ?nojs=1 is added. The
    // /elsewhere refresh comes first in the head and would win if noscript were not required.
    QCOMPARE(relative.noScriptCommentsUrl, QUrl(u"https://j.example/7.html?nojs=1"_s));
    // A javascript: address is not taken as an offer of a page, although the refresh is otherwise
    // well formed and inside noscript.
    const HtmlEntry script = entryOf(page("<noscript><meta http-equiv=\"refresh\" content=\"0; "
                                          "URL=javascript:alert(1)\"></noscript>"));
    QVERIFY(script.noScriptCommentsUrl.isEmpty());
    // A page that makes no such offer leaves the address empty.
    QVERIFY(entryOf(fixturePage(u"quiet_harbor/5001.html"_s)).noScriptCommentsUrl.isEmpty());
}

void TestEntry::entryIsOnlyFoundWhenAsked()
{
    const QByteArray html = fixturePage(u"quiet_harbor/5001.html"_s);
    const QUrl url(u"https://quiet-harbor.example/5001.html"_s);
    const HtmlDocument plain = parsePage(html, kHtml, url);
    const HtmlDocument withEntry = parsePage(html, kHtml, url, ParseOptions{true});
    // An unset entry means that none was asked for. One that was asked for and not found is set,
    // with found false, see pagesThatAreNotHtmlHaveNoEntry().
    QVERIFY(!plain.entry);
    QVERIFY(withEntry.entry);
    // Finding the entry changes nothing else of the page.
    QCOMPARE(withEntry.body.innerText, plain.body.innerText);
    // Compared before the loop, which runs over the plain page's links and uses the same index in
    // both lists.
    QCOMPARE(withEntry.links.size(), plain.links.size());
    for (qsizetype i = 0; i < plain.links.size(); ++i)
        QCOMPARE(withEntry.links.at(i).href, plain.links.at(i).href);
    // The page as a whole does show this service word, so its absence from the entry in
    // fixturePosts() comes from leaving it out and not from a fixture without it.
    QVERIFY(plain.body.innerText.contains(u"Telegram"_s));
}

void TestEntry::pagesThatAreNotHtmlHaveNoEntry()
{
    const QUrl url(u"https://j.example/1.html"_s);
    // The markup below would be a post in an HTML page; only the content type differs, once for a
    // text that is shown as it stands and once for something that is no text.
    for (const QByteArray &type : {QByteArrayLiteral("text/plain"), QByteArrayLiteral("image/png")}) {
        const HtmlDocument document = parsePage(QByteArrayLiteral("<div class=\"entry-content\">x</div>"),
                                                type, url, ParseOptions{true});
        // Stops the test before the dereference below if the entry is unset.
        QVERIFY(document.entry);
        QVERIFY(!document.entry->found);
    }
}

// Runs the tests on a QCoreApplication, so they need no window system.
QTEST_GUILESS_MAIN(TestEntry)
#include "tst_entry.moc"
