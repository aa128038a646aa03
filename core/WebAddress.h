// Which addresses are web pages: the loader fetches only these, and only these may name the
// service, a journal or a post.
#pragma once

#include <QUrl>

namespace velmorix {

// http or https with a host (QUrl keeps the scheme in lower case).
inline bool isWebAddress(const QUrl &url)
{
    const QString strScheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (strScheme == QLatin1String("http") || strScheme == QLatin1String("https"));
}

} // namespace velmorix
