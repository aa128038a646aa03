// The option items' translation of the search text into a regular expression.
#include "app/QueryTranslation.h"

namespace velmorix {

QString translateQuery(const QString &strText, bool bDosFilemasks, bool bOrThen)
{
    QString s = strText;
    if (bDosFilemasks) {
        // "*" first, so the "." it brings is not taken for a "?" afterwards.
        s.replace(QLatin1Char('*'), QStringLiteral(".*"));
        s.replace(QLatin1Char('?'), QStringLiteral(".?"));
    }
    if (bOrThen) {
        while (s.contains(QStringLiteral("  ")))
            s.replace(QStringLiteral("  "), QStringLiteral(" "));
        s.replace(QStringLiteral("( "), QStringLiteral("("));
        s.replace(QStringLiteral(" )"), QStringLiteral(")"));
        s.replace(QStringLiteral(" OR "), QStringLiteral("|"), Qt::CaseInsensitive);
        s.replace(QStringLiteral(" THEN "), QStringLiteral(".*"), Qt::CaseInsensitive);
    }
    return s;
}

} // namespace velmorix
