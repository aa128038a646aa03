// Settings read from the environment: the service and help addresses, the load time-out and the
// name the program gives itself in every request.
#include "core/Environment.h"

#include "core/WebAddress.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

#include <cmath>

namespace velmorix {

namespace {

constexpr int kDefaultLoadTimeoutMs = 60000;
// A day: longer time-outs are surely typing errors, and the milliseconds must fit an int.
constexpr double kMaxLoadTimeoutS = 86400.0;

// A header value must never carry a line break or other control characters.
QString headerSafe(const QString &strText)
{
    QString strResult;
    strResult.reserve(strText.size());
    for (const QChar c : strText) {
        if (c.unicode() >= 0x20 && c.unicode() != 0x7f && c.unicode() < 0x80)
            strResult += c;
    }
    return strResult;
}

// The shipped page in the user's language: Russian for a Russian locale, English otherwise. Looked
// for under the binary's own prefix first (<prefix>/bin/../share/velmorix: an installed program
// wherever it was installed, and a run from the build tree, which stages the pages the same way),
// then in the XDG data folders (/usr/local/share, /usr/share). No path of the sources is compiled in.
QString shippedHelpFile(const QLocale &locale)
{
    const QString strName = locale.language() == QLocale::Russian ? QStringLiteral("velmorix/help.ru.html")
                                                                  : QStringLiteral("velmorix/help.en.html");
    QStringList candidates;
    if (QCoreApplication::instance())
        candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") + strName;
    const QStringList dataDirs = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &strDir : dataDirs)
        candidates << strDir + QLatin1Char('/') + strName;
    for (const QString &strCandidate : std::as_const(candidates)) {
        const QFileInfo info(strCandidate);
        if (info.isFile())
            return info.canonicalFilePath();
    }
    // Nothing found: the program's own place is still the best address to show.
    return QFileInfo(candidates.value(0, QStringLiteral("/usr/share/") + strName)).absoluteFilePath();
}

} // namespace

QString checkedServiceAddress(const QString &strTyped, QString *strWhy)
{
    QString strAddress = strTyped;
    while (strAddress.endsWith(QLatin1Char('/')))
        strAddress.chop(1);
    QUrl url(strAddress, QUrl::StrictMode);
    QString why;
    if (!isWebAddress(url))
        why = QStringLiteral("an http or https address with a host");
    else if (url.hasQuery() || url.hasFragment())
        why = QStringLiteral("an address without '?' or '#'");
    if (!why.isEmpty()) {
        if (strWhy)
            *strWhy = why;
        return {};
    }
    url.setUserInfo(QString());
    return url.toString(QUrl::FullyEncoded);
}

QString serviceAddress()
{
    const QString strTyped = qEnvironmentVariable("VELMORIX_SERVICE").trimmed();
    const QString strAddress = strTyped.isEmpty() ? QString() : checkedServiceAddress(strTyped);
    return strAddress.isEmpty() ? QStringLiteral("https://www.livejournal.com") : strAddress;
}

QString helpUrl()
{
    return helpUrl(QLocale::system());
}

QString helpUrl(const QLocale &locale)
{
    const QString strFromEnv = qEnvironmentVariable("VELMORIX_HELP_URL").trimmed();
    if (!strFromEnv.isEmpty())
        return strFromEnv;
    return QUrl::fromLocalFile(shippedHelpFile(locale)).toString(QUrl::FullyEncoded);
}

int loadTimeoutMs()
{
    bool ok = false;
    const double seconds = qEnvironmentVariable("VELMORIX_LOAD_TIMEOUT_S").trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds <= 0)
        return kDefaultLoadTimeoutMs;
    return std::max(1, static_cast<int>(std::lround(std::min(seconds, kMaxLoadTimeoutS) * 1000.0)));
}

qint64 pageCacheLimitBytes()
{
    constexpr qint64 kMiB = 1024 * 1024;
    bool ok = false;
    const qint64 mib = qEnvironmentVariable("VELMORIX_CACHE_MIB").trimmed().toLongLong(&ok);
    if (!ok || mib < 16 || mib > 1024 * 1024)
        return 512 * kMiB;
    return mib * kMiB;
}

QString userAgent()
{
    // A local help file would tell every server where the user keeps the program (and the user's
    // name, in a home folder), and its bare name tells a server's operator nothing: without a help
    // page on the web the project's own address stands there.
    const QUrl help(helpUrl());
    const bool bWebHelp = help.scheme() == QLatin1String("http") || help.scheme() == QLatin1String("https");
    const QString strHelp = bWebHelp ? help.toString(QUrl::FullyEncoded) : QLatin1String(kProjectAddress);
    QString strAgent = QStringLiteral("velmorix/%1 (+%2").arg(programVersion(), strHelp);

    static const QRegularExpression mailAddress(
        QStringLiteral(R"(^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$)"));
    const QString strContact = qEnvironmentVariable("VELMORIX_CONTACT").trimmed();
    if (mailAddress.match(strContact).hasMatch())
        strAgent += QStringLiteral("; ") + strContact;
    return headerSafe(strAgent + QLatin1Char(')'));
}

QString programVersion()
{
    return QStringLiteral(VELMORIX_VERSION);
}

} // namespace velmorix
