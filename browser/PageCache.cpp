// The page cache on a QNetworkDiskCache. The loader stores entries itself (and reads them itself
// when offline), so a page's own cache headers neither keep it out nor let it expire.
#include "browser/PageCache.h"

#include "browser/LoadRules.h"
#include "page/PageParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QStandardPaths>

namespace velmorix {

namespace {

constexpr qint64 kMaxCacheBytes = qint64(512) * 1024 * 1024;

HtmlDocument notCached(const QUrl &url)
{
    HtmlDocument doc = errorPage(url, notAvailableOfflineText());
    doc.failure = notCachedFailure();
    return doc;
}

} // namespace

PageCache::PageCache() : cache(std::make_unique<QNetworkDiskCache>())
{
    // Pages read while logged in are the user's private reading: the folders are the user's alone.
    const QString strFolder = directory();
    QDir().mkpath(strFolder);
    constexpr QFileDevice::Permissions ownerOnly =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile::setPermissions(QFileInfo(strFolder).absolutePath(), ownerOnly);
    QFile::setPermissions(strFolder, ownerOnly);
    cache->setCacheDirectory(strFolder);
    cache->setMaximumCacheSize(kMaxCacheBytes);
}

PageCache::~PageCache() = default;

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
    QNetworkCacheMetaData meta;
    meta.setUrl(key);
    meta.setSaveToDisk(true);
    QNetworkCacheMetaData::RawHeaderList headers;
    if (!answer.contentType.isEmpty())
        headers.append({QByteArrayLiteral("Content-Type"), answer.contentType});
    if (!answer.location.isEmpty())
        headers.append({QByteArrayLiteral("Location"), answer.location});
    meta.setRawHeaders(headers);
    meta.setAttributes({{QNetworkRequest::HttpStatusCodeAttribute, answer.status}});

    QIODevice *device = cache->prepare(meta);
    if (!device)
        return;
    const QByteArray body = answer.body.left(kMaxPageBytes);
    if (device->write(body) != body.size()) {
        cache->remove(key);
        return;
    }
    cache->insert(device);
}

std::optional<CachedAnswer> PageCache::find(const QUrl &url)
{
    const QUrl key = pageKey(url);
    const QNetworkCacheMetaData meta = cache->metaData(key);
    if (!meta.isValid())
        return std::nullopt;
    const std::unique_ptr<QIODevice> data(cache->data(key));
    if (!data)
        return std::nullopt;
    CachedAnswer answer;
    answer.status = meta.attributes().value(QNetworkRequest::HttpStatusCodeAttribute, 200).toInt();
    for (const auto &header : meta.rawHeaders()) {
        if (header.first.compare("Content-Type", Qt::CaseInsensitive) == 0)
            answer.contentType = header.second;
        else if (header.first.compare("Location", Qt::CaseInsensitive) == 0)
            answer.location = header.second;
    }
    answer.body = data->read(kMaxPageBytes);
    return answer;
}

HtmlDocument PageCache::loadOffline(const QUrl &url, ParseOptions options)
{
    QUrl current = url;
    for (int redirects = 0;; ++redirects) {
        const std::optional<CachedAnswer> answer = find(current);
        if (!answer)
            return notCached(url);
        if (!isRedirectStatus(answer->status) || answer->location.isEmpty()) {
            HtmlDocument doc = parsePage(answer->body, answer->contentType, current, options);
            doc.failure = httpStatusFailure(answer->status);
            return doc;
        }
        if (redirects == kMaxRedirects)
            return errorPage(url, tooManyRedirectsText());
        current = redirectTarget(current, answer->location);
        if (!isWebAddress(current))
            return notCached(url);
    }
}

} // namespace velmorix
