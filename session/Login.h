// The three ways to log in to a journal service, each ending in a kept session or the reason why not.
#pragma once

#include <QByteArray>
#include <QString>

namespace velmorix {

struct LoginResult {
    bool bOk = false;
    QString strUser;  // who is logged in (may be empty after a cookie import)
    QString strError; // the service's own error text, or what failed on the way
};

// The flat protocol: getchallenge, then sessiongenerate with the challenge's response. The password
// is used for that response alone, and its bytes are overwritten before this returns.
LoginResult logInWithPassword(const QString &strService, const QString &strUser, QByteArray &password);
// The service's cookies of a cookies.txt or a Firefox cookies.sqlite (or its profile folder);
// strUser names the user when the cookies do not.
LoginResult logInWithCookies(const QString &strService, const QString &strFile, const QString &strUser);

} // namespace velmorix
