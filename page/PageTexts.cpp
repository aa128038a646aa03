// The kept texts' format: a magic line with the rules' version, then length-prefixed fields, the
// strings in UTF-16 as they are held, so reading them back is a copy.
#include "page/PageTexts.h"

#include <QDataStream>
#include <QIODevice>

namespace velmorix {

namespace {

const QByteArray kMagic = "velmorix texts ";

// The comments are kept once, one by one with their numbers and marks; the run reads no other
// form of them but the list of their words, made again from these.
QDataStream &operator<<(QDataStream &out, const HtmlEntry &e)
{
    out << e.found << e.title << e.date << e.dateTime << e.text << qint32(e.commentList.size());
    for (const HtmlComment &c : e.commentList)
        out << c.number << c.text << c.collapsed;
    return out << e.noScriptCommentsUrl.toEncoded();
}

QDataStream &operator>>(QDataStream &in, HtmlEntry &e)
{
    qint32 count = 0;
    in >> e.found >> e.title >> e.date >> e.dateTime >> e.text >> count;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        HtmlComment c;
        in >> c.number >> c.text >> c.collapsed;
        if (!c.text.isEmpty()) {
            e.comments += (e.comments.isEmpty() ? QString() : QStringLiteral("\r\n\r\n")) + c.text;
            e.eachComment << c.text;
        }
        e.commentList.append(std::move(c));
    }
    e.commentCount = int(e.eachComment.size());
    QByteArray noScript;
    in >> noScript;
    e.noScriptCommentsUrl = QUrl::fromEncoded(noScript);
    return in;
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
    out << quint32(0x7e7a5ecf);
    return bytes;
}

std::optional<HtmlDocument> decodePageTexts(const QByteArray &bytes, const QUrl &key)
{
    const QByteArray head = magic(kPageTextRules);
    if (!bytes.startsWith(head))
        return std::nullopt;
    QDataStream in(bytes);
    in.skipRawData(int(head.size()));
    in.setVersion(QDataStream::Qt_6_4);
    in.setByteOrder(QDataStream::LittleEndian);
    QByteArray keyBytes, url;
    HtmlDocument doc;
    HtmlEntry entry;
    qint32 status = 0, cut = -1, links = 0;
    in >> keyBytes >> url >> doc.failure >> status >> cut >> entry >> doc.body.innerText >> links;
    if (in.status() != QDataStream::Ok || keyBytes != key.toEncoded() || links < 0)
        return std::nullopt;
    doc.url = QUrl::fromEncoded(url);
    doc.status = status;
    doc.cutAtPercent = cut;
    doc.entry = std::move(entry);
    doc.links.reserve(links);
    for (qint32 i = 0; i < links && in.status() == QDataStream::Ok; ++i) {
        HtmlLink link;
        in >> link.href;
        doc.links.append(std::move(link));
    }
    quint32 end = 0;
    in >> end;
    if (in.status() != QDataStream::Ok || end != 0x7e7a5ecf || !in.atEnd())
        return std::nullopt;
    return doc;
}

} // namespace velmorix
