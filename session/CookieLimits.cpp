// Cookie limits, counted from the newest back.
#include "session/CookieLimits.h"

#include "session/CookieRules.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <vector>

namespace velmorix {

namespace {

QByteArray identity(const QNetworkCookie &cookie)
{
    return cookie.name() + '\0' + cookie.domain().toLower().toUtf8() + '\0' + cookie.path().toUtf8();
}

} // namespace

bool fitsOneCookie(const QNetworkCookie &cookie)
{
    return cookie.name().size() + cookie.value().size() <= kMaxCookieBytes;
}

QList<QNetworkCookie> withinCookieLimits(const QList<QNetworkCookie> &cookies)
{
    std::vector<bool> keep(std::size_t(cookies.size()), false);
    QSet<QByteArray> seen;
    QHash<QString, qsizetype> perDomain;
    qsizetype kept = 0;
    for (qsizetype i = cookies.size() - 1; i >= 0 && kept < kMaxCookies; --i) {
        const QNetworkCookie &cookie = cookies.at(i);
        if (!fitsOneCookie(cookie))
            continue;
        const QByteArray id = identity(cookie);
        if (seen.contains(id))
            continue;
        seen.insert(id);
        qsizetype &count = perDomain[bareCookieDomain(cookie)];
        if (count == kMaxCookiesPerDomain)
            continue;
        ++count;
        ++kept;
        keep[std::size_t(i)] = true;
    }
    QList<QNetworkCookie> result;
    result.reserve(kept);
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        if (keep[std::size_t(i)])
            result.append(cookies.at(i));
    }
    return result;
}

QByteArray cookieHeader(const QList<QNetworkCookie> &cookies)
{
    QByteArray header;
    for (const QNetworkCookie &cookie : cookies) {
        const QByteArray pair = cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
        const qsizetype separator = header.isEmpty() ? 0 : 2;
        if (header.size() + separator + pair.size() > kMaxCookieHeaderBytes)
            continue;
        if (separator)
            header += "; ";
        header += pair;
    }
    return header;
}

} // namespace velmorix
