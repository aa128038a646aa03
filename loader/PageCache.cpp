// The page cache in files of its own. The loader stores and reads entries itself, so a page's own
// cache headers neither keep it out nor let it expire; when the folder outgrows its limit the
// oldest go, a month page with its posts and their comment pages together (loader/CacheGroups).
#include "loader/PageCache.h"

#include "core/Environment.h"
#include "core/PlainFile.h"
#include "core/PrivateFolder.h"
#include "loader/CacheGroups.h"
#include "loader/LoadRules.h"
#include "page/PageParser.h"
#include "page/PageTexts.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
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

constexpr int kReadAheadThreads = 8;

// A page's texts lie beside its entry, under its name and this suffix.
const QString kTextsSuffix = QStringLiteral(".t");
// The texts of a page: its entry's parts, or its body's text and links; each at most twice the
// characters of the page, two bytes a character.
constexpr qint64 kMaxTextsBytes = 4 * kMaxPageBytes + 64 * 1024;

QString textsPath(const QUrl &key)
{
    return entryPath(key) + kTextsSuffix;
}

// An entry with its texts: they are counted and removed together. An entry's texts without
// the entry are counted alone, and go first.
struct EntryFile {
    QString path;
    qint64 size = 0;
    QDateTime written;
    bool page = false;
    bool texts = false;
};

std::vector<EntryFile> entryFiles()
{
    QHash<QString, EntryFile> byName;
    QDirIterator it(PageCache::directory(), QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = info.fileName();
        const bool bTexts = name.endsWith(kTextsSuffix);
        const QString base = bTexts ? name.chopped(kTextsSuffix.size()) : name;
        if (!isEntryName(base))
            continue;
        EntryFile &file = byName[base];
        file.size += info.size();
        if (bTexts) {
            file.texts = true;
            if (!file.page)
                file.path = info.filePath().chopped(kTextsSuffix.size());
        } else {
            file.page = true;
            file.path = info.filePath();
            file.written = info.lastModified();
        }
    }
    std::vector<EntryFile> files;
    files.reserve(byName.size());
    for (EntryFile &file : byName)
        files.push_back(std::move(file));
    return files;
}

