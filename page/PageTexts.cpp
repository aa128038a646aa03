// The kept texts' format: a magic line with the rules' version, then length-prefixed fields, the
// strings in UTF-16 as they are held, so reading them back is a copy.
#include "page/PageTexts.h"

#include <QDataStream>
#include <QIODevice>

namespace velmorix {

namespace {

const QByteArray kMagic = "velmorix texts ";

// The comments are kept one text each; the run reads no other form of them.
QDataStream &operator<<(QDataStream &out, const HtmlEntry &e)
{
    return out << e.found << e.title << e.date << e.dateTime << e.text << e.eachComment
               << qint32(e.commentCount) << e.noScriptCommentsUrl.toEncoded();
}

QDataStream &operator>>(QDataStream &in, HtmlEntry &e)
{
    qint32 count = 0;
    QByteArray noScript;
    in >> e.found >> e.title >> e.date >> e.dateTime >> e.text >> e.eachComment >> count >> noScript;
    e.commentCount = count;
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
    // A found entry is all the run reads of a page; the body's text and links serve the others.
    const bool bBody = !entry.found;
    out << key.toEncoded() << doc.url.toEncoded() << doc.failure << qint32(doc.status)
        << qint32(doc.cutAtPercent) << entry << (bBody ? doc.body.innerText : QString())
        << qint32(bBody ? doc.links.size() : 0);
    for (qsizetype i = 0; bBody && i < doc.links.size(); ++i)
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
