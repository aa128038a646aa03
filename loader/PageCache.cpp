// The page cache in files of its own. The loader stores and reads entries itself, so a page's own
// cache headers neither keep it out nor let it expire; the oldest entries go when the folder
// outgrows its limit.
#include "loader/PageCache.h"

#include "core/Environment.h"
#include "core/PlainFile.h"
#include "core/PrivateFolder.h"
#include "loader/LoadRules.h"
#include "page/PageParser.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <vector>

namespace velmorix {

namespace {

// An entry is a short head and a body of at most the page cap.
constexpr qint64 kMaxEntryBytes = kMaxPageBytes + 64 * 1024;

// <folder>/<first hex digit>/<SHA-1 of the address, in hex>
QString entryPath(const QUrl &key)
{
    const QByteArray hash = QCryptographicHash::hash(key.toEncoded(), QCryptographicHash::Sha1).toHex();
    return PageCache::directory() + QLatin1Char('/') + QLatin1Char(hash.at(0)) + QLatin1Char('/') +
           QString::fromLatin1(hash);
}

bool isEntryName(const QString &strName)
{
    if (strName.size() != 40)
        return false;
    for (const QChar c : strName) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f')))
            return false;
    }
    return true;
}

struct EntryFile {
    QString path;
    qint64 size;
    QDateTime written;
};

std::vector<EntryFile> entryFiles()
{
    std::vector<EntryFile> files;
    QDirIterator it(PageCache::directory(), QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (isEntryName(info.fileName()))
            files.push_back({info.filePath(), info.size(), info.lastModified()});
    }
    return files;
}

HtmlDocument notCached(const QUrl &url)
{
    HtmlDocument doc = errorPage(url, notAvailableOfflineText());
    doc.failure = notCachedFailure();
    return doc;
}

} // namespace

QString PageCache::directory()
{
    // The program's own folder whatever the process is called (the window, the command line and
    // the suites share it).
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/velmorix/pages");
}

void PageCache::store(const QUrl &url, const CachedAnswer &answer)
{
    const QUrl key = pageKey(url);
    const QString strPath = entryPath(key);
    // Pages read while logged in are the user's private reading: the folders are the user's alone,
    // and a link in their place is neither written through nor made private.
    const QString strWhy = makePrivateFolders(
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation),
        {QStringLiteral("velmorix"), QStringLiteral("pages"), QFileInfo(strPath).dir().dirName()});
    if (!strWhy.isEmpty()) {
        if (!refusedOnce) {
            refusedOnce = true;
            qWarning("velmorix: pages are not cached: %s", qUtf8Printable(strWhy));
        }
        return;
    }
    CachedAnswer kept = answer;
    kept.body.truncate(qsizetype(kMaxPageBytes));
    const QByteArray bytes = encodeCacheEntry(key, kept);
    // A new file renamed over the old (or over whatever else had the name): a reader never sees half.
    // QSaveFile writes through a link, so a link by that name goes first.
    if (QFileInfo(strPath).isSymLink())
        QFile::remove(strPath);
    QSaveFile file(strPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return;
    keepWithinLimit(bytes.size());
}

std::optional<CachedAnswer> PageCache::find(const QUrl &url) const
{
    const QUrl key = pageKey(url);
    PlainFile file = readPlainFile(entryPath(key), kMaxEntryBytes, AtLink::Refuse);
    if (file.status != PlainFileStatus::Read)
        return std::nullopt;
    return decodeCacheEntry(std::move(file.bytes), key);
}

HtmlDocument PageCache::loadOffline(const QUrl &url, ParseOptions options) const
{
    QUrl current = url;
    for (int redirects = 0;; ++redirects) {
        const std::optional<CachedAnswer> answer = find(current);
        if (!answer)
            return notCached(url);
        if (!isRedirectStatus(answer->status) || answer->location.isEmpty()) {
            HtmlDocument doc = parsePage(std::move(answer->body), answer->contentType, current, options);
            doc.failure = httpStatusFailure(answer->status);
            doc.status = answer->status;
            return doc;
        }
        if (redirects == kMaxRedirects)
            return errorPage(url, tooManyRedirectsText());
        current = redirectTarget(current, answer->location);
        if (!isWebAddress(current))
            return notCached(url);
    }
}

void PageCache::keepWithinLimit(qint64 added)
{
    const qint64 kMaxCacheBytes = pageCacheLimitBytes();
    // Counted once, then kept by adding what is written (an entry written over counts twice, so the
    // count only errs high); counted afresh before anything is removed.
    if (total >= 0) {
        total += added;
        if (total <= kMaxCacheBytes)
            return;
    }
    std::vector<EntryFile> files = entryFiles();
    total = 0;
    for (const EntryFile &file : files)
        total += file.size;
    if (total <= kMaxCacheBytes)
        return;
    // The oldest entries go until a tenth of the room is free again.
    std::sort(files.begin(), files.end(),
              [](const EntryFile &a, const EntryFile &b) { return a.written < b.written; });
    for (const EntryFile &file : files) {
        if (total <= kMaxCacheBytes * 9 / 10)
            break;
        if (QFile::remove(file.path))
            total -= file.size;
    }
}

} // namespace velmorix