// At most the first n bytes of the file at strPath; never through a link, never waiting on a FIFO.
QByteArray firstBytes(const QString &strPath, qsizetype n)
{
    const int fd = ::open(QFile::encodeName(strPath).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return {};
    QByteArray bytes(n, Qt::Uninitialized);
    const ssize_t got = ::read(fd, bytes.data(), std::size_t(n));
    ::close(fd);
    bytes.truncate(got < 0 ? 0 : qsizetype(got));
    return bytes;
}

// The current rules' head: enough to tell kept texts from texts to make.
bool hasTexts(const QUrl &url)
{
    static const QByteArray head = pageTextsHead();
    return firstBytes(textsPath(pageKey(url)), head.size()) == head;
}

// What eviction needs to know of an entry with texts: its address, whether it is a post, and
// the links of a page that lists posts.
CacheGroupEntry groupEntry(const EntryFile &file)
{
    CacheGroupEntry entry;
    entry.written = file.written;
    if (!file.texts)
        return entry;
    const QString strTexts = file.path + kTextsSuffix;
    const std::optional<PageTextsPeek> peek = peekPageTexts(firstBytes(strTexts, 4096));
    if (!peek)
        return entry;
    entry.address = peek->key;
    entry.post = peek->entryFound;
    if (entry.post)
        return entry;
    const PlainFile texts = readPlainFile(strTexts, kMaxTextsBytes, AtLink::Refuse);
    if (texts.status != PlainFileStatus::Read)
        return entry;
    if (const std::optional<HtmlDocument> doc = decodePageTexts(texts.bytes, QUrl::fromEncoded(peek->key))) {
        entry.lists = true;
        for (const HtmlLink &link : doc->links)
            entry.links << link.href.toUtf8();
    }
    return entry;
}

qint64 writeTexts(const QUrl &url, const HtmlDocument &doc)
{
    const QUrl key = pageKey(url);
    const QString strPath = textsPath(key);
    const QByteArray bytes = encodePageTexts(key, doc);
    if (qint64(bytes.size()) > kMaxTextsBytes)
        return 0;
    // A new file renamed over the old, as a page is, but not synced to the disk: texts that a crash
    // cuts short fail their end mark and are made again from the page.
    const QString strNew =
        strPath + QStringLiteral(".new.") + QString::number(quintptr(QThread::currentThreadId()), 16);
    QFile file(strNew);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        file.remove();
        return 0;
    }
    file.close();
    if (std::rename(QFile::encodeName(strNew).constData(), QFile::encodeName(strPath).constData()) != 0) {
        QFile::remove(strNew);
        return 0;
    }
    return bytes.size();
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
    // Texts made from the page this one replaces are not its texts.
    QFile::remove(strPath + kTextsSuffix);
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

DocumentPtr PageCache::loadOffline(const QUrl &url, ParseOptions options)
{
    QUrl current = url;
    for (int redirects = 0;; ++redirects) {
        if (options.findEntry) {
            if (DocumentPtr read = ahead.take(pageKey(current)))
                return read;
            if (std::optional<HtmlDocument> kept = findTexts(current))
                return std::make_shared<const HtmlDocument>(std::move(*kept));
        }
        const std::optional<CachedAnswer> answer = find(current);
        if (!answer)
            return std::make_shared<const HtmlDocument>(notCached(url));
        if (!isRedirectStatus(answer->status) || answer->location.isEmpty()) {
            HtmlDocument doc = parsePage(std::move(answer->body), answer->contentType, current, options);
            doc.failure = httpStatusFailure(answer->status);
            doc.status = answer->status;
            if (options.findEntry)
                unkept += writeTexts(current, doc);
            return std::make_shared<const HtmlDocument>(std::move(doc));
        }
        if (redirects == kMaxRedirects)
            return std::make_shared<const HtmlDocument>(errorPage(url, tooManyRedirectsText()));
        current = redirectTarget(current, answer->location);
        if (!isWebAddress(current))
            return std::make_shared<const HtmlDocument>(notCached(url));
    }
}

void PageCache::storeTexts(const QUrl &url, const HtmlDocument &doc)
{
    keepWithinLimit(writeTexts(url, doc));
}

std::optional<HtmlDocument> PageCache::findTexts(const QUrl &url) const
{
    const QUrl key = pageKey(url);
    const PlainFile file = readPlainFile(textsPath(key), kMaxTextsBytes, AtLink::Refuse);
    if (file.status != PlainFileStatus::Read)
        return std::nullopt;
    return decodePageTexts(file.bytes, key);
}

std::optional<HtmlDocument> PageCache::parseAndKeep(const QUrl &url, qint64 *written) const
{
    QUrl current = url;
    for (int redirects = 0; redirects <= kMaxRedirects; ++redirects) {
        if (hasTexts(current))
            return std::nullopt;
        std::optional<CachedAnswer> answer = find(current);
        if (!answer)
            return std::nullopt;
        if (!isRedirectStatus(answer->status) || answer->location.isEmpty()) {
            HtmlDocument doc =
                parsePage(std::move(answer->body), answer->contentType, current, ParseOptions{true});
            doc.failure = httpStatusFailure(answer->status);
            doc.status = answer->status;
            *written += writeTexts(current, doc);
            return doc;
        }
        current = redirectTarget(current, answer->location);
        if (!isWebAddress(current))
            return std::nullopt;
    }
    return std::nullopt;
}

void PageCache::prepareTexts(const QList<QUrl> &urls, int threads, ReadAhead::Note note)
{
    QList<QUrl> keys;
    keys.reserve(urls.size());
    for (const QUrl &url : urls)
        keys.append(pageKey(url));
    // Eight threads read (and test, for the walk) kept texts faster than the walk takes them:
    // with four the walk waited on them; more only cost their waking month after month. Texts
    // still to be made (told by the first page's: an older program's cache has none) take a
    // parse a core.
    const bool bKept = !keys.isEmpty() && hasTexts(keys.front());
    ahead.start(keys, bKept ? std::min(threads, kReadAheadThreads) : threads, std::move(note));
}

std::optional<HtmlDocument> PageCache::readOrMakeTexts(const QUrl &url, qint64 *written) const
{
    if (std::optional<HtmlDocument> kept = findTexts(url))
        return kept;
    // A page whose texts are not kept yet, or were kept by other rules: made now, then read back
    // as every later run will read them.
    if (!parseAndKeep(url, written))
        return std::nullopt;
    return findTexts(url);
}

PageCache::~PageCache()
{
    unkept += ahead.finish();
    if (unkept > 0)
        keepWithinLimit(unkept);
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
    // Texts without their page first, then the oldest groups (a month page with its posts, a post
    // with its comment pages), whole, until a tenth of the room is free again.
    const auto remove = [&](const EntryFile &file) {
        const bool bGone = (!file.texts || QFile::remove(file.path + kTextsSuffix)) &&
                           (!file.page || QFile::remove(file.path));
        if (bGone)
            total -= file.size;
    };
    std::vector<const EntryFile *> pages;
    std::vector<CacheGroupEntry> entries;
    for (const EntryFile &file : files) {
        if (!file.page) {
            remove(file);
        } else {
            pages.push_back(&file);
            entries.push_back(groupEntry(file));
        }
    }
    for (const std::vector<std::size_t> &group : evictionGroups(entries)) {
        if (total <= kMaxCacheBytes * 9 / 10)
            break;
        for (const std::size_t i : group)
            remove(*pages[i]);
    }
}

} // namespace velmorix
