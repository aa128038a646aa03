// The context snippets: the worked examples, edge cases, and a randomized comparison with a
// straightforward implementation that searches for blanks over the whole text.
#include "report/Snippets.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace velmorix;
using namespace Qt::Literals::StringLiterals;

namespace {

// At 49 characters the sentence is shorter than the reach of 80, so its windows are bounded by
// blanks or by the ends of the text. It holds "the" twice in different case, and an "n" as its
// last character.
const QString kFox = QStringLiteral("The quick brown fox jumps over the lazy dog again");

// The word steps exactly as described: unbounded searches from the given position, 1-based.
namespace reference {

// Returns the position of the first blank after e, or the text's length when there is none. A
// start at or past the end also gives the length, which pulls back a position that began one past
// the last character.
qsizetype forwardStep(const QString &t, qsizetype e)
{
    const qsizetype len = t.size();
    if (e + 1 <= len) {
        for (qsizetype q = e + 1; q <= len; ++q) {
            if (t.at(q - 1) == QLatin1Char(' '))
                return q;
        }
    }
    return len;
}

qsizetype backwardStep(const QString &t, qsizetype s)
{
    // The start is held between 1 and the length, so a step from 1 or 0 looks at position 1 again.
    // A leading blank is therefore found repeatedly and the result stays 1; without one it stays
    // 0, which window() lifts to 1. Empty text skips the loop.
    for (qsizetype q = qMin(qMax<qsizetype>(1, s - 1), t.size()); q >= 1; --q) {
        if (t.at(q - 1) == QLatin1Char(' '))
            return q;
    }
    return 0;
}

// Moves both ends outwards by the given number of blanks, then cuts them to lo and hi and to the
// text. For "FOX" in kFox the call starts with s = 17 and e = 20: the start goes 16, 10, 4 and the
// end 26, 31, 35, so the window is positions 4 to 35 with a blank at both ends.
QString window(const QString &t, qsizetype s, qsizetype e, int steps, qsizetype lo, qsizetype hi)
{
    for (int i = 0; i < steps; ++i) {
        e = forwardStep(t, e);
        s = backwardStep(t, s);
    }
    e = qMin(qMin(hi, e), t.size());
    s = qMax(qMax(lo, s), qsizetype(1));
    // Both positions are inclusive and 1-based, hence s - 1 and the + 1. Empty text arrives here
    // with e = 0 and s = 1 and gives an empty string.
    return e >= s ? t.mid(s - 1, e - s + 1) : QString();
}

QString neighborhood(const QString &t, const QString &sub)
{
    QString r = QStringLiteral("... ");
    const qsizetype m = sub.size();
    // An empty string would be found at every position, so it is answered with the lead-in alone.
    if (m == 0)
        return r;
    for (qsizetype next = 1; next <= t.size();) {
        const qsizetype idx = t.indexOf(sub, next - 1, Qt::CaseInsensitive);
        if (idx < 0)
            break;
        const qsizetype p = idx + 1;
        // The end passed in is p + m, one past the occurrence, so a blank directly behind the
        // occurrence is not counted as a step. The blank directly before it is counted.
        r += window(t, p, p + m, 3, p - 80, p + m + 80) + QStringLiteral(" ... ");
        // The search resumes one character after the start of the occurrence, not after its end,
        // so overlapping occurrences get a window each.
        next = p + 1;
    }
    return r;
}

QString regexNeighborhood(const QString &t, const QString &pattern)
{
    QString r = QStringLiteral("... ");
    const QRegularExpression re(pattern, QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator it = re.globalMatch(t);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const qsizetype f = m.capturedStart();
        const qsizetype n = m.capturedLength();
        if (n == 0)
            continue; // an empty match has no window of its own
        // capturedStart() counts from 0 while window() counts from 1, so f names the character
        // before the match and f + n its last one. A blank directly before the match is thus
        // skipped and one directly behind it uses up a step, the reverse of the plain search. The
        // limits shift along: 81 characters before the match and 80 after it.
        QString w = window(t, f, f + n, 4, f - 80, f + n + 80);
        w.replace(QLatin1Char('<'), QLatin1String("&lt;"));
        w.replace(QLatin1Char('>'), QLatin1String("&gt;"));
        // Marking comes after escaping, otherwise the tags would be escaped too. This is the
        // tested function itself, so comparing with this reference checks windows and escaping,
        // while the marking is pinned by the fixed rows.
        htmlMarkText(w, m.captured());
        r += w + QStringLiteral(" ... ");
    }
    return r;
}

} // namespace reference

// Runs the three steps in the order the expected strings assume: cut, escape, mark. Marking sees
// the joined string, so the dots of the lead-in and separators can be marked as well.
QString treated(const QString &text, const QString &search)
{
    QString s = getNeighborhood(text, search);
    htmlSafeDecore(s);
    htmlMarkText(s, search);
    return s;
}

bool hasLoneSurrogate(const QString &s)
{
    // A high unit followed by a low one is a whole pair, and the extra increment skips its second
    // half. What remains is a low unit without its high one, or a high one at the end or before
    // something else.
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i).isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate())
            ++i;
        else if (s.at(i).isSurrogate())
            return true;
    }
    return false;
}

} // namespace

