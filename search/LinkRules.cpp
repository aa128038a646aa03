// The journal's address scheme and the link rules of the month walk.
#include "search/LinkRules.h"

#include <QUrl>

namespace velmorix {

namespace {

bool containsCaseless(const QString &haystack, const QString &needle)
{
    return haystack.contains(needle, Qt::CaseInsensitive);
}

// A typed field as one path segment: whatever could end or climb out of it is percent-encoded, the
// rest (letters, digits, '_', '-', non-ASCII letters) stays as typed.
QString pathSegment(const QString &strField)
{
    QString s;
    s.reserve(strField.size());
    for (const QChar c : strField) {
        const char16_t u = c.unicode();
        if (u == u'/' || u == u'\\' || u == u'?' || u == u'#' || u == u'%' || u < 0x20 || u == 0x7f)
            s += QString::fromLatin1(QUrl::toPercentEncoding(QString(c)));
        else
            s += c;
    }
    if (s == QLatin1String(".") || s == QLatin1String(".."))
        s.replace(QLatin1Char('.'), QLatin1String("%2E"));
    return s;
}

} // namespace

QString twoDigits(int m)
{
    QString mm = QString::number(m);
    if (mm.size() == 1)
        mm.prepend(QLatin1Char('0'));
    return mm;
}

QString yearAddress(const QString &strService, const QString &strNick, const QString &strYear)
{
    return strService + QStringLiteral("/~") + pathSegment(strNick) + QLatin1Char('/') +
           pathSegment(strYear) + QLatin1Char('/');
}

QString monthAddress(const QString &strYearAddress, int m)
{
    return strYearAddress + twoDigits(m) + QLatin1Char('/');
}

int IsCalendarLink(const QString &strLink, const QString &strYear)
{
    int result = 0;
    for (int m = 1; m <= 12; ++m) {
        if (containsCaseless(strLink,
                             QLatin1Char('/') + strYear + QLatin1Char('/') + twoDigits(m) + QLatin1Char('/')))
            result = 1;
    }
    return result;
}

int SkipLink(const QString &strLink)
{
    int result = containsCaseless(strLink, QStringLiteral(".bml")) ? 1 : 0;
    if (strLink.endsWith(QLatin1Char('/')))
        result = 1;
    if (containsCaseless(strLink, QStringLiteral("/friends")))
        result = 1;
    return result;
}

} // namespace velmorix
