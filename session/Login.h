// The three ways to log in to a journal service, each ending in a kept session or the reason why not.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;

namespace velmorix {

struct LoginResult {
    bool bOk = false;
    QString strUser;  // who is logged in (may be empty after a cookie import)
    QString strError; // the service's own error text, or what failed on the way
};

// The flat protocol: getchallenge, then sessiongenerate with the challenge's response, on a thread
// of its own through the program's HTTP client with the page loader's bounds (each answer within
// the load time-out, at most 1 MiB). done runs once on context's thread, unless context is gone
// first. The password is used for the response alone; the caller's bytes are overwritten before
// this returns, the login's own copy once the response is made.
void logInWithPassword(const QString &strService, const QString &strUser, QByteArray &password,
                       QObject *context, std::function<void(LoginResult)> done);
// The service's cookies of a cookies.txt or a Firefox cookies.sqlite (or its profile folder);
// strUser names the user when the cookies do not.
LoginResult logInWithCookies(const QString &strService, const QString &strFile, const QString &strUser);

} // namespace velmorix
