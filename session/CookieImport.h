// Cookies a user brings from a browser: a Netscape cookies.txt, or a Firefox profile's cookies.sqlite
// (the file itself or the profile folder that holds it).
#pragma once

#include <QList>
#include <QNetworkCookie>
#include <QString>

namespace velmorix {

struct ImportedCookies {
    QList<QNetworkCookie> cookies; // all of the file's cookies, of every domain
    QString strError;              // why nothing was read; empty on success
};

ImportedCookies readCookieFile(const QString &strPath);

} // namespace velmorix
