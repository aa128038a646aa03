// The page cache: every page loaded online is kept here, whatever its cache headers say, so that
// an offline browser can show it again. One instance per thread that uses it.
#pragma once

#include "page/HtmlDocument.h"
#include "page/PageParser.h"

#include <QByteArray>
#include <QUrl>

#include <memory>
#include <optional>

class QNetworkDiskCache;

namespace velmorix {

struct CachedAnswer {
    int status = 200;
    QByteArray contentType;
    QByteArray location; // the Location of a redirect
    QByteArray body;
};

class PageCache {
public:
    PageCache();
    ~PageCache();
    PageCache(const PageCache &) = delete;
    PageCache &operator=(const PageCache &) = delete;

    // The cache folder: the program's cache folder + "/pages".
    static QString directory();

    // Keeps the answer to a request for url (a redirect with its Location, a page with its body).
    void store(const QUrl &url, const CachedAnswer &answer);
    std::optional<CachedAnswer> find(const QUrl &url);
    // The page at url as the cache has it, redirects followed; the offline error page on a miss.
    HtmlDocument loadOffline(const QUrl &url, ParseOptions options = {});

private:
    std::unique_ptr<QNetworkDiskCache> cache;
};

} // namespace velmorix
