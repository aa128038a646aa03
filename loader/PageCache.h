// The page cache: every page loaded online is kept here, whatever its cache headers say, so that
// an offline browser can show it again. One file an address, replaced whole when it is written,
// read only when it is a plain file of a size an entry can have.
#pragma once

#include "loader/CacheEntry.h"
#include "page/HtmlDocument.h"
#include "page/PageParser.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace velmorix {

class PageCache {
public:
    // The cache folder: the program's cache folder + "/pages".
    static QString directory();

    // Keeps the answer to a request for url (a redirect with its Location, a page with its body).
    void store(const QUrl &url, const CachedAnswer &answer);
    // The answer kept for url; nothing when there is none, or when its file is not a plain file (a
    // FIFO, a device, a link), is larger than an entry can be, or is not an entry for url.
    std::optional<CachedAnswer> find(const QUrl &url) const;
    // The page at url as the cache has it, redirects followed; the offline error page on a miss.
    HtmlDocument loadOffline(const QUrl &url, ParseOptions options = {}) const;

private:
    void keepWithinLimit(qint64 added);

    qint64 total = -1;        // bytes in the cache folder, counted at the first store
    bool refusedOnce = false; // the folders were refused, and said so
};

} // namespace velmorix