// Qt Test calls a slot once for each row its _data slot adds. The last three tests have no rows
// and build their own texts.
class TestSnippets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plain_data();
    void plain();
    void regex_data();
    void regex();
    void escapeAndMark_data();
    void escapeAndMark();
    void quoted_data();
    void quoted();
    void windowsStayWithinReach();
    void surrogatePairsAreNotCut();
    void randomTextsMatchReference();
};

void TestSnippets::plain_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("raw");     // getNeighborhood alone
    QTest::addColumn<QString>("treated"); // after htmlSafeDecore and htmlMarkText

    QTest::newRow("FOX") << kFox << u"FOX"_s << u"...  quick brown fox jumps over the  ... "_s
                         << u"...  quick brown <b>FOX</b> jumps over the  ... "_s;
    // The raw text keeps "The", but marking writes the search string as it was typed, so the
    // treated text has "the" in both places.
    QTest::newRow("the, two windows")
        << kFox << u"the"_s << u"... The quick brown fox  ...  jumps over the lazy dog again ... "_s
        << u"... <b>the</b> quick brown fox  ...  jumps over <b>the</b> lazy dog again ... "_s;
    // The second "n" is position 49, so its window starts with the end at 50, past the text. The
    // forward step brings it back to 49.
    QTest::newRow("n, last character")
        << kFox << u"n"_s << u"... The quick brown fox jumps over  ...  lazy dog again ... "_s
        << u"... The quick brow<b>n</b> fox jumps over  ...  lazy dog agai<b>n</b> ... "_s;
    // The two occurrences start at positions 4 and 5 and give two equal windows. Marking does not
    // overlap, so both show the first "aa" in bold and the third letter plain.
    QTest::newRow("overlapping aa") << u"xx aaa yy"_s << u"aa"_s << u"... xx aaa yy ... xx aaa yy ... "_s
                                    << u"... xx <b>aa</b>a yy ... xx <b>aa</b>a yy ... "_s;
    QTest::newRow("no occurrence") << kFox << u"cat"_s << u"... "_s << u"... "_s;
    QTest::newRow("dot marks lead-in and separators")
        << u"one two. three"_s << u"."_s << u"... one two. three ... "_s
        << u"<b>.</b><b>.</b><b>.</b> one two<b>.</b> three <b>.</b><b>.</b><b>.</b> "_s;
    // The window is cut before escaping, so the four characters of "&lt;" do not count towards its
    // reach.
    QTest::newRow("escaping before marking")
        << u"if a<b then fox"_s << u"fox"_s << u"...  a<b then fox ... "_s
        << u"...  a&lt;b then <b>fox</b> ... "_s;
    // By the time of marking the text reads "a&lt;b", in which "a<b" no longer occurs.
    QTest::newRow("marked text with < is not marked")
        << u"if a<b then fox"_s << u"a<b"_s << u"... if a<b then fox ... "_s
        << u"... if a&lt;b then fox ... "_s;
    QTest::newRow("empty search string") << kFox << QString() << u"... "_s << u"... "_s;
    QTest::newRow("empty text") << QString() << u"fox"_s << u"... "_s << u"... "_s;
    QTest::newRow("search longer than text") << u"fo"_s << u"fox"_s << u"... "_s << u"... "_s;
    QTest::newRow("text is the occurrence")
        << u"fox"_s << u"FOX"_s << u"... fox ... "_s << u"... <b>FOX</b> ... "_s;
    // The blank before "fox" is the first of the three steps, so two whole words remain in front
    // of it: the start goes 10, 8, 6.
    QTest::newRow("occurrence at the very end")
        << u"a b c d e fox"_s << u"fox"_s << u"...  d e fox ... "_s << u"...  d e <b>fox</b> ... "_s;
    QTest::newRow("Cyrillic, case ignored")
        << u"скажи привет миру"_s << u"ПРИВЕТ"_s << u"... скажи привет миру ... "_s
        << u"... скажи <b>ПРИВЕТ</b> миру ... "_s;
    QTest::newRow("Cyrillic, lower searched in upper")
        << u"СКАЖИ ПРИВЕТ"_s << u"привет"_s << u"... СКАЖИ ПРИВЕТ ... "_s
        << u"... СКАЖИ <b>привет</b> ... "_s;
    QTest::newRow("tabs are no boundaries")
        << u"a\tb\tfox\tc d e"_s << u"fox"_s << u"... a\tb\tfox\tc d e ... "_s
        << u"... a\tb\t<b>fox</b>\tc d e ... "_s;
    // Only the blank character ends a word step here. quotedNeighborhood differs, as its line
    // break row shows.
    QTest::newRow("line breaks are no boundaries") << u"one two\r\nfox three four five six"_s << u"fox"_s
                                                   << u"... one two\r\nfox three four five  ... "_s
                                                   << u"... one two\r\n<b>fox</b> three four five  ... "_s;
    // The start goes 3, then 1, and the third step finds the same leading blank again, so the
    // window keeps it.
    QTest::newRow("text starting with a blank")
        << u" a fox b"_s << u"fox"_s << u"...  a fox b ... "_s << u"...  a <b>fox</b> b ... "_s;
    QTest::newRow("blank right before the occurrence")
        << u"w1 w2 w3 fox"_s << u"fox"_s << u"...  w2 w3 fox ... "_s << u"...  w2 w3 <b>fox</b> ... "_s;
    QTest::newRow("& and quotes pass")
        << u"a & \"fox\""_s << u"fox"_s << u"... a & \"fox\" ... "_s << u"... a & \"<b>fox</b>\" ... "_s;
}

