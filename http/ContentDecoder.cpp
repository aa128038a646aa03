// Content codings on zlib: gzip, and deflate with or without its zlib wrapper (servers send both).
#include "http/ContentDecoder.h"

#include "core/Ascii.h"

#include <zlib.h>

#include <cstring>

namespace velmorix {

namespace {

// How much the page grows at most per inflate call.
constexpr qsizetype kStep = 256 * 1024;

// A coding's name as a log line may show it: printable ASCII, not too long.
QString printable(QByteArrayView name)
{
    QString s;
    for (const char c : name.first(qMin<qsizetype>(name.size(), 40)))
        s += (c >= 0x20 && c < 0x7f) ? QChar::fromLatin1(c) : QChar(u'?');
    return s;
}

// The two bytes of a zlib wrapper: deflate with a window of at most 32 KiB, and a check sum.
bool isZlibHeader(unsigned char b0, unsigned char b1)
{
    return (b0 & 0x0f) == 8 && (b0 >> 4) <= 7 && ((b0 << 8) | b1) % 31 == 0;
}

} // namespace

struct ContentDecoder::Stream {
    z_stream z;
    bool open = false;
    Stream() { std::memset(&z, 0, sizeof z); }
    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

ContentDecoder::ContentDecoder(QByteArrayView contentEncoding, qint64 cap) : m_cap(cap)
{
    // A list ("gzip, gzip", or one coding a field over two fields) is read only when it comes down
    // to one coding: two codings on one body are not decoded, and the body is not the page.
    QByteArrayView coding;
    int count = 0;
    for (qsizetype start = 0; start <= contentEncoding.size();) {
        qsizetype comma = contentEncoding.indexOf(',', start);
        if (comma < 0)
            comma = contentEncoding.size();
        const QByteArrayView item = trimmedHttpSpace(contentEncoding.sliced(start, comma - start));
        start = comma + 1;
        if (item.isEmpty() || item.compare("identity", Qt::CaseInsensitive) == 0)
            continue;
        coding = item;
        ++count;
    }
    if (count > 1) {
        m_coding = Coding::Unknown;
        m_codingName = trimmedHttpSpace(contentEncoding).toByteArray().toLower();
        return;
    }
    m_codingName = coding.toByteArray().toLower();
    if (coding.isEmpty() || coding.compare("identity", Qt::CaseInsensitive) == 0)
        m_coding = Coding::Identity;
    else if (coding.compare("gzip", Qt::CaseInsensitive) == 0 ||
             coding.compare("x-gzip", Qt::CaseInsensitive) == 0)
        m_coding = Coding::Gzip;
    else if (coding.compare("deflate", Qt::CaseInsensitive) == 0)
        m_coding = Coding::Deflate;
    else
        m_coding = Coding::Unknown;
}

ContentDecoder::~ContentDecoder() = default;

namespace {

// Room for size bytes, growing by doubling as QByteArray would, but never past the cap: a page at
// the cap then holds the cap, not the next power of two.
void makeRoom(QByteArray &page, qsizetype size, qint64 cap)
{
    if (size <= page.capacity())
        return;
    page.reserve(qsizetype(qMin<qint64>(cap, qMax<qint64>(size, qint64(page.capacity()) * 2))));
}

} // namespace

bool ContentDecoder::write(QByteArrayView data, QByteArray &page)
{
    if (failed())
        return false;
    if (m_full || data.isEmpty())
        return true;
    if (m_coding == Coding::Identity) {
        const qsizetype n = qsizetype(qMin<qint64>(data.size(), m_cap - page.size()));
        makeRoom(page, page.size() + n, m_cap);
        page.append(data.first(n));
        m_full = page.size() >= m_cap;
        return true;
    }
    if (m_coding == Coding::Unknown)
        return fail(HttpErrorKind::UnknownCoding, printable(m_codingName));
    // Bytes after the end of the coded stream are passed over.
    if (m_ended)
        return true;
    if (!m_stream) {
        if (!start(data))
            return !failed();
        data = QByteArrayView(m_start);
    }
    z_stream &z = m_stream->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    while (z.avail_in > 0) {
        const qsizetype room = qsizetype(qMin<qint64>(kStep, m_cap - page.size()));
        if (room == 0) {
            m_full = true;
            break;
        }
        const qsizetype before = page.size();
        makeRoom(page, before + room, m_cap);
        page.resize(before + room);
        z.next_out = reinterpret_cast<Bytef *>(page.data() + before);
        z.avail_out = uInt(room);
        const int rc = inflate(&z, Z_NO_FLUSH);
        page.resize(before + room - qsizetype(z.avail_out));
        if (rc == Z_STREAM_END) {
            m_ended = true;
            break;
        }
        if (rc != Z_OK) {
            return fail(HttpErrorKind::CorruptCoding, QString::fromLatin1(z.msg ? z.msg : "corrupt data"));
        }
    }
    m_start.clear();
    if (page.size() >= m_cap) {
        m_full = true;
        if (qint64(z.total_in) * kMaxExpansion < m_cap)
            return fail(HttpErrorKind::Bomb, QString::number(m_cap / (1024 * 1024)));
    }
    return true;
}

bool ContentDecoder::start(QByteArrayView data)
{
    m_start += data;
    int windowBits = 16 + MAX_WBITS;
    if (m_coding == Coding::Deflate) {
        // The two bytes that tell a zlib wrapper from raw deflate.
        if (m_start.size() < 2)
            return false;
        windowBits =
            isZlibHeader(static_cast<unsigned char>(m_start.at(0)), static_cast<unsigned char>(m_start.at(1)))
                ? MAX_WBITS
                : -MAX_WBITS;
    }
    m_stream = std::make_unique<Stream>();
    if (inflateInit2(&m_stream->z, windowBits) != Z_OK) {
        fail(HttpErrorKind::OutOfMemory);
        return false;
    }
    m_stream->open = true;
    return true;
}

bool ContentDecoder::finish()
{
    if (failed())
        return false;
    if (m_coding == Coding::Identity || m_full || m_ended)
        return true;
    // An empty body has nothing to decode; one that stops inside its stream broke off.
    if (!m_stream && m_start.isEmpty())
        return true;
    return fail(HttpErrorKind::CodingBreaksOff, printable(m_codingName));
}

bool ContentDecoder::fail(HttpErrorKind kind, const QString &strDetail)
{
    m_error = {kind, strDetail};
    m_stream.reset();
    return false;
}

} // namespace velmorix
