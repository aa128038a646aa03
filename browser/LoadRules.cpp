// The page loader's rules shared by the online loader and the offline cache reader.
#include "browser/LoadRules.h"

namespace velmorix {

bool isWebAddress(const QUrl &url)
{
    const QString strScheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (strScheme == QLatin1String("http") || strScheme == QLatin1String("https"));
}

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

QUrl redirectTarget(const QUrl &base, const QByteArray &location)
{
    // Servers send raw UTF-8 as often as percent escapes; QUrl takes both from a QString.
    return base.resolved(QUrl(QString::fromUtf8(location.trimmed())));
}

std::optional<int> retryAfterSeconds(const QByteArray &value)
{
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
    return QStringLiteral("time-out: the page did not load within %1 s").arg(timeoutMs / 1000.0);
}

} // namespace velmorix