void TestSnippets::plain()
{
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(QString, raw);
    QFETCH(QString, treated);
    QCOMPARE(getNeighborhood(text, search), raw);
    // The fetched local variable hides the helper of the same name, so the call needs the leading
    // "::".
    QCOMPARE(::treated(text, search), treated);
    // The same rows also hold the reference to the written-out results, which gives the randomized
    // comparison its footing.
    QCOMPARE(getNeighborhood(text, search), reference::neighborhood(text, search));
}

void TestSnippets::regex_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("expected");

    QTest::newRow("f.x") << kFox << u"f.x"_s << u"... The quick brown <b>fox</b> jumps over the  ... "_s;
    // The marked text is what this match captured, so the first window shows "The" and the second
    // "the". The second starts at the blank before "brown" because the blank next to the match
    // does not count as a step.
    QTest::newRow("the, each window its own mark")
        << kFox << u"the"_s
        << u"... <b>The</b> quick brown fox  ...  brown fox jumps over <b>the</b> lazy dog again ... "_s;
    QTest::newRow("a<b, escaped, not marked")
        << u"if a<b then fox"_s << u"a<b"_s << u"... if a&lt;b then fox ... "_s;
    // An empty match gets no window: "x*" on a long page would give one per character.
    QTest::newRow("empty text, empty match") << QString() << u".*"_s << u"... "_s;
    // The pattern also matches emptily at the end of the text. That match is skipped, so a single
    // window is expected.
    QTest::newRow(".* long match") << kFox << u".*"_s << u"... <b>"_s + kFox + u"</b> ... "_s;
    QTest::newRow("no match") << kFox << u"cat"_s << u"... "_s;
    QTest::newRow("invalid pattern") << kFox << u"(fox"_s << u"... "_s;
    QTest::newRow("Cyrillic, case ignored")
        << u"ПРИВЕТ мир"_s << u"привет"_s << u"... <b>ПРИВЕТ</b> мир ... "_s;
    // Both windows hold the whole text, but each marks its own captured word, not whatever else
    // the pattern would match.
    QTest::newRow("other match in window bold only if equal")
        << u"fix fox"_s << u"f.x"_s << u"... <b>fix</b> fox ... fix <b>fox</b> ... "_s;
    // The match starts at offset 0, so the window's start is raised to 1. The end goes 4, 6, 8,
    // 10, which takes in the blank after "c".
    QTest::newRow("match at the start")
        << u"fox a b c d e f"_s << u"fox"_s << u"... <b>fox</b> a b c  ... "_s;
    QTest::newRow("tabs are no boundaries")
        << u"a\tb\tfox\tc"_s << u"fox"_s << u"... a\tb\t<b>fox</b>\tc ... "_s;
    QTest::newRow("empty matches") << u"ab"_s << u"x*"_s << u"... "_s;
    QTest::newRow("empty and real matches") << u"ab x"_s << u"x*"_s << u"... ab <b>x</b> ... "_s;
}

