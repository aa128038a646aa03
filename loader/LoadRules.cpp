// The page loader's rules shared by the online loader and the offline cache reader.
#include "loader/LoadRules.h"

#include <QHash>
#include <QHostAddress>

namespace velmorix {

bool isRedirectStatus(int status)
{
    // 304 is left out although it is a 3xx status: it leads nowhere, and notAPageFailure handles
    // it.
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QUrl redirectTarget(const QUrl &base, const QByteArray &location)
{
    // Servers send raw UTF-8 as often as percent escapes; QUrl takes both from a QString.
    return base.resolved(QUrl(QString::fromUtf8(location.trimmed())));
}

bool isLocalHost(const QString &host)
{
    // "LOCALHOST." names the same host as "localhost", so case and trailing dots go before the
    // comparison.
    QString strHost = host.toLower();
    while (strHost.endsWith(QLatin1Char('.')))
        strHost.chop(1);
    if (strHost == QLatin1String("localhost") || strHost.endsWith(QLatin1String(".localhost")))
        return true;
    // setAddress takes address literals only and looks nothing up, so an ordinary host name ends
    // here as public.
    QHostAddress address;
    if (!address.setAddress(strHost))
        return false;
    bool bMapped = false;
    const quint32 mapped = address.toIPv4Address(&bMapped);
    if (bMapped)
        address = QHostAddress(mapped);
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 a = address.toIPv4Address();
        auto in = [a](quint32 net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
        return in(0x00000000, 8) || in(0x7f000000, 8) || in(0x0a000000, 8) || in(0xac100000, 12) ||
               in(0xc0a80000, 16) || in(0xa9fe0000, 16) || in(0x64400000, 10);
    }
    return address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast() ||
           address.isSiteLocal() || address == QHostAddress(QHostAddress::AnyIPv6);
}

QString refusedRedirect(const QUrl &from, const QUrl &to)
{
    // Only the step from public to local is refused; a local host may redirect to another local
    // one.
    if (isLocalHost(from.host()) || !isLocalHost(to.host()))
        return {};
    return QStringLiteral("a redirect from %1 to the local address %2 was refused")
        .arg(from.host(QUrl::FullyEncoded), to.host(QUrl::FullyEncoded));
}

std::optional<int> retryAfterSeconds(const QByteArray &value)
{
    // At most nine digits always fit an int, so toInt below cannot overflow. The digit test also
    // turns down signs and the date form of the header. "120" gives 120, "121" gives nothing.
    const QByteArray digits = value.trimmed();
    if (digits.isEmpty() || digits.size() > 9)
        return std::nullopt;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    const int seconds = digits.toInt();
    if (seconds > kMaxRetryAfterS)
        return std::nullopt;
    return seconds;
}

QUrl pageKey(const QUrl &url)
{
    // The query stays, so a post and its comment pages have separate cache entries, while
    // addresses that differ only after the # share one.
    return url.adjusted(QUrl::RemoveFragment);
}

QString tooManyRedirectsText()
{
    return QStringLiteral("too many redirects (more than %1)").arg(kMaxRedirects);
}

QString notAvailableOfflineText()
{
    return QStringLiteral("This page is not available offline.");
}

QString timeOutText(int timeoutMs)
{
    // Divided as a double, so 1500 ms reads as 1.5 s and not 1 s.
    return QStringLiteral("time-out: the page did not load within %1 s").arg(timeoutMs / 1000.0);
}

QString notCachedFailure()
{
    return QStringLiteral("not in the page cache");
}

QString notAPageFailure(int status)
{
    // Statuses such as 404 fall through to the empty result: their answers may carry a page, and
    // httpStatusFailure names the failure instead.
    if (status == 304)
        return QStringLiteral(
            "the server answered HTTP 304 (Not Modified) to a request that asked for no such "
            "answer: no page");
    if (status == 204 || status == 205)
        return QStringLiteral("the server answered HTTP %1 (%2): no page")
            .arg(status)
            .arg(status == 204 ? QLatin1String("No Content") : QLatin1String("Reset Content"));
    if (status > 599)
        return QStringLiteral("the server answered HTTP %1, which is no status: no page").arg(status);
    return {};
}

QString httpStatusFailure(int status)
{
    if (status < 400)
        return {};
    // Built on the first call and only read afterwards. A code missing here is still a failure,
    // shown by its number alone.
    static const QHash<int, const char *> reasons = {
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {406, "Not Acceptable"},
        {407, "Proxy Authentication Required"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {411, "Length Required"},
        {412, "Precondition Failed"},
        {413, "Content Too Large"},
        {414, "URI Too Long"},
        {415, "Unsupported Media Type"},
        {416, "Range Not Satisfiable"},
        {417, "Expectation Failed"},
        {421, "Misdirected Request"},
        {422, "Unprocessable Content"},
        {425, "Too Early"},
        {426, "Upgrade Required"},
        {428, "Precondition Required"},
        {429, "Too Many Requests"},
        {431, "Request Header Fields Too Large"},
        {451, "Unavailable For Legal Reasons"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {505, "HTTP Version Not Supported"},
        {507, "Insufficient Storage"},
        {511, "Network Authentication Required"},
    };
    // The server's own reason phrase is not shown: it is whatever the server chose to write.
    const auto it = reasons.constFind(status);
    const QString strCode = QStringLiteral("HTTP ") + QString::number(status);
    return it == reasons.cend() ? strCode : strCode + QStringLiteral(" (") + QLatin1String(*it) + u')';
}

} // namespace velmorix
