// The page cache: every page loaded online is kept here, whatever its cache headers say, so that
// an offline browser can show it again. One file an address, replaced whole when it is written,
// read only when it is a plain file of a size an entry can have. Beside a page read for its entry
// lie its texts (page/PageTexts), so that the journal run's re-search reads them, not the page;
// they share the cache's limit and go with their page, and a month page's posts go with it.
#pragma once

#include "loader/CacheEntry.h"
#include "loader/ReadAhead.h"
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
    // Asked for the entry, from the page's texts when they are kept, else parsed and its texts kept.
    DocumentPtr loadOffline(const QUrl &url, ParseOptions options = {});

    // Keeps the texts of the page at url, parsed to find its entry.
    void storeTexts(const QUrl &url, const HtmlDocument &doc);
    // The kept texts of the page at url under the current rules; nothing when there are none.
    std::optional<HtmlDocument> findTexts(const QUrl &url) const;
    // The pages an offline run reads next: their texts (and those of the no-script comments pages
    // their entries name) are read ahead on threads, those not kept yet made first, a parse a
    // thread; what loadOffline then gives is the same. note, when given, makes each page's notes on
    // its reading thread.
    void prepareTexts(const QList<QUrl> &urls, int threads, ReadAhead::Note note = {});

    // Texts written by offline loads are trimmed to the limit here, after the run that read them.
    ~PageCache();
    PageCache() = default;
    PageCache(const PageCache &) = delete;
    PageCache &operator=(const PageCache &) = delete;

private:
    void keepWithinLimit(qint64 added);
    // The cached page at url, parsed to find its entry; nothing on a miss. Writes its texts and
    // adds their size to *written; touches no member, so threads may share it.
    std::optional<HtmlDocument> parseAndKeep(const QUrl &url, qint64 *written) const;

    std::optional<HtmlDocument> readOrMakeTexts(const QUrl &url, qint64 *written) const;

    qint64 total = -1;        // bytes in the cache folder, counted at the first store
    bool refusedOnce = false; // the folders were refused, and said so
    qint64 unkept = 0;        // texts written since the last trim
    // The texts of prepareTexts' pages, read ahead; last, so it ends before the rest goes.
    ReadAhead ahead{[this](const QUrl &url, qint64 *written) { return readOrMakeTexts(url, written); }};
};

} // namespace velmorix
