// One HTTP/1.1 answer, read as its bytes arrive. Lines are scanned with memchr and body bytes copied
// in runs, so the cost is linear in what arrives however the server cuts it up.
#include "http/HttpResponseReader.h"

#include "core/Ascii.h"

#include <cstring>

namespace velmorix {

namespace {

// Looks through every comma-separated item of every value and compares whole items, so "close" is
// found in "keep-alive, Close" but not in "closed".
bool hasToken(const QList<QByteArray> &values, QByteArrayView token)
{
    for (const QByteArray &value : values) {
        for (const QByteArray &item : value.split(',')) {
            if (trimmedHttpSpace(item).compare(token, Qt::CaseInsensitive) == 0)
                return true;
        }
    }
    return false;
}

// Codings as a log line may name them: printable ASCII, not too long.
QString printableCodings(const QList<QByteArray> &codings)
{
    const QByteArray joined = codings.join(", ");
    QString s;
    // The 60 bytes are counted over the joined list, not for each coding. The two bounds turn
    // bytes above ASCII into '?' whether char is signed or not.
    for (const char c : joined.left(60))
        s += (c >= 0x20 && c < 0x7f) ? QChar::fromLatin1(c) : QChar(u'?');
    return s;
}

// A Content-Length: every value (a list repeats it) the same run of digits; -1 when it is not.
qint64 contentLength(const QList<QByteArray> &values)
{
    // Here -1 also means that no item has been read yet, which lets the first number through the
    // comparison below.
    qint64 length = -1;
    for (const QByteArray &value : values) {
        for (const QByteArray &item : value.split(',')) {
            const QByteArrayView digits = trimmedHttpSpace(item);
            // Eighteen digits stay below the qint64 maximum of about 9.2e18, so the sum below
            // cannot overflow. An empty item, as after the comma in "5,", makes the whole length
            // invalid.
            if (digits.isEmpty() || digits.size() > 18)
                return -1;
            qint64 n = 0;
            for (const char c : digits) {
                if (!isAsciiDigit(c))
                    return -1;
                n = n * 10 + (c - '0');
            }
            // Items are compared as numbers: "5, 5" gives 5, while "5, 6" gives -1 because the end
            // of the body would be in doubt.
            if (length >= 0 && n != length)
                return -1;
            length = n;
        }
    }
    return length;
}

} // namespace

// An empty result can also mean a field that was sent with an empty value; values() tells the two
// apart.
QByteArray HttpHead::field(QByteArrayView name) const
{
    for (qsizetype i = fields.size() - 1; i >= 0; --i) {
        if (QByteArrayView(fields.at(i).first).compare(name, Qt::CaseInsensitive) == 0)
            return fields.at(i).second;
    }
    return {};
}

// Gives one entry for each field and leaves commas inside a value alone; callers that expect a
// list split it themselves.
QList<QByteArray> HttpHead::values(QByteArrayView name) const
{
    QList<QByteArray> result;
    for (const auto &f : fields) {
        if (QByteArrayView(f.first).compare(name, Qt::CaseInsensitive) == 0)
            result.append(f.second);
    }
    return result;
}

// Body bytes whose extent is known are copied in runs, everything else goes line by line through
// takeLine(). The loop stops as soon as the state is Done or Failed, so bytes after the answer
// stay unused and the return value shows the caller where they begin.
qsizetype HttpResponseReader::feed(QByteArrayView data, QByteArray &body)
{
    if (!data.isEmpty())
        m_started = true;
    qsizetype pos = 0;
    while (pos < data.size() && (m_state == State::Head || m_state == State::Body)) {
        const char *p = data.data() + pos;
        const qsizetype avail = data.size() - pos;
        if (m_state == State::Body &&
            (m_phase == Phase::Length || m_phase == Phase::ChunkData || m_phase == Phase::ToClose)) {
            // The minimum is taken as qint64 before narrowing, so a length too large for qsizetype
            // is not cut short. With 10 bytes left and 4 available, 4 are copied and 6 remain for
            // the next call.
            const qsizetype n = m_phase == Phase::ToClose ? avail : qsizetype(qMin<qint64>(avail, m_left));
            body.append(p, n);
            pos += n;
            if (m_phase == Phase::ToClose)
                continue;
            m_left -= n;
            // A body with a length is finished here, but a chunk's data is still followed by its
            // own line end, which ChunkEnd checks.
            if (m_left == 0) {
                if (m_phase == Phase::Length)
                    m_state = State::Done;
                else
                    m_phase = Phase::ChunkEnd;
            }
            continue;
        }
        // Without a newline the rest of the data is a partial line, which takeLine() keeps until a
        // later call brings its end.
        const char *newline = static_cast<const char *>(std::memchr(p, '\n', std::size_t(avail)));
        const qsizetype n = newline ? newline - p + 1 : avail;
        pos += n;
        if (!takeLine(p, n, newline != nullptr))
            break;
    }
    return pos;
}

// The state has to be tested along with the phase: ToClose is also the initial phase, so a close
// in the middle of the head would otherwise pass for a complete answer. An answer already Done or
// Failed is left as it is.
void HttpResponseReader::finishInput()
{
    if (m_state == State::Body && m_phase == Phase::ToClose) {
        m_state = State::Done;
        m_keepAlive = false;
        return;
    }
    if (m_state == State::Head || m_state == State::Body)
        fail(HttpErrorKind::ClosedEarly);
}

bool HttpResponseReader::takeLine(const char *data, qsizetype n, bool complete)
{
    // Head and trailer draw on one running total, while the chunk limit applies to each line
    // because m_line is emptied after each. Both are checked before the append, so a line without
    // an end cannot grow past its limit.
    if (m_state == State::Head || m_phase == Phase::Trailer) {
        m_headBytes += n;
        if (m_headBytes > kMaxHeadBytes) {
            fail(HttpErrorKind::HeadTooLong);
            return false;
        }
    } else if (m_line.size() + n > kMaxChunkLineBytes) {
        fail(HttpErrorKind::MalformedChunks);
        return false;
    }
    m_line.append(data, n);
    if (!complete)
        return true;
    // The view points into m_line, so the handlers copy what they keep, and do not touch the line
    // again after fail(), which clears the buffer.
    QByteArrayView line(m_line);
    // The newline is there because the line is complete; the carriage return is optional, so lines
    // ended by a bare newline are read too.
    line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    const bool ok = m_state == State::Head ? headLine(line) : bodyLine(line);
    m_line.clear();
    return ok;
}

bool HttpResponseReader::headLine(QByteArrayView line)
{
    if (!m_statusSeen) {
        // Blank lines left over from an earlier answer come before the status line.
        if (line.isEmpty())
            return true;
        return statusLine(line);
    }
    if (line.isEmpty())
        return headEnded();
    // Tested before the colon is looked for, since a continuation such as " a:b" would otherwise
    // become a field of its own. With no field before it, the line is dropped.
    if (isHttpSpace(line.front())) {
        // A folded line continues the field before it.
        if (!m_head.fields.isEmpty())
            m_head.fields.last().second += ' ' + trimmedHttpSpace(line).toByteArray();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    // A line that is no field is passed over, as browsers do.
    if (colon <= 0)
        return true;
    // Checked before the append, so exactly 1000 fields are accepted and the next one fails.
    // Folded lines add to a field and do not count.
    if (m_head.fields.size() == kMaxHeaderFields) {
        fail(HttpErrorKind::TooManyFields);
        return false;
    }
    m_head.fields.append({trimmedHttpSpace(line.first(colon)).toByteArray(),
                          trimmedHttpSpace(line.sliced(colon + 1)).toByteArray()});
    return true;
}

bool HttpResponseReader::statusLine(QByteArrayView line)
{
    // HTTP/1.x SP 3DIGIT [SP reason]
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || !isAsciiDigit(line.at(7)) || line.at(8) != ' ' ||
        !isAsciiDigit(line.at(9)) || !isAsciiDigit(line.at(10)) || !isAsciiDigit(line.at(11)) ||
        (line.size() > 12 && line.at(12) != ' ') || line.at(9) == '0') {
        fail(HttpErrorKind::NotHttp);
        return false;
    }
    // Only minor version 0 is marked; any other digit is handled as HTTP/1.1. In "HTTP/1.1 404 Not
    // Found" the digits at 9 to 11 give 404.
    m_head.http10 = line.at(7) == '0';
    m_head.status = (line.at(9) - '0') * 100 + (line.at(10) - '0') * 10 + (line.at(11) - '0');
    m_head.reason = trimmedHttpSpace(line.sliced(12)).toByteArray();
    m_statusSeen = true;
    return true;
}

// Decides how the body is delimited, and the order is the rule: interim answers, statuses without
// a body, transfer coding, Content-Length, then the close of the connection. A chunked answer's
// Content-Length is thus ignored.
bool HttpResponseReader::headEnded()
{
    if (m_head.status < 200) {
        if (m_head.status == 101) {
            fail(HttpErrorKind::SwitchedProtocol);
            return false;
        }
        // An interim answer: the real one follows on the same connection.
        m_head = HttpHead();
        // The state stays Head for the next status line, but m_headBytes is not reset, so an
        // endless run of interim answers ends at the head limit.
        m_statusSeen = false;
        return true;
    }
    const QList<QByteArray> connection = m_head.values("Connection");
    // HTTP/1.0 closes unless keep-alive is named, later versions stay open unless close is named.
    m_keepAlive = m_head.http10 ? hasToken(connection, "keep-alive") : !hasToken(connection, "close");
    if (m_head.status == 204 || m_head.status == 304) {
        // Ends before Content-Length is looked at, since a 304 may state the length of a body it
        // does not carry.
        m_state = State::Done;
        return true;
    }
    // Chunked is the one transfer coding read; any other left on the body would be taken for the
    // page itself.
    QList<QByteArray> codings;
    for (const QByteArray &value : m_head.values("Transfer-Encoding")) {
        for (const QByteArray &item : value.split(',')) {
            const QByteArray coding = trimmedHttpSpace(item).toByteArray().toLower();
            if (!coding.isEmpty() && coding != "identity")
                codings.append(coding);
        }
    }
    if (!codings.isEmpty()) {
        // The whole list must be the single item "chunked", so "gzip, chunked" fails as well.
        if (codings != QList<QByteArray>{"chunked"}) {
            fail(HttpErrorKind::UnknownTransferCoding, printableCodings(codings));
            return false;
        }
        m_state = State::Body;
        m_phase = Phase::ChunkLine;
        return true;
    }
    const QList<QByteArray> lengths = m_head.values("Content-Length");
    if (lengths.isEmpty()) {
        m_state = State::Body;
        m_phase = Phase::ToClose;
        m_keepAlive = false;
        return true;
    }
    m_left = contentLength(lengths);
    if (m_left < 0) {
        fail(HttpErrorKind::BadLength);
        return false;
    }
    // A zero length must end the answer now: no body byte will come to make feed() move the state
    // on.
    m_state = m_left == 0 ? State::Done : State::Body;
    m_phase = Phase::Length;
    return true;
}

// Moves through the lines around the chunks. For "5;x=1", "hello", "0" and an empty line, the size
// line sets m_left to 5, feed() copies the data, ChunkEnd takes the line end, and size 0 leads to
// the trailer.
bool HttpResponseReader::bodyLine(QByteArrayView line)
{
    switch (m_phase) {
    case Phase::ChunkLine: {
        QByteArrayView size = trimmedHttpSpace(line);
        const qsizetype semicolon = size.indexOf(';');
        if (semicolon >= 0)
            size = trimmedHttpSpace(size.first(semicolon));
        // Fifteen hex digits give at most 2^60 - 1, which fits a qint64; leading zeros count
        // towards the fifteen.
        if (size.isEmpty() || size.size() > 15) {
            fail(HttpErrorKind::MalformedChunks);
            return false;
        }
        qint64 n = 0;
        for (const char c : size) {
            const int digit = asciiHexValue(c);
            if (digit < 0) {
                fail(HttpErrorKind::MalformedChunks);
                return false;
            }
            n = n * 16 + digit;
        }
        m_left = n;
        m_phase = n == 0 ? Phase::Trailer : Phase::ChunkData;
        return true;
    }
    case Phase::ChunkEnd:
        // Anything before the line end means that the chunk was longer than its stated size.
        if (!line.isEmpty()) {
            fail(HttpErrorKind::MalformedChunks);
            return false;
        }
        m_phase = Phase::ChunkLine;
        return true;
    case Phase::Trailer:
        // Trailer fields are not used; the empty line ends the answer.
        if (line.isEmpty())
            m_state = State::Done;
        return true;
    // feed() takes these phases as raw bytes, so no line of theirs arrives here.
    case Phase::Length:
    case Phase::ChunkData:
    case Phase::ToClose:
        break;
    }
    return true;
}

// Setting the state ends the loop in feed() and makes later calls use no bytes. The head read so
// far is kept.
void HttpResponseReader::fail(HttpErrorKind kind, const QString &strDetail)
{
    m_state = State::Failed;
    m_error = {kind, strDetail};
    m_keepAlive = false;
    m_line.clear();
}

} // namespace velmorix
