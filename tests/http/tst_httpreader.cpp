// The loader's HTTP pieces as text in, text out: an answer read off the wire however it is cut up,
// and a body with its content coding taken off.
#include "http/ContentDecoder.h"
#include "http/HttpResponseReader.h"

#include <QTest>

#include <zlib.h>

#include <cstring>

using namespace velmorix;

namespace {

using State = HttpResponseReader::State;

// What one run of the reader leaves behind, copied out because the reader itself is local to
// readAnswer(). The body holds whatever was delivered, also when the answer failed later, and used
// adds up the bytes that feed() took over all pieces.
struct Read {
    State state = State::Head;
    int status = 0;
    QByteArray body;
    QString failure;
    bool reusable = false;
    qsizetype used = 0;
    HttpHead head;
};

// Feeds wire in pieces of the given size (all at once when 0), then the connection's end if asked.
Read readAnswer(const QByteArray &wire, qsizetype piece, bool closed)
{
    HttpResponseReader reader;
    Read r;
    for (qsizetype pos = 0; pos < wire.size();) {
        // With piece 0 the loop runs once, so the full size needs no subtraction of pos. Otherwise
        // the last piece may be short: 10 bytes in pieces of 7 go in as 7, then 3.
        const qsizetype n = piece == 0 ? wire.size() : qMin(piece, wire.size() - pos);
        const qsizetype used = reader.feed(QByteArrayView(wire).sliced(pos, n), r.body);
        r.used += used;
        pos += n;
        // The reader takes less than it was given once it has stopped. Since pos moves on by n and
        // not by used, going on from here would skip the bytes it left.
        if (used < n)
            break;
    }
    // This is called in whatever state the reader is in. A row that failed earlier and is then
    // closed still expects its first failure text, so the close must not replace it.
    if (closed)
        reader.finishInput();
    // The results are taken only after finishInput(), which can still change them: a body that
    // runs to the close goes from Body to Done there, and one cut short goes to Failed.
    r.state = reader.state();
    r.status = reader.head().status;
    r.failure = httpErrorText(reader.error());
    r.reusable = reader.reusable();
    r.head = reader.head();
    return r;
}

// Compresses in a single deflate() call. The sign and size of windowBits choose the wrapper: 15
// (MAX_WBITS) gives zlib's own, -15 none at all, and 31 gzip's.
QByteArray compressed(const QByteArray &data, int windowBits)
{
    z_stream zs;
    // deflateInit2 reads the allocator fields, and null there selects zlib's own allocation
    // functions.
    std::memset(&zs, 0, sizeof zs);
    deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 9, Z_DEFAULT_STRATEGY);
    // deflateBound needs the initialised stream, since the wrapper counts too. Its worst-case size
    // is what lets one Z_FINISH call end the stream; a smaller buffer could leave it incomplete.
    QByteArray out(qsizetype(deflateBound(&zs, uLong(data.size()))), '\0');
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(out.data());
    zs.avail_out = uInt(out.size());
    deflate(&zs, Z_FINISH);
    out.resize(qsizetype(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// Adding 16 to the window bits asks zlib for a gzip wrapper. With no file name set, that is a
// 10-byte header and an 8-byte trailer, and the damaged rows in decoding_data() count on these
// sizes.
QByteArray gzip(const QByteArray &data)
{
    return compressed(data, 16 + MAX_WBITS);
}

// Letters that compress poorly, as a long varied page would.
QByteArray letters(qsizetype size)
{
    QByteArray out(size, '\0');
    // The seed is fixed, so every run gets the same bytes, and the unsigned arithmetic wraps at
    // 2^32 by definition.
    quint32 seed = 12345;
    for (char &c : out) {
        seed = seed * 1103515245u + 12345u;
        // The upper half of the seed is used because the low bits of such a generator repeat
        // quickly. The first step gives 3554416254, whose upper half 54236 is 2086 * 26, so the
        // first letter is 'a'.
        c = char('a' + (seed >> 16) % 26);
    }
    return out;
}

// Only the status line: each row has to add its own fields and the blank line that ends the head.
const QByteArray kOk = "HTTP/1.1 200 OK\r\n";

} // namespace

// Each test with a _data() partner runs once per row of it, the columns being fetched by name and
// type. The answers go through readAnswer() and the bodies through ContentDecoder directly, so no
// socket is involved and the sizes of the pieces are under the test's control.
class TstHttpReader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void answers_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<bool>("bClosed");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("bReusable");
        QTest::addColumn<QString>("strFailure");

        // The state column is an int, and a row's values must have exactly the column's type,
        // hence the casts.
        const int done = int(State::Done);
        const int failed = int(State::Failed);
        const QString closedEarly =
            QStringLiteral("the connection was closed before the answer was complete");
        const QString malformed = QStringLiteral("the answer's chunked body is malformed");
        const QString notHttp = QStringLiteral("the answer is not HTTP");
        const QString badLength = QStringLiteral("the answer's length is not valid");

        QTest::newRow("length") << kOk + "Content-Length: 5\r\n\r\nhello" << false << done << 200
                                << QByteArray("hello") << true << QString();
        // Bare LF ends lines as well as CRLF does. A 404 is a complete answer with no failure
        // text, as judging the status is not the reader's part.
        QTest::newRow("LF line ends") << QByteArray("HTTP/1.1 404 Not Found\nContent-Length: 2\n\nno")
                                      << false << done << 404 << QByteArray("no") << true << QString();
        QTest::newRow("blank lines before the status line")
            << "\r\n\r\n" + kOk + "Content-Length: 1\r\n\r\nx" << false << done << 200 << QByteArray("x")
            << true << QString();
        QTest::newRow("a status line without a reason")
            << QByteArray("HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n") << false << done << 200 << QByteArray()
            << true << QString();
        QTest::newRow("Connection: close") << kOk + "Connection: close\r\nContent-Length: 1\r\n\r\nx" << false
                                           << done << 200 << QByteArray("x") << false << QString();
        // HTTP/1.0 closes after an answer unless told otherwise, so this connection is not
        // reusable although the body's length is known. The next row shows Keep-Alive turning that
        // round.
        QTest::newRow("HTTP/1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx") << false
                                  << done << 200 << QByteArray("x") << false << QString();
        QTest::newRow("HTTP/1.0 with keep-alive")
            << QByteArray("HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 1\r\n\r\nx") << false
            << done << 200 << QByteArray("x") << true << QString();
        // With neither a length nor chunks, only the close ends the body, so the connection cannot
        // be used again. The row after it has the same framing without the close and stays in
        // Body, with no failure.
        QTest::newRow("to the close")
            << kOk + "\r\nall of it" << true << done << 200 << QByteArray("all of it") << false << QString();
        QTest::newRow("to the close, not closed yet") << kOk + "\r\npart" << false << int(State::Body) << 200
                                                      << QByteArray("part") << false << QString();
        // Sizes are hexadecimal, so "A " with its stray blank means 10 bytes. The extension after
        // ';' is ignored, and the trailer is read up to its blank line but kept out of the body,
        // which leaves the connection reusable.
        QTest::newRow("chunked")
            << kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;name=\"v\"\r\n world\r\n"
                     "A \r\n0123456789\r\n0\r\nX-Trailer: t\r\n\r\n"
            << false << done << 200 << QByteArray("hello world0123456789") << true << QString();
        // A coding left on the body would be taken for the page.
        QTest::newRow("chunked after another coding, in two fields")
            << kOk + "Transfer-Encoding: gzip\r\nTransfer-Encoding: Chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n"
            << false << failed << 200 << QByteArray() << false
            << QStringLiteral("the answer's transfer coding \"gzip, chunked\" is not one the loader reads");
        // One field with a list must give the same message as the two fields above, whose values
        // are joined by a comma and put in lower case.
        QTest::newRow("gzip, chunked")
            << kOk + "Transfer-Encoding: gzip, chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n"
            << false << failed << 200 << QByteArray() << false
            << QStringLiteral("the answer's transfer coding \"gzip, chunked\" is not one the loader reads");
        // Transfer-Encoding outranks Content-Length: the answer fails instead of yielding one byte
        // of a body still in its coding.
        QTest::newRow("a transfer coding that is not chunked")
            << kOk + "Transfer-Encoding: gzip\r\nContent-Length: 1\r\n\r\nxyz" << true << failed << 200
            << QByteArray() << false
            << QStringLiteral("the answer's transfer coding \"gzip\" is not one the loader reads");
        QTest::newRow("chunked, then another coding")
            << kOk + "Transfer-Encoding: chunked, gzip\r\n\r\n1\r\nx\r\n0\r\n\r\n"
            << true << failed << 200 << QByteArray() << false
            << QStringLiteral("the answer's transfer coding \"chunked, gzip\" is not one the loader reads");
        QTest::newRow("identity beside chunked is no coding")
            << kOk + "Transfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\n\r\n"
            << false << done << 200 << QByteArray("x") << true << QString();
        QTest::newRow("1-byte chunks") << kOk + "Transfer-Encoding: chunked\r\n\r\n" +
                                              QByteArray("1\r\na\r\n").repeated(3000) + "0\r\n\r\n"
                                       << false << done << 200 << QByteArray(3000, 'a') << true << QString();
        QTest::newRow("a chunk size that is no number")
            << kOk + "Transfer-Encoding: chunked\r\n\r\nzz\r\nx\r\n0\r\n\r\n"
            << false << failed << 200 << QByteArray() << false << malformed;
        // The 'y' stands where the line end belongs. The chunk's one byte had been delivered by
        // then, so the expected body is "x" despite the failure.
        QTest::newRow("a chunk without its line end")
            << kOk + "Transfer-Encoding: chunked\r\n\r\n1\r\nxy\r\n0\r\n\r\n"
            << false << failed << 200 << QByteArray("x") << false << malformed;
        QTest::newRow("a chunk extension past 4 KiB")
            << kOk + "Transfer-Encoding: chunked\r\n\r\n1;" + QByteArray(5000, 'e') + "\r\nx\r\n0\r\n\r\n"
            << false << failed << 200 << QByteArray() << false << malformed;
        // The size has 16 digits, one more than allowed. Fifteen hex digits reach at most 2^60 -
        // 1, which a signed 64-bit number holds, while sixteen could go past its range.
        QTest::newRow("a chunk size past 15 hex digits")
            << kOk + "Transfer-Encoding: chunked\r\n\r\n1000000000000000\r\nx" << false << failed << 200
            << QByteArray() << false << malformed;
        QTest::newRow("chunked, closed early") << kOk + "Transfer-Encoding: chunked\r\n\r\n5\r\nhel" << true
                                               << failed << 200 << QByteArray("hel") << false << closedEarly;
        QTest::newRow("length, closed early") << kOk + "Content-Length: 10\r\n\r\nhello" << true << failed
                                              << 200 << QByteArray("hello") << false << closedEarly;
        // The status line was complete before the close, so the status is known even though the
        // head never ended.
        QTest::newRow("closed in the head") << kOk + "Content-Type: text/html\r\n"
                                            << true << failed << 200 << QByteArray() << false << closedEarly;
        // The list "2, 2" and the second field all agree and count as one length. Lengths that
        // differ, as in the next row, leave the body's end unknown, so nothing is delivered.
        QTest::newRow("a length repeated alike")
            << kOk + "Content-Length: 2, 2\r\nContent-Length: 2\r\n\r\nab" << false << done << 200
            << QByteArray("ab") << true << QString();
        QTest::newRow("lengths that differ") << kOk + "Content-Length: 2\r\nContent-Length: 3\r\n\r\nabc"
                                             << false << failed << 200 << QByteArray() << false << badLength;
        QTest::newRow("a length that is no number") << kOk + "Content-Length: -1\r\n\r\nabc" << false
                                                    << failed << 200 << QByteArray() << false << badLength;
        QTest::newRow("103, then the answer")
            << QByteArray("HTTP/1.1 103 Early Hints\r\nLink: </s.css>; rel=preload\r\n\r\n") + kOk +
                   "Content-Length: 2\r\n\r\nok"
            << false << done << 200 << QByteArray("ok") << true << QString();
        QTest::newRow("100 and 102, then the answer")
            << QByteArray("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n") + kOk +
                   "Content-Length: 2\r\n\r\nok"
            << false << done << 200 << QByteArray("ok") << true << QString();
        // An interim answer leaves no trace: the reader is back in Head with status 0, waiting for
        // the real status line.
        QTest::newRow("103 alone is no answer yet")
            << QByteArray("HTTP/1.1 103 Early Hints\r\n\r\n") << false << int(State::Head) << 0
            << QByteArray() << false << QString();
        // 101 is not skipped like the other 1xx answers, since what follows it would no longer be
        // HTTP.
        QTest::newRow("101") << QByteArray("HTTP/1.1 101 Switching Protocols\r\nUpgrade: x\r\n\r\n") << false
                             << failed << 101 << QByteArray() << false
                             << QStringLiteral("the server switched to another protocol");
        // The status rules out a body whatever the length says. Otherwise the reader would wait
        // for five bytes that never come.
        QTest::newRow("204 has no body") << QByteArray("HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n")
                                         << false << done << 204 << QByteArray() << true << QString();
        QTest::newRow("304 has no body") << QByteArray("HTTP/1.1 304 Not Modified\r\n\r\n") << false << done
                                         << 304 << QByteArray() << true << QString();
        // Status 0 in a failed row means that the status is not compared at all; see the condition
        // in answers().
        QTest::newRow("a page with no head") << QByteArray("<html><body>hi</body></html>\r\n") << false
                                             << failed << 0 << QByteArray() << false << notHttp;
        QTest::newRow("HTTP/2 status line")
            << QByteArray("HTTP/2 200\r\n\r\n") << false << failed << 0 << QByteArray() << false << notHttp;
        QTest::newRow("a status of two digits") << QByteArray("HTTP/1.1 20 OK\r\n\r\n") << false << failed
                                                << 0 << QByteArray() << false << notHttp;
        QTest::newRow("a header line past 256 KiB")
            << kOk + "X-Long: " + QByteArray(300 * 1024, 'a') + "\r\n\r\n"
            << false << failed << 200 << QByteArray() << false
            << QStringLiteral("the answer's header is longer than 256 KiB");
        // Each interim answer is about 1 KiB, far below the limit, but 300 of them come to 311,400
        // bytes against 262,144. The budget therefore has to run on across interim answers, or a
        // server could send them without end.
        QTest::newRow("interim answers past 256 KiB in all")
            << QByteArray("HTTP/1.1 103 Early Hints\r\nLink: <" + QByteArray(1000, 'l') + ">\r\n\r\n")
                   .repeated(300)
            << false << failed << 0 << QByteArray() << false
            << QStringLiteral("the answer's header is longer than 256 KiB");
        // These fields take only some 20 KB, well within the header's size limit, so the row can
        // fail by the count of fields alone.
        QByteArray many;
        for (int i = 0; i < 1001; ++i)
            many += "Set-Cookie: c" + QByteArray::number(i) + "=v\r\n";
        QTest::newRow("1001 fields") << kOk + many + "Content-Length: 0\r\n\r\n"
                                     << false << failed << 200 << QByteArray() << false
                                     << QStringLiteral("the answer's header has more than 1000 fields");
        // The trailer draws on the same budget as the head, so a long one cannot get round the
        // limit by coming after the body.
        QTest::newRow("a trailer past the head's budget")
            << kOk + "Transfer-Encoding: chunked\r\n\r\n0\r\nX: " + QByteArray(300 * 1024, 't') + "\r\n\r\n"
            << false << failed << 200 << QByteArray() << false
            << QStringLiteral("the answer's header is longer than 256 KiB");
    }
    // Every row is read four times, each with a new reader. Pieces of one byte split each line
    // end, chunk size and field, so any state the reader fails to carry from one feed() to the
    // next shows up here.
    void answers()
    {
        QFETCH(QByteArray, wire);
        QFETCH(bool, bClosed);
        QFETCH(int, state);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, bReusable);
        QFETCH(QString, strFailure);
        // However the bytes arrive, the answer reads the same.
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(4096)}) {
            const Read r = readAnswer(wire, piece, bClosed);
            const QByteArray where = "in pieces of " + QByteArray::number(piece);
            QVERIFY2(int(r.state) == state, where.constData());
            QCOMPARE(r.failure, strFailure);
            QCOMPARE(r.reusable, bReusable);
            // The status is left out only for a failed row that gives 0. The body below is
            // compared in failed rows too, which pins down what was delivered before the failure.
            if (state != int(State::Failed) || status != 0)
                QCOMPARE(r.status, status);
            QCOMPARE(r.body, body);
        }
    }

    void headFields()
    {
        const Read r =
            readAnswer(kOk + "Content-Type: text/html\r\nSet-Cookie: a=1\r\nX-Folded: one\r\n  two\r\n"
                             "no colon here\r\nset-cookie: b=2\r\ncontent-type:  text/plain ; x=1 \r\n"
                             "Content-Length: 0\r\n\r\n",
                       0, false);
        QCOMPARE(r.state, State::Done);
        QCOMPARE(r.head.reason, QByteArray("OK"));
        // Of two fields with the same name, field() returns the last, whatever the case of the
        // name. Blanks around the value go, but the one before ';' stays.
        QCOMPARE(r.head.field("CONTENT-TYPE"), QByteArray("text/plain ; x=1"));
        QCOMPARE(r.head.values("Set-Cookie"), (QList<QByteArray>{"a=1", "b=2"}));
        // The folded line is joined to the one before it, its line end and indent becoming a
        // single blank.
        QCOMPARE(r.head.field("X-Folded"), QByteArray("one two"));
        QCOMPARE(r.head.field("Location"), QByteArray());
        // The line without a colon is dropped and does not fail the head. The two Set-Cookie and
        // two Content-Type fields count separately, which with X-Folded and Content-Length makes
        // six.
        QCOMPARE(r.head.fields.size(), 6);
    }

    // Only the answer's own bytes are taken; what follows is left to the caller.
    void bytesAfterTheAnswerAreLeft()
    {
        const QByteArray answer = kOk + "Content-Length: 2\r\n\r\nok";
        const Read r = readAnswer(answer + "HTTP/1.1 200 OK\r\n", 0, false);
        QCOMPARE(r.state, State::Done);
        // Both answers arrive in one feed() of 57 bytes, and only the first 40 may be reported as
        // taken.
        QCOMPARE(r.used, answer.size());
        QCOMPARE(r.body, QByteArray("ok"));
    }

    // The cap limits the decoded bytes, and bFull says whether it was reached. The page is
    // compared only when decoding succeeds, so in failing rows that column has no effect.
    void decoding_data()
    {
        QTest::addColumn<QByteArray>("coding");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("bFull");
        QTest::addColumn<QString>("strFailure");

        const QByteArray text = "<html><body><p>Five times a chip.</p></body></html>";
        const QByteArray long2M = letters(2 * 1024 * 1024);
        QTest::newRow("none") << QByteArray() << text << qint64(1000) << text << false << QString();
        // Reaching the cap is not a failure: the page is simply cut, here to "<html><bod".
        QTest::newRow("identity, cut at the cap")
            << QByteArray("identity") << text << qint64(10) << text.left(10) << true << QString();
        QTest::newRow("gzip") << QByteArray("gzip") << gzip(text) << qint64(1000) << text << false
                              << QString();
        QTest::newRow("x-gzip, in capitals")
            << QByteArray(" X-GZIP ") << gzip(text) << qint64(1000) << text << false << QString();
        // Servers send "deflate" both with the zlib wrapper and without it, so this row and the
        // next use one coding name for two formats.
        QTest::newRow("deflate with its zlib wrapper") << QByteArray("deflate") << compressed(text, MAX_WBITS)
                                                       << qint64(1000) << text << false << QString();
        QTest::newRow("raw deflate") << QByteArray("deflate") << compressed(text, -MAX_WBITS) << qint64(1000)
                                     << text << false << QString();
        QTest::newRow("gzip, then bytes after its end") << QByteArray("gzip") << gzip(text) + "trailing junk"
                                                        << qint64(1000) << text << false << QString();
        QTest::newRow("an empty gzip body")
            << QByteArray("gzip") << QByteArray() << qint64(1000) << QByteArray() << false << QString();
        // Random letters shrink to little less than half, so the cap is an ordinary cut here. The
        // zeros of the next row shrink about a thousandfold, and passing the same cap at that
        // ratio is an error.
        QTest::newRow("gzip past the cap, as text compresses")
            << QByteArray("gzip") << gzip(long2M) << qint64(1024 * 1024) << long2M.left(1024 * 1024) << true
            << QString();
        QTest::newRow("a gzip bomb") << QByteArray("gzip") << gzip(QByteArray(4 * 1024 * 1024, '\0'))
                                     << qint64(1024 * 1024) << QByteArray(1024 * 1024, '\0') << true
                                     << QStringLiteral("the body could not be decoded (it expands more than "
                                                       "100-fold, past 1 MiB)");
        const QByteArray whole = gzip(text);
        // Twelve bytes are the 8-byte trailer and the last four of the compressed data, so the
        // stream never reaches its end and finish() has to notice.
        QTest::newRow("gzip that breaks off")
            << QByteArray("gzip") << whole.left(whole.size() - 12) << qint64(1000) << QByteArray() << false
            << QStringLiteral("the body could not be decoded (the gzip stream breaks off)");
        QByteArray corrupt = whole;
        // Byte 10 is the first after the gzip header. In 0xff the two bits for the block type are
        // both set, a value deflate reserves.
        corrupt[10] = '\xff';
        QTest::newRow("gzip with a bad block")
            << QByteArray("gzip") << corrupt << qint64(1000) << QByteArray() << false
            << QStringLiteral("the body could not be decoded (invalid block type)");
        QByteArray badCheck = whole;
        // The check sum starts eight bytes before the end. Flipping one bit of it leaves the
        // compressed data intact, so the fault only shows once the whole text has been decoded.
        badCheck[whole.size() - 8] = char(badCheck.at(whole.size() - 8) ^ 1);
        QTest::newRow("gzip with a wrong check sum")
            << QByteArray("gzip") << badCheck << qint64(1000) << text << false
            << QStringLiteral("the body could not be decoded (incorrect data check)");
        // Two layers are refused outright, although each is gzip. Taking off just one would pass
        // compressed bytes on as the page.
        QTest::newRow("gzip in two fields (or a list)")
            << QByteArray("gzip, gzip") << gzip(gzip(text)) << qint64(1000) << QByteArray() << false
            << QStringLiteral(
                   "the body could not be decoded (content coding \"gzip, gzip\", which the loader "
                   "does not read)");
        QTest::newRow("identity beside gzip")
            << QByteArray("identity, gzip") << gzip(text) << qint64(1000) << text << false << QString();
        QTest::newRow("a coding not asked for")
            << QByteArray("br") << text << qint64(1000) << QByteArray() << false
            << QStringLiteral(
                   "the body could not be decoded (content coding \"br\", which the loader does not read)");
    }
    void decoding()
    {
        QFETCH(QByteArray, coding);
        QFETCH(QByteArray, body);
        QFETCH(qint64, cap);
        QFETCH(QByteArray, page);
        QFETCH(bool, bFull);
        QFETCH(QString, strFailure);
        for (const qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(1000)}) {
            // Byte by byte is slow for the big bodies and shows nothing more there.
            if (piece == 1 && body.size() > 4096)
                continue;
            ContentDecoder decoder(coding, cap);
            QByteArray out;
            bool ok = true;
            // Feeding stops at the first failure or once the decoder is full. An empty body never
            // enters the loop and is judged by finish() alone.
            for (qsizetype pos = 0; ok && pos < body.size() && !decoder.full();) {
                const qsizetype n = piece == 0 ? body.size() : qMin(piece, body.size() - pos);
                ok = decoder.write(QByteArrayView(body).sliced(pos, n), out);
                pos += n;
            }
            // finish() is called on a full decoder too, and rows cut at the cap expect it to
            // succeed although the stream's end was never reached.
            if (ok)
                ok = decoder.finish();
            QCOMPARE(httpErrorText(decoder.error()), strFailure);
            QCOMPARE(ok, strFailure.isEmpty());
            QCOMPARE(decoder.full(), bFull);
            // This holds for failed bodies as well. Their output may be a part of the page, which
            // is why the comparison below is for successes only.
            QVERIFY(out.size() <= cap);
            if (ok)
                QCOMPARE(out, page);
        }
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstHttpReader)

#include "tst_httpreader.moc"
