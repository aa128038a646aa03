// One page cache entry as bytes: a short text head (the address it answers, status, content type,
// redirect target, body length), an empty line, the body. Text in, text out, so a cut, foreign or
// colliding file is told from a good one.
#pragma once

#include <QByteArray>
#include <QUrl>

#include <optional>

namespace velmorix {

struct CachedAnswer {
    int status = 200;
    QByteArray contentType;
    QByteArray location; // the Location of a redirect
    QByteArray body;
};

QByteArray encodeCacheEntry(const QUrl &key, const CachedAnswer &answer);
// The answer in bytes when they are an entry for key, whole; nothing otherwise.
std::optional<CachedAnswer> decodeCacheEntry(QByteArray bytes, const QUrl &key);

} // namespace velmorix
