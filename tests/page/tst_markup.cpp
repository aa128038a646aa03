// The pure pieces under the page walk: character references, the markup rewriting for libxml2, and
// the style attribute's declarations.
#include "page/CharRefs.h"
#include "page/InlineStyle.h"
#include "page/MarkupNormalizer.h"

#include <QTest>

using namespace velmorix;

// Checks three functions, readCharacterReference, normalizeMarkup and parseInlineStyle, against
// tables of input and expected output. QtTest pairs the slots by name: it calls the one ending in
// _data to fill a table, then runs the slot without the suffix once per row, which fetches its
// columns by name and compares the results. The slots share no state, so rows and tests can be
// added or reordered freely. The metatype declarations let the four velmorix enums serve as column
// types. The moc output is included at the end because the Q_OBJECT class is declared in this
// source file.
Q_DECLARE_METATYPE(velmorix::Display)
Q_DECLARE_METATYPE(velmorix::Visibility)
Q_DECLARE_METATYPE(velmorix::WhiteSpace)
Q_DECLARE_METATYPE(velmorix::TextTransform)

class TestMarkup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void references_data();
    void references();
    void normalizedMarkup_data();
    void normalizedMarkup();
    void inlineStyles_data();
    void inlineStyles();
};

void TestMarkup::references_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("inAttribute");
    // Bytes consumed from the ampersand on, with the semicolon if one was read. 0 means that no
    // reference starts here, and value is then empty.
    QTest::addColumn<int>("taken");
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("named") << QByteArray("&amp;x") << false << 5 << QByteArray("&");
    QTest::newRow("named, beyond Latin-1") << QByteArray("&mdash;") << false << 7 << QByteArray("\u2014");
    // The name may end without a semicolon, so five bytes are taken and the digits 000 stay behind
    // as text.
    QTest::newRow("legacy name without semicolon")
        << QByteArray("&nbsp000") << false << 5 << QByteArray("\u00A0");
    // No name matches "notit;", so the reader falls back to the longest legacy name at its start:
    // "&not" is four bytes, and "it;" stays text.
    QTest::newRow("longest legacy prefix") << QByteArray("&notit;") << false << 4 << QByteArray("\u00AC");
    QTest::newRow("full name beats the prefix")
        << QByteArray("&notin;") << false << 7 << QByteArray("\u2209");
    QTest::newRow("newer name needs its semicolon") << QByteArray("&hellip x") << false << 0 << QByteArray();
    QTest::newRow("upper-case legacy") << QByteArray("&COPY 2005") << false << 5 << QByteArray("\u00A9");
    // One call reads one reference: the six bytes of "&dash;" are taken and the other three are
    // left for later calls.
    QTest::newRow("names beyond HTML 4")
        << QByteArray("&dash;&percnt;&rightarrow;&bigodot;") << false << 6 << QByteArray("\u2010");
    QTest::newRow("a name the legacy prefix starts")
        << QByteArray("&centerdot;") << false << 11 << QByteArray("\u00B7");
    // The full name needs its semicolon, so without it the legacy "&cent" matches and "erdot"
    // stays text. The row above takes all 11 bytes.
    QTest::newRow("the same without its semicolon")
        << QByteArray("&centerdot") << false << 5 << QByteArray("\u00A2");
    QTest::newRow("angle bracket, not the CJK one")
        << QByteArray("&lang;") << false << 6 << QByteArray("\u27E8");
    // A single name can stand for a base character and a combining one, so the value is longer
    // than one encoded code point.
    QTest::newRow("two code points") << QByteArray("&NotEqualTilde;") << false << 15
                                     << QByteArray("\u2242\u0338");
    QTest::newRow("longest name") << QByteArray("&CounterClockwiseContourIntegral;") << false << 33
                                  << QByteArray("\u2233");
    QTest::newRow("unknown name") << QByteArray("&unknown;") << false << 0 << QByteArray();
    QTest::newRow("case matters") << QByteArray("&Amp;") << false << 0 << QByteArray();
    // In an attribute, a legacy name without semicolon before "=" or a letter is plain text.
    // Otherwise an address such as /x?a=1&copy=2 would lose its second parameter.
    QTest::newRow("attribute: legacy name before =") << QByteArray("&copy=2") << true << 0 << QByteArray();
    QTest::newRow("attribute: legacy name before a letter")
        << QByteArray("&copyx") << true << 0 << QByteArray();
    QTest::newRow("attribute: with semicolon") << QByteArray("&copy;=2") << true << 6 << QByteArray("\u00A9");
    QTest::newRow("attribute: before a blank") << QByteArray("&amp x") << true << 4 << QByteArray("&");
    QTest::newRow("decimal") << QByteArray("&#1046;") << false << 7 << QByteArray("\u0416");
    QTest::newRow("hex without semicolon") << QByteArray("&#x41b") << false << 6 << QByteArray("\u041B");
    // 150 is 0x96, a control code in Unicode. Numbers from 128 to 159 are read as windows-1252
    // bytes where that charset defines them, so this one becomes an en dash.
    QTest::newRow("windows-1252 dash") << QByteArray("&#150;") << false << 6 << QByteArray("\u2013");
    QTest::newRow("windows-1252 ellipsis") << QByteArray("&#133;") << false << 6 << QByteArray("\u2026");
    QTest::newRow("windows-1252 euro in hex") << QByteArray("&#x80;") << false << 6 << QByteArray("\u20AC");
    // Byte 0x81 has no windows-1252 character, so the number keeps its own code point, U+0081,
    // which is C2 81 in UTF-8.
    QTest::newRow("undefined in windows-1252 stays")
        << QByteArray("&#129;") << false << 6 << QByteArray("\xC2\x81");
    QTest::newRow("zero") << QByteArray("&#0;") << false << 4 << QByteArray("\uFFFD");
    // A lone surrogate has no valid UTF-8 form, so the replacement character stands in for it
    // while all eight bytes are taken.
    QTest::newRow("surrogate") << QByteArray("&#xD800;") << false << 8 << QByteArray("\uFFFD");
    // Twenty digits exceed even 64 bits. The digits must still be consumed to the semicolon (20 +
    // 3 = 23 bytes), and the value must not wrap round to a valid character.
    QTest::newRow("beyond Unicode, long")
        << QByteArray("&#99999999999999999999;") << false << 23 << QByteArray("\uFFFD");
    QTest::newRow("astral") << QByteArray("&#128512;") << false << 9 << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("no digits") << QByteArray("&#;") << false << 0 << QByteArray();
    QTest::newRow("no hex digits") << QByteArray("&#xg;") << false << 0 << QByteArray();
    QTest::newRow("lone ampersand") << QByteArray("& b") << false << 0 << QByteArray();
}