void TestSnippets::regex()
{
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, expected);
    QCOMPARE(getHtmlNghbrhdRgxSel(text, pattern), expected);
}

void TestSnippets::escapeAndMark_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("expected");

    // "&" is left as it is, so an entity already in the text is not escaped a second time.
    QTest::newRow("escape only < and >")
        << u"<a href=\"x\">&amp;</a>"_s << QString() << u"&lt;a href=\"x\"&gt;&amp;&lt;/a&gt;"_s;
    QTest::newRow("mark as written") << u"a fox, a Fox"_s << u"FOX"_s << u"a <b>FOX</b>, a <b>FOX</b>"_s;
    QTest::newRow("no overlaps") << u"aaaaa"_s << u"aa"_s << u"<b>aa</b><b>aa</b>a"_s;
    QTest::newRow("empty mark leaves text") << u"abc"_s << QString() << u"abc"_s;
    QTest::newRow("mark absent") << u"abc"_s << u"x"_s << u"abc"_s;
    QTest::newRow("mark whole text") << u"abc"_s << u"ABC"_s << u"<b>ABC</b>"_s;
    QTest::newRow("Cyrillic mark") << u"Ёж ёж"_s << u"ёЖ"_s << u"<b>ёЖ</b> <b>ёЖ</b>"_s;
}

void TestSnippets::escapeAndMark()
{
    QFETCH(QString, text);
    QFETCH(QString, mark);
    QFETCH(QString, expected);
    // Both functions change the text in place, and escaping has to come first to leave the marks
    // intact.
    htmlSafeDecore(text);
    htmlMarkText(text, mark);
    QCOMPARE(text, expected);
}

// Occurrences are given as a 0-based offset and a length, and "more" is the number of further ones
// that are not listed. Marking goes by position here, not by searching for a string.
void TestSnippets::quoted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<Occurrence>>("occurrences");
    QTest::addColumn<qsizetype>("more");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<QString>("expected");

    using O = QList<Occurrence>;
    QTest::newRow("the text's own letters")
        << u"a FOX and a fox"_s << O{{2, 3}, {12, 3}} << qsizetype(0) << false
        << u"... a <b>FOX</b> and a <b>fox</b> ...  and a <b>fox</b> ... "_s;
    // "\r" and "\n" each turn into one blank, so "two" is followed by two blanks and the offsets
    // stay valid.
    QTest::newRow("a line break is a blank")
        << u"one\ntwo\r\nthree"_s << O{{4, 3}} << qsizetype(0) << true << u"... one <b>two</b>  three ... "_s;
    // Since the mark is placed by position, text holding "<" or ">" can be bold, unlike in the
    // rows of plain_data.
    QTest::newRow("escaped, the mark too")
        << u"x <i> y"_s << O{{2, 3}} << qsizetype(0) << true << u"... x <b>&lt;i&gt;</b> y ... "_s;
    // All three occurrences get a window, but in each the one at offset 1 is left unmarked because
    // it overlaps the mark at offset 0.
    QTest::newRow("overlaps marked once")
        << u"aaaa"_s << O{{0, 2}, {1, 2}, {2, 2}} << qsizetype(0) << false
        << u"... <b>aa</b><b>aa</b> ... <b>aa</b><b>aa</b> ... <b>aa</b><b>aa</b> ... "_s;
    QTest::newRow("the rest counted")
        << u"ab"_s << O{{0, 1}} << qsizetype(3) << false << u"... <b>a</b>b ... (3 more occurrences) "_s;
    QTest::newRow("nothing") << u"abc"_s << O{} << qsizetype(0) << false << u"... "_s;
}

void TestSnippets::quoted()
{
    QFETCH(QString, text);
    QFETCH(QList<Occurrence>, occurrences);
    QFETCH(qsizetype, more);
    QFETCH(bool, matches);
    QFETCH(QString, expected);
    QCOMPARE(quotedNeighborhood(text, {occurrences, more}, matches), expected);
}

