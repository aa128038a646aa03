// Cookie domains and cookie files.
#include "session/CookieRules.h"

#include "session/CookieLimits.h"

#include <QHostAddress>

namespace velmorix {

namespace {

bool isFlag(const QByteArray &field, bool &value)
{
    if (field.compare("TRUE", Qt::CaseInsensitive) == 0)
        value = true;
    else if (field.compare("FALSE", Qt::CaseInsensitive) == 0)
        value = false;
    else
        return false;
    return true;
}

// One cookies.txt line as a cookie; an invalid (nameless) cookie when it is not one.
QNetworkCookie parseLine(QByteArray line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    bool bHttpOnly = false;
    static const QByteArray httpOnlyMark = "#HttpOnly_";
    if (line.startsWith(httpOnlyMark)) {
        bHttpOnly = true;
        line.remove(0, httpOnlyMark.size());
    } else if (line.startsWith('#')) {
        return QNetworkCookie();
    }
    QList<QByteArray> fields = line.split('\t');
    // A value may hold tabs of its own; an empty value may lose its field to a trimmed line end.
    if (fields.size() == 6)
        fields.append(QByteArray());
    if (fields.size() < 7)
        return QNetworkCookie();
    const QByteArray value = fields.mid(6).join('\t');
    QByteArray domain = fields.at(0).trimmed().toLower();
    bool bSubdomains = false;
    bool bSecure = false;
    if (domain.isEmpty() || !isFlag(fields.at(1).trimmed(), bSubdomains) ||
        !isFlag(fields.at(3).trimmed(), bSecure) || fields.at(5).isEmpty())
        return QNetworkCookie();
    bool ok = false;
    const qint64 expiry = fields.at(4).trimmed().toLongLong(&ok);
    if (!ok)
        return QNetworkCookie();
    while (domain.startsWith('.'))
        domain.remove(0, 1);
    if (domain.isEmpty())
        return QNetworkCookie();

    QNetworkCookie cookie(fields.at(5), value);
    cookie.setDomain(QString::fromUtf8(bSubdomains ? "." + domain : domain));
    const QByteArray path = fields.at(2).trimmed();
    cookie.setPath(path.isEmpty() ? QStringLiteral("/") : QString::fromUtf8(path));
    cookie.setSecure(bSecure);
    cookie.setHttpOnly(bHttpOnly);
    if (!setFileExpiry(cookie, expiry))
        return QNetworkCookie();
    return cookie;
}

} // namespace

bool setFileExpiry(QNetworkCookie &cookie, qint64 seconds)
{
    if (seconds < 0 || seconds > kLatestExpiry)
        return false;
    if (seconds > 0)
        cookie.setExpirationDate(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
    return true;
}

QString serviceDomain(const QUrl &service)
{
    QString strHost = service.host().toLower();
    if (QHostAddress(strHost).isNull() && strHost.startsWith(QLatin1String("www.")) &&
        strHost.count(QLatin1Char('.')) >= 2)
        strHost.remove(0, 4);
    return strHost;
}

bool isInDomain(const QString &host, const QString &domain)
{
    const QString strHost = host.toLower();
    const QString strDomain = domain.toLower();
    if (strDomain.isEmpty())
        return false;
    return strHost == strDomain || strHost.endsWith(QLatin1Char('.') + strDomain);
}

QString bareCookieDomain(const QNetworkCookie &cookie)
{
    QString strDomain = cookie.domain().toLower();
    while (strDomain.startsWith(QLatin1Char('.')))
        strDomain.remove(0, 1);
    return strDomain;
}

bool isCookieOfDomain(const QNetworkCookie &cookie, const QString &domain)
{
    return isInDomain(bareCookieDomain(cookie), domain);
}

QList<QNetworkCookie> cookiesOfDomain(const QList<QNetworkCookie> &cookies, const QString &domain,
                                      const QDateTime &now)
{
    QList<QNetworkCookie> result;
    for (const QNetworkCookie &cookie : cookies) {
        if (cookie.name().isEmpty() || !isCookieOfDomain(cookie, domain))
            continue;
        if (!cookie.isSessionCookie() && cookie.expirationDate() <= now)
            continue;
        result.append(cookie);
    }
    return result;
}

QList<QNetworkCookie> parseCookiesTxt(const QByteArray &text)
{
    // A line at a time, the list brought within the jar's limits whenever it doubles them: a file
    // of a million lines costs no more than one of a few thousand.
    QList<QNetworkCookie> cookies;
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QNetworkCookie cookie = parseLine(text.sliced(start, end - start));
        start = end + 1;
        if (cookie.name().isEmpty() || !fitsOneCookie(cookie))
            continue;
        cookies.append(cookie);
        if (cookies.size() == 2 * kMaxCookies)
            cookies = withinCookieLimits(cookies);
    }
    return withinCookieLimits(cookies);
}

bool looksLikeCookiesTxt(const QByteArray &text)
{
    const QByteArray head = text.left(64).trimmed();
    return head.startsWith("# Netscape HTTP Cookie File") || head.startsWith("# HTTP Cookie File") ||
           !parseCookiesTxt(text).isEmpty();
}

QString userOfSessionCookie(const QByteArray &value)
{
    const QList<QByteArray> parts = value.split(':');
    if (parts.size() < 4 || parts.at(0) != "ws" || parts.at(1).isEmpty())
        return {};
    return QString::fromUtf8(parts.at(1));
}

QNetworkCookie sessionCookie(const QUrl &service, const QByteArray &value)
{
    QNetworkCookie cookie(QByteArrayLiteral("ljsession"), value);
    const QString strDomain = serviceDomain(service);
    // An address has no subdomains: the cookie is that host's alone.
    cookie.setDomain(QHostAddress(strDomain).isNull() ? QLatin1Char('.') + strDomain : strDomain);
    cookie.setPath(QStringLiteral("/"));
    cookie.setSecure(service.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0);
    cookie.setHttpOnly(true);
    return cookie;
}

QList<QNetworkCookie> sessionCookies(const QUrl &service, const QByteArray &value)
{
    QList<QNetworkCookie> cookies{sessionCookie(service, value)};
    // "v<version>:u<user id>:s<session id>:a<auth>…"
    const QList<QByteArray> parts = value.split(':');
    const auto numbered = [](const QByteArray &part, char letter) {
        if (part.size() < 2 || part.front() != letter)
            return false;
        for (qsizetype i = 1; i < part.size(); ++i) {
            if (part.at(i) < '0' || part.at(i) > '9')
                return false;
        }
        return true;
    };
    if (parts.size() < 4 || !numbered(parts.at(0), 'v') || !numbered(parts.at(1), 'u') ||
        !numbered(parts.at(2), 's') || !parts.at(3).startsWith('a'))
        return cookies;
    QNetworkCookie master = cookies.front();
    master.setName(QByteArrayLiteral("ljmastersession"));
    QNetworkCookie loggedIn = cookies.front();
    loggedIn.setName(QByteArrayLiteral("ljloggedin"));
    loggedIn.setValue(parts.at(1) + ':' + parts.at(2));
    cookies << master << loggedIn;
    return cookies;
}

} // namespace velmorix
