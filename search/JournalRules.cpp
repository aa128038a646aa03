// The journal-aware run's address rules.
#include "search/JournalRules.h"

#include "core/WebAddress.h"

#include <QRegularExpression>

#include <algorithm>

namespace velmorix {

namespace {

constexpr int kMaxYears = 100; // a longer range is a slip of the keyboard, not a journal's life

// What every address of one post shares: host, port and path, the scheme left out.
QString keyOf(const QString &host, int port, const QString &path)
{
    return host + QLatin1Char(':') + QString::number(port) + path;
}

bool allDigits(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

std::optional<QUrl> journalBase(const QUrl &monthPageUrl)
{
    if (!isWebAddress(monthPageUrl))
        return std::nullopt;
    QString path = monthPageUrl.path(QUrl::FullyEncoded);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // ".../YYYY/MM": the last two segments, four digits and two.
    const qsizetype monthSlash = path.lastIndexOf(QLatin1Char('/'));
    // A year segment needs a slash before the month's (a negative start would search from the end).
    if (monthSlash <= 0)
        return std::nullopt;
    const qsizetype yearSlash = path.lastIndexOf(QLatin1Char('/'), monthSlash - 1);
    if (yearSlash < 0)
        return std::nullopt;
    const QStringView month = QStringView(path).sliced(monthSlash + 1);
    const QStringView year = QStringView(path).sliced(yearSlash + 1, monthSlash - yearSlash - 1);
    if (month.size() != 2 || !allDigits(month) || year.size() != 4 || !allDigits(year))
        return std::nullopt;
    QUrl base = monthPageUrl.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    base.setPath(path.left(yearSlash + 1), QUrl::StrictMode);
    return base;
}

JournalPosts::JournalPosts(const QUrl &base)
    : m_host(base.host()), m_port(base.port(-1)), m_path(base.path(QUrl::FullyEncoded))
{
}

std::optional<QString> JournalPosts::postPath(const QUrl &link, QString *host, int *port) const
{
    if (!isWebAddress(link) || !link.userInfo().isEmpty())
        return std::nullopt;
    // QUrl keeps hosts in lower case.
    *host = link.host();
    *port = link.port(-1);
    if (*host != m_host || *port != m_port)
        return std::nullopt;
    QString path = link.path(QUrl::FullyEncoded);
    if (!path.startsWith(m_path) || !path.endsWith(QLatin1String(".html")))
        return std::nullopt;
    const QStringView number = QStringView(path).sliced(m_path.size(), path.size() - m_path.size() - 5);
    if (!allDigits(number))
        return std::nullopt;
    return path;
}

std::optional<JournalPost> JournalPosts::post(const QUrl &link) const
{
    QString host;
    int port = -1;
    const std::optional<QString> path = postPath(link, &host, &port);
    if (!path)
        return std::nullopt;
    // The address less its query and fragment, as QUrl writes it (no user name, so the authority is
    // the host and any port), without a copy of the URL to drop them from.
    return JournalPost{link.scheme() + QLatin1String("://") + link.authority(QUrl::FullyEncoded) + *path,
                       keyOf(host, port, *path)};
}

bool JournalPosts::isPost(const QUrl &finalUrl) const
{
    QString host;
    int port = -1;
    return postPath(finalUrl, &host, &port).has_value();
}

std::optional<JournalPost> journalPost(const QUrl &link, const QUrl &base)
{
    return JournalPosts(base).post(link);
}

bool namesSamePost(const QString &strLink, const QString &strPostAddress)
{
    if (!strLink.startsWith(strPostAddress))
        return false;
    const QStringView rest = QStringView(strLink).sliced(strPostAddress.size());
    if (rest.isEmpty())
        return true;
    if (rest.front() != u'?' && rest.front() != u'#')
        return false;
    // Nothing a parse could read otherwise: no escape, no second query or fragment, no path.
    return std::all_of(rest.begin() + 1, rest.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
               u == u'-' || u == u'.' || u == u'_' || u == u'~' || u == u'=' || u == u'&';
    });
}

std::optional<QString> postAddress(const QString &strLink, const QUrl &base)
{
    if (std::optional<JournalPost> post = journalPost(QUrl(strLink, QUrl::StrictMode), base))
        return std::move(post->address);
    return std::nullopt;
}

QString postKey(const QString &strPostAddress)
{
    const QUrl url(strPostAddress);
    return keyOf(url.host(), url.port(-1), url.path(QUrl::FullyEncoded));
}

JournalYears journalYears(const QString &strYear)
{
    static const QRegularExpression range(QStringLiteral("^\\s*([0-9]{1,4})\\s*-\\s*([0-9]{1,4})\\s*$"));
    const QRegularExpressionMatch m = range.match(strYear);
    if (!m.hasMatch())
        return {{strYear}, {}};
    const int first = m.captured(1).toInt();
    const int last = m.captured(2).toInt();
    const QString strQuoted = QLatin1Char('"') + strYear + QLatin1Char('"');
    if (first > last)
        return {{}, QStringLiteral("year: ") + strQuoted + QStringLiteral(" is a range that runs backwards")};
    if (last - first >= kMaxYears)
        return {{},
                QStringLiteral("year: ") + strQuoted + QStringLiteral(" spans more than ") +
                    QString::number(kMaxYears) + QStringLiteral(" years")};
    JournalYears years;
    for (int y = first; y <= last; ++y)
        years.years << QString::number(y);
    return years;
}

} // namespace velmorix