void TestMarkup::references()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, inAttribute);
    QFETCH(int, taken);
    QFETCH(QByteArray, value);
    // Starts empty and has to stay empty when nothing is read, since the rows with 0 taken expect
    // an empty value.
    std::string out;
    QCOMPARE(int(readCharacterReference(std::string_view(input.constData(), std::size_t(input.size())),
                                        inAttribute, out)),
             taken);
    QCOMPARE(QByteArray::fromStdString(out), value);
}

// Expected output is compared byte for byte, so spacing, quoting and attribute order count as well
// as structure.
void TestMarkup::normalizedMarkup_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    // References are decoded, then "<" and "&" are escaped again: "&amp;amp;" is the text "&amp;",
    // written back as "&amp;amp;". A ">" needs no escape, and "&copy" becomes its UTF-8 character.
    QTest::newRow("text and references") << QByteArray("a &lt;b&gt; &amp;amp; &copy 5 & x")
                                         << QByteArray("a &lt;b> &amp;amp; \u00A9 5 &amp; x");
    // The first of two href attributes wins, onclick is dropped, and double quotes inside a value
    // become &quot; because the output quotes values with them.
    QTest::newRow("attributes kept and quoted")
        << QByteArray("<A HREF=/x?a=1&copy=2 class=c onclick=go() STYLE='a:\"b\"' href=second>")
        << QByteArray("<a href=\"/x?a=1&amp;copy=2\" class=\"c\" style=\"a:&quot;b&quot;\">");
    // The comment opened inside noscript cannot swallow the end tag: it ends with the element, the
    // open p is closed before it, and the later "-->" is text.
    QTest::newRow("noscript markup read on its own, up to its end tag, ended with it")
        << QByteArray(
               "<noscript><meta http-equiv=refresh content='0;url=/p?nojs=1'><p>a <!-- </noscript> --> b")
        << QByteArray(
               "<noscript><meta http-equiv=\"refresh\" content=\"0;url=/p?nojs=1\"/><p>a </p></noscript> "
               "--> b");
    QTest::newRow("void elements closed")
        << QByteArray("<embed src=x><br><img/><hr/>") << QByteArray("<embed/><br/><img/><hr/>");
    QTest::newRow("void end tags dropped, br kept") << QByteArray("a</embed></br>b") << QByteArray("a<br/>b");
    // The second </b> and the </span> match nothing open and go. End tags of p, form and body pass
    // through even without a start tag.
    QTest::newRow("end tags no start tag opened dropped, kept names stay")
        << QByteArray("<b>x</b></b></span></P></form></body>") << QByteArray("<b>x</b></p></form></body>");
    // The name includes its non-ASCII bytes: the last </x> does not match the element and is
    // dropped, as is the second full end tag.
    QTest::newRow("stray end tag of a name outside ASCII")
        << QByteArray("<x\xC3\xA9>a</x\xC3\xA9></x\xC3\xA9></x>") << QByteArray("<x\xC3\xA9>a</x\xC3\xA9>");
    // The b cannot stand directly in a table, so it moves before it and is closed there. The later
    // </b> then has nothing to end and goes.
    QTest::newRow("an element fostered out of a table is ended there")
        << QByteArray("<table><b>x<td>y</b></table>") << QByteArray("<b>x</b><table><td>y</table>");
    QTest::newRow("self-closing slash ignored")
        << QByteArray("<div/>x<span />y") << QByteArray("<div>x<span>y");
    QTest::newRow("self-closing in svg")
        << QByteArray("<svg><path/></svg><b/>") << QByteArray("<svg><path/></svg><b>");
    QTest::newRow("image is img") << QByteArray("<image src=x>") << QByteArray("<img/>");
    // "<!-->" and "<!--->" are complete comments, "--!>" ends one too, and an unclosed comment
    // takes the rest of the input.
    QTest::newRow("comments") << QByteArray("a<!-- x -->b<!-->c<!--->d<!-- y --!>e<!-- z")
                              << QByteArray("abcde");
    QTest::newRow("bogus comments") << QByteArray("a<![if !IE]>b<![endif]>c<! x >d<?php ?>e</ x>f</>g")
                                    << QByteArray("abcdefg");
    QTest::newRow("doctype dropped") << QByteArray("<!DOCTYPE html><p>") << QByteArray("<p>");
    QTest::newRow("less-than as text")
        << QByteArray("a < b <3 <- </") << QByteArray("a &lt; b &lt;3 &lt;- &lt;/");
    // Script and style content runs to the element's own end tag, whatever its case or blanks, so
    // "</b)" and "<p>" inside are no tags.
    QTest::newRow("script content dropped")
        << QByteArray("<script>if (a</b) document.write('<p>')</script >x<style>p{}</STYLE>y")
        << QByteArray("<script></script>x<style></style>y");
    QTest::newRow("script end tag needs a delimiter")
        << QByteArray("<script>'</scripts>'</script>x") << QByteArray("<script></script>x");
    QTest::newRow("textarea and title content dropped")
        << QByteArray("<title>a<b>t</title><textarea><p>x</textarea>y")
        << QByteArray("<title></title><textarea></textarea>y");
    QTest::newRow("unclosed textarea takes the rest")
        << QByteArray("a<textarea>b<p>c") << QByteArray("a<textarea></textarea>");
    // xmp becomes pre with its content escaped. The added line break is the one a parser drops
    // after <pre>; without it a break at the start of the content would be lost.
    QTest::newRow("xmp is literal") << QByteArray("<xmp><b>&amp;</b></xmp>")
                                    << QByteArray("<pre>\n&lt;b>&amp;amp;&lt;/b></pre>");
    QTest::newRow("plaintext to the end") << QByteArray("<plaintext><a href=x></plaintext>")
                                          << QByteArray("<pre>\n&lt;a href=x>&lt;/plaintext>");
    QTest::newRow("tag cut off by the end") << QByteArray("a<b class=\"x") << QByteArray("a");
    QTest::newRow("end tag attributes ignored") << QByteArray("</p class=x>") << QByteArray("</p>");
    QTest::newRow("attribute value without quotes keeps slashes")
        << QByteArray("<a href=/x/>t") << QByteArray("<a href=\"/x/\">t");
    // The link is split at the block: it ends before the p, and a copy wraps "2" inside. "3"
    // follows the link's end tag and stays outside.
    QTest::newRow("a link ended inside a block it holds moves before the block, a copy inside")
        << QByteArray("<a href=/p>1<p>2</a>3</p>")
        << QByteArray("<a href=\"/p\">1</a><p><a href=\"/p\">2</a>3</p>");
    // Both font and i are still open at the div. The i starts again around the div, font restarts
    // inside it up to its end tag, and span, no formatting element, is not repeated.
    QTest::newRow("formatting elements between are ended and start again around the block")
        << QByteArray("<font color=red><i>1<span>2<div>3</font>4</div>")
        << QByteArray("<font><i>1<span>2</span></i></font><i><div><font>3</font>4</div>");
    // Ending b also closes the i inside it, so the i is opened again before "3".
    QTest::newRow("a formatting element ended inside another starts again at the next text")
        << QByteArray("<b>1<i>2</b>3</i>") << QByteArray("<b>1<i>2</b><i>3</i>");
    // The link is still open after the div, so it is started again before the very next text, even
    // a single blank.
    QTest::newRow("a link left open in a block goes on after it, white space too")
        << QByteArray("<div><a href=\"/x\">1</div> <span>2</span><div>3</div>")
        << QByteArray("<div><a href=\"/x\">1</div><a href=\"/x\"> <span>2</span><div>3</div>");
    QTest::newRow("a block start starts nothing again; its text does")
        << QByteArray("<p><b>1</p><p>2</p>") << QByteArray("<p><b>1</p><p><b>2</p>");
    QTest::newRow("a link inside an open link ends it first")
        << QByteArray("<a href=\"/1\">1<div>2<a href=\"/2\">3</a></div>")
        << QByteArray("<a href=\"/1\">1</a><div><a href=\"/1\">2</a><a href=\"/2\">3</a></div>");
    // The </i> comes after the paragraph has closed the element, but it still cancels the restart,
    // so "2" is not italic.
    QTest::newRow("an end tag of an ended element starts it no more")
        << QByteArray("<p><i>1</p></i>2") << QByteArray("<p><i>1</p></i>2");
    QTest::newRow("SVG and MathML fostered out of a table take their content along")
        << QByteArray("<table><svg><g>a</g></svg><math><mi>b</mi></math><tr><td>c</table>")
        << QByteArray("<svg><g>a</g></svg><math><mi>b</mi></math><table><tr><td>c</table>");
}