void TestSnippets::windowsStayWithinReach()
{
    // No blank at all: the reach alone bounds the window, 80 before and 81 after.
    const QString text = QString(100, QLatin1Char('x')) + QLatin1Char('Y') + QString(200, QLatin1Char('x'));
    // "Y" is position 101 and one character long, so the limits are 101 - 80 = 21 and 101 + 1 + 80
    // = 182, both included: 162 characters from offset 20.
    QCOMPARE(getNeighborhood(text, u"y"_s), u"... "_s + text.mid(20, 162) + u" ... "_s);
    // Regex: 81 before the match's first character and 80 after its last.
    QCOMPARE(getHtmlNghbrhdRgxSel(text, u"y"_s),
             u"... "_s + text.mid(19, 81) + u"<b>Y</b>"_s + text.mid(101, 80) + u" ... "_s);

    // A match longer than the reach is shown whole.
    const QString longMatch = u"a b "_s + QString(300, QLatin1Char('z')) + u" c d"_s;
    // The limits are measured from the two ends of the match, so its own length does not use up
    // any reach.
    const QString snippet = getHtmlNghbrhdRgxSel(longMatch, u"z+"_s);
    QVERIFY(snippet.contains(u"<b>"_s + QString(300, QLatin1Char('z')) + u"</b>"_s));
    QCOMPARE(getNeighborhood(longMatch, QString(300, QLatin1Char('z'))), u"... "_s + longMatch + u" ... "_s);
}

void TestSnippets::surrogatePairsAreNotCut()
{
    // Emoji (two UTF-16 units each) and no blank: the reach ends fall inside pairs for some offsets.
    for (int pad = 0; pad < 4; ++pad) {
        QString text = QString(pad, QLatin1Char('x'));
        for (int i = 0; i < 60; ++i)
            text += u"😀"_s;
        text += u"FOX"_s;
        for (int i = 0; i < 60; ++i)
            text += u"😀"_s;
        // The right limit lies 81 units behind "FOX". The emoji take two units each, so an
        // uncorrected cut would split the 41st pair.
        const QString plain = getNeighborhood(text, u"fox"_s);
        // Here the odd distance of 81 is on the left, so between them the two calls test both ends
        // of a window.
        const QString regex = getHtmlNghbrhdRgxSel(text, u"fox"_s);
        QVERIFY2(!hasLoneSurrogate(plain), qPrintable(QString::number(pad)));
        QVERIFY2(!hasLoneSurrogate(regex), qPrintable(QString::number(pad)));
        QVERIFY(plain.contains(u"FOX"_s));
        QVERIFY(regex.contains(u"<b>FOX</b>"_s));
        // At most one unit shorter at each end than the plain arithmetic gives.
        const qsizetype rawLength = reference::neighborhood(text, u"fox"_s).size();
        // The upper bound asks that a split pair be dropped, not completed, so a window does not
        // grow beyond its reach.
        QVERIFY(plain.size() >= rawLength - 2 && plain.size() <= rawLength);
    }
}

void TestSnippets::randomTextsMatchReference()
{
    // Texts of a few letters, blanks at varying density (sometimes none), tabs and '<'; long
    // enough for the reach to matter.
    QRandomGenerator rng(20050112);
    // None of these letters needs a surrogate pair. The reference does not adjust for pairs, so an
    // emoji in this list would make the results differ.
    const QString letters = u"aAbпП\tx<"_s;
    const QStringList searches = {u"a"_s, u"ab"_s, u"A A"_s, u" "_s, u"п"_s, u"xx"_s, u"a\tb"_s};
    // The empty pattern and "x*" bring empty matches, "a.{0,150}b" can match more than the reach,
    // and "<" is captured but no longer found after escaping.
    const QStringList patterns = {u"a"_s,   u"a+"_s,   u"b|п"_s,        u"x*"_s,    u"[^ ]+"_s,
                                  u"\\s"_s, QString(), u"a.{0,150}b"_s, u"(a )+"_s, u"<"_s};
    for (int round = 0; round < 400; ++round) {
        const int length = rng.bounded(0, 700);
        // Every fifth round has no blanks, which leaves the reach and the ends of the text as the
        // only bounds.
        const int blankPerMille = round % 5 == 0 ? 0 : rng.bounded(5, 500);
        QString text;
        text.reserve(length);
        for (int i = 0; i < length; ++i) {
            if (rng.bounded(1000) < blankPerMille)
                text += QLatin1Char(' ');
            else
                text += letters.at(rng.bounded(letters.size()));
        }
        for (const QString &search : searches) {
            QCOMPARE(getNeighborhood(text, search), reference::neighborhood(text, search));
        }
        for (const QString &pattern : patterns) {
            QCOMPARE(getHtmlNghbrhdRgxSel(text, pattern), reference::regexNeighborhood(text, pattern));
        }
    }
}

// The tests need no application object and no event loop, so this main creates none.
QTEST_APPLESS_MAIN(TestSnippets)
#include "tst_snippets.moc"
