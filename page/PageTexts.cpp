// The kept texts' format: a magic line with the rules' version, then length-prefixed fields, the
// strings in UTF-16 as they are held, so reading them back is a copy.
#include "page/PageTexts.h"

#include <QDataStream>
#include <QIODevice>
#include <QSysInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace velmorix {

namespace {

const QByteArray kMagic = "velmorix texts ";
constexpr quint32 kEndMark = 0x7e7a5ecf;

// The comments are kept once, one by one with their numbers and marks; the run reads no other
// form of them but the list of their words, made again from these.
QDataStream &operator<<(QDataStream &out, const HtmlEntry &e)
{
    out << e.found << e.title << e.date << e.dateTime << e.text << qint32(e.commentList.size());
    for (const HtmlComment &c : e.commentList)
        out << c.number << c.text << c.collapsed;
    return out << e.noScriptCommentsUrl.toEncoded();
}

// Reads what the stream above wrote (little-endian, lengths before bytes) straight from the
// bytes: a re-search reads every post's texts, and a stream would copy each of them twice.
class Reader {
public:
    Reader(const QByteArray &bytes, qsizetype from)
        : m_p(bytes.constData() + from), m_end(bytes.constData() + bytes.size())
    {
    }

    bool ok() const { return m_ok; }
    bool atEnd() const { return m_p == m_end; }

    template <typename T> T number()
    {
        T value{};
        if (!take(sizeof(T)))
            return value;
        std::memcpy(&value, m_p - sizeof(T), sizeof(T));
        return qFromLittleEndian(value);
    }
    bool flag() { return number<qint8>() != 0; }
    QByteArray bytes()
    {
        const quint32 n = number<quint32>();
        if (n == kNull || !m_ok)
            return {};
        if (!take(n))
            return {};
        return QByteArray(m_p - n, qsizetype(n));
    }
    QString text()
    {
        const quint32 n = number<quint32>();
        if (n == kNull || !m_ok)
            return {};
        if (n % 2 != 0 || !take(n))
            return fail<QString>();
        if (n == 0)
            return QString(QLatin1StringView(""));
        QString s(qsizetype(n / 2), Qt::Uninitialized);
        std::memcpy(s.data(), m_p - n, n);
        if constexpr (QSysInfo::ByteOrder != QSysInfo::LittleEndian)
            qFromLittleEndian<char16_t>(s.data(), s.size(), s.data());
        return s;
    }

private:
    static constexpr quint32 kNull = 0xffffffff; // a null string; longer ones than fit are never kept
    template <typename T> T fail()
    {
        m_ok = false;
        return T{};
    }
    bool take(std::size_t n)
    {
        if (!m_ok || std::size_t(m_end - m_p) < n)
            return fail<bool>();
        m_p += n;
        return true;
    }

    const char *m_p;
    const char *m_end;
    bool m_ok = true;
};

// What comes before the entry: the key, the final address, the failure, the status and the cut.
struct Head {
    QByteArray key;
    QByteArray url;
    QString failure;
    qint32 status = 0;
    qint32 cut = -1;
};

Head readHead(Reader &in)
{
    Head h;
    h.key = in.bytes();
    h.url = in.bytes();
    h.failure = in.text();
    h.status = in.number<qint32>();
    h.cut = in.number<qint32>();
    return h;
}

HtmlEntry readEntry(Reader &in)
{
    HtmlEntry e;
    e.found = in.flag();
    e.title = in.text();
    e.date = in.text();
    e.dateTime = in.text();
    e.text = in.text();
    const qint32 count = in.number<qint32>();
    for (qint32 i = 0; i < count && in.ok(); ++i) {
        HtmlComment c;
        c.number = in.number<qint64>();
        c.text = in.text();
        c.collapsed = in.flag();
        if (!c.text.isEmpty())
            e.eachComment << c.text;
        e.commentList.append(std::move(c));
    }
    e.commentCount = int(e.eachComment.size());
    e.noScriptCommentsUrl = QUrl::fromEncoded(in.bytes());
    return e;
}

QByteArray magic(int rules)
{
    return kMagic + QByteArray::number(rules) + '\n';
}

} // namespace

QByteArray pageTextsHead()
{
    return magic(kPageTextRules);
}

QByteArray encodePageTexts(const QUrl &key, const HtmlDocument &doc, int rules)
{
    QByteArray bytes = magic(rules);
    QDataStream out(&bytes, QIODevice::Append);
    out.setVersion(QDataStream::Qt_6_4);
    out.setByteOrder(QDataStream::LittleEndian);
    const HtmlEntry entry = doc.entry.value_or(HtmlEntry{});
    // With an entry found the run reads no more of the body's text; its links name the comment pages.
    const bool bBody = !entry.found;
    out << key.toEncoded() << doc.url.toEncoded() << doc.failure << qint32(doc.status)
        << qint32(doc.cutAtPercent) << entry << (bBody ? doc.body.innerText : QString())
        << qint32(doc.links.size());
    for (qsizetype i = 0; i < doc.links.size(); ++i)
        out << doc.links.at(i).href;
    // The end mark: a file cut anywhere before it is no texts at all.
    out << kEndMark;
    return bytes;
}

std::optional<PageTextsPeek> peekPageTexts(const QByteArray &prefix)
{
    const QByteArray head = magic(kPageTextRules);
    if (!prefix.startsWith(head))
        return std::nullopt;
    Reader in(prefix, head.size());
    PageTextsPeek peek;
    peek.key = readHead(in).key;
    peek.entryFound = in.flag();
    if (!in.ok())
        return std::nullopt;
    return peek;
}

std::optional<HtmlDocument> decodePageTexts(const QByteArray &bytes, const QUrl &key)
{
    const QByteArray head = magic(kPageTextRules);
    if (!bytes.startsWith(head))
        return std::nullopt;
    Reader in(bytes, head.size());
    Head h = readHead(in);
    if (!in.ok() || h.key != key.toEncoded())
        return std::nullopt;
    HtmlDocument doc;
    doc.failure = std::move(h.failure);
    doc.status = h.status;
    doc.cutAtPercent = h.cut;
    doc.entry = readEntry(in);
    doc.body.innerText = in.text();
    const qint32 links = in.number<qint32>();
    if (!in.ok() || links < 0)
        return std::nullopt;
    doc.url = QUrl::fromEncoded(h.url);
    doc.links.reserve(std::min<qint32>(links, qint32(bytes.size() / 4)));
    for (qint32 i = 0; i < links && in.ok(); ++i)
        doc.links.append(HtmlLink{in.text()});
    // The end mark: a file cut anywhere before it is no texts at all.
    if (in.number<quint32>() != kEndMark || !in.ok() || !in.atEnd())
        return std::nullopt;
    return doc;
}

} // namespace velmorix