void TestMarkup::normalizedMarkup()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(QByteArray::fromStdString(
                 normalizeMarkup(std::string_view(input.constData(), std::size_t(input.size())))),
             expected);
}

// Unset means that the style declares nothing valid for that property. Each row states all five
// results, so a declaration leaking into another property shows up.
void TestMarkup::inlineStyles_data()
{
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<Display>("display");
    QTest::addColumn<Visibility>("visibility");
    QTest::addColumn<WhiteSpace>("whiteSpace");
    QTest::addColumn<TextTransform>("transform");
    QTest::addColumn<bool>("outOfFlow");

    QTest::newRow("empty") << QByteArray() << Display::Unset << Visibility::Unset << WhiteSpace::Unset
                           << TextTransform::Unset << false;
    QTest::newRow("display none, any case and blanks")
        << QByteArray(" DISPLAY : None ;") << Display::None << Visibility::Unset << WhiteSpace::Unset
        << TextTransform::Unset << false;
    QTest::newRow("comment inside the value")
        << QByteArray("display:/**/none") << Display::None << Visibility::Unset << WhiteSpace::Unset
        << TextTransform::Unset << false;
    QTest::newRow("later declaration wins")
        << QByteArray("display:none; display:inline") << Display::Inline << Visibility::Unset
        << WhiteSpace::Unset << TextTransform::Unset << false;
    QTest::newRow("important wins") << QByteArray("display:none !important; display:inline") << Display::None
                                    << Visibility::Unset << WhiteSpace::Unset << TextTransform::Unset
                                    << false;
    QTest::newRow("invalid value leaves the earlier one")
        << QByteArray("display:none; display:bogus") << Display::None << Visibility::Unset
        << WhiteSpace::Unset << TextTransform::Unset << false;
    // An unknown word after "!" voids the whole declaration, unlike the row above, where a bad
    // value leaves an earlier declaration in force.
    QTest::newRow("invalid priority drops the declaration")
        << QByteArray("display:none !bogus") << Display::Unset << Visibility::Unset << WhiteSpace::Unset
        << TextTransform::Unset << false;
    QTest::newRow("no colon") << QByteArray("display none; color:red") << Display::Unset << Visibility::Unset
                              << WhiteSpace::Unset << TextTransform::Unset << false;
    QTest::newRow("other displays") << QByteArray("display:inline-block") << Display::InlineBlock
                                    << Visibility::Unset << WhiteSpace::Unset << TextTransform::Unset
                                    << false;
    QTest::newRow("two keywords") << QByteArray("display: block   flow") << Display::Block
                                  << Visibility::Unset << WhiteSpace::Unset << TextTransform::Unset << false;
    // Several CSS keywords share one enum value: collapse counts as Hidden, and pre-wrap as Pre.
    QTest::newRow("visibility and white space")
        << QByteArray("visibility:collapse;white-space:pre-wrap") << Display::Unset << Visibility::Hidden
        << WhiteSpace::Pre << TextTransform::Unset << false;
    QTest::newRow("pre-line and transform")
        << QByteArray("white-space:pre-line;text-transform:UPPERCASE") << Display::Unset << Visibility::Unset
        << WhiteSpace::PreLine << TextTransform::Upper << false;
    QTest::newRow("float") << QByteArray("float:left") << Display::Unset << Visibility::Unset
                           << WhiteSpace::Unset << TextTransform::Unset << true;
    // The later float:none resets the flag set by float:left, so outOfFlow follows the declaration
    // that wins.
    QTest::newRow("float none after left")
        << QByteArray("float:left;float:none") << Display::Unset << Visibility::Unset << WhiteSpace::Unset
        << TextTransform::Unset << false;
    QTest::newRow("absolute") << QByteArray("position:absolute") << Display::Unset << Visibility::Unset
                              << WhiteSpace::Unset << TextTransform::Unset << true;
    QTest::newRow("relative") << QByteArray("position:relative") << Display::Unset << Visibility::Unset
                              << WhiteSpace::Unset << TextTransform::Unset << false;
}

void TestMarkup::inlineStyles()
{
    QFETCH(QByteArray, style);
    QFETCH(Display, display);
    QFETCH(Visibility, visibility);
    QFETCH(WhiteSpace, whiteSpace);
    QFETCH(TextTransform, transform);
    QFETCH(bool, outOfFlow);
    const InlineStyle parsed =
        parseInlineStyle(std::string_view(style.constData(), std::size_t(style.size())));
    QCOMPARE(parsed.display, display);
    QCOMPARE(parsed.visibility, visibility);
    QCOMPARE(parsed.whiteSpace, whiteSpace);
    QCOMPARE(parsed.transform, transform);
    QCOMPARE(parsed.outOfFlow, outOfFlow);
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestMarkup)
#include "tst_markup.moc"
