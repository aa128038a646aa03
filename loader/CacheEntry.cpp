// The page cache's entry format.
#include "loader/CacheEntry.h"

namespace velmorix {

namespace {

const QByteArray kMagic = "velmorix page 1\n";

// A value on one line of the head: line breaks in it would end the line early.
QByteArray oneLine(QByteArray value)
{
    value.replace('\r', ' ').replace('\n', ' ');
    return value;
}

} // namespace

QByteArray encodeCacheEntry(const QUrl &key, const CachedAnswer &answer)
{
    QByteArray head = kMagic;
    head += "url: " + oneLine(key.toEncoded()) + '\n';
    head += "status: " + QByteArray::number(answer.status) + '\n';
    head += "content-type: " + oneLine(answer.contentType) + '\n';
    head += "location: " + oneLine(answer.location) + '\n';
    head += "length: " + QByteArray::number(answer.body.size()) + "\n\n";
    return head + answer.body;
}

std::optional<CachedAnswer> decodeCacheEntry(QByteArray bytes, const QUrl &key)
{
    if (!bytes.startsWith(kMagic))
        return std::nullopt;
    const qsizetype end = bytes.indexOf("\n\n");
    if (end < 0)
        return std::nullopt;
    CachedAnswer answer;
    bool urlSeen = false;
    qint64 length = -1;
    const QByteArrayView head = QByteArrayView(bytes).sliced(kMagic.size(), end - kMagic.size() + 1);
    qsizetype pos = 0;
    while (pos < head.size()) {
        const qsizetype newline = head.indexOf('\n', pos);
        const QByteArrayView line = head.sliced(pos, newline - pos);
        pos = newline + 1;
        const qsizetype colon = line.indexOf(": ");
        if (colon <= 0)
            return std::nullopt;
        const QByteArrayView name = line.first(colon);
        const QByteArrayView value = line.sliced(colon + 2);
        bool ok = true;
        if (name == "url")
            urlSeen = value == key.toEncoded();
        else if (name == "status")
            answer.status = value.toInt(&ok);
        else if (name == "content-type")
            answer.contentType = value.toByteArray();
        else if (name == "location")
            answer.location = value.toByteArray();
        else if (name == "length")
            length = value.toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Another address with the same file name, or a file cut short or grown.
    if (!urlSeen || length != bytes.size() - end - 2)
        return std::nullopt;
    // In place: a body may be the size of the page cap.
    bytes.remove(0, end + 2);
    answer.body = std::move(bytes);
    return answer;
}

} // namespace velmorix
