// Logging in. The flat protocol's requests go to the service's own address only: its answers are
// never followed through a redirect, and no cookie of another site is sent or kept.
#include "session/Login.h"

#include "core/Environment.h"
#include "http/SystemProxies.h"
#include "session/CookieImport.h"
#include "session/CookieRules.h"
#include "session/FlatProtocol.h"
#include "session/Session.h"

#include <QDateTime>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace velmorix {

namespace {

struct FlatAnswer {
    QHash<QByteArray, QByteArray> pairs;
    QString strError; // set when there is no usable answer
};

FlatAnswer postFlat(QNetworkAccessManager &manager, const QUrl &endpoint, const QByteArray &body)
{
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);

    std::unique_ptr<QNetworkReply> reply(manager.post(request, body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(loadTimeoutMs(), &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    FlatAnswer answer;
    if (!reply->isFinished()) {
        reply->abort();
        answer.strError =
            QStringLiteral("the service did not answer within %1 s").arg(loadTimeoutMs() / 1000);
        return answer;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        answer.strError = reply->errorString();
        return answer;
    }
    if (status.toInt() != 200) {
        answer.strError = QStringLiteral("the service answered HTTP %1").arg(status.toInt());
        return answer;
    }
    answer.pairs = parseFlatAnswer(reply->read(1024 * 1024));
    const QByteArray success = answer.pairs.value("success");
    if (success == "OK")
        return answer;
    const QByteArray errmsg = answer.pairs.value("errmsg");
    answer.strError = !errmsg.isEmpty()   ? serviceMessage(errmsg)
                      : success.isEmpty() ? QStringLiteral("the service gave no answer to the login")
                                          : QStringLiteral("the service refused the login");
    return answer;
}

LoginResult failed(const QString &strError)
{
    LoginResult result;
    result.strError = strError;
    return result;
}

// The session stored: the login's result.
LoginResult kept(const QString &strService, const QString &strName, const QList<QNetworkCookie> &cookies)
{
    Session session;
    session.strService = strService;
    session.strUser = strName;
    session.cookies = cookies;
    QString strError;
    if (!keepSession(session, &strError))
        return failed(QStringLiteral("the session was not saved: ") + strError);
    LoginResult result;
    result.bOk = true;
    result.strUser = strName;
    return result;
}

} // namespace

LoginResult logInWithPassword(const QString &strService, const QString &strUser, QByteArray &password)
{
    struct Wipe {
        QByteArray &bytes;
        ~Wipe() { bytes.fill('\0'); }
    } wipe{password};

    const QString strName = strUser.trimmed().toLower();
    if (strName.isEmpty())
        return failed(QStringLiteral("no user name"));
    const QUrl service(strService);
    const QUrl endpoint = service.resolved(QUrl(QStringLiteral("/interface/flat")));
    useSystemProxies();
    QNetworkAccessManager manager;

    const FlatAnswer challenge = postFlat(manager, endpoint, flatForm({{"mode", "getchallenge"}}));
    if (!challenge.strError.isEmpty())
        return failed(challenge.strError);
    const QByteArray challengeText = challenge.pairs.value("challenge");
    if (challengeText.isEmpty())
        return failed(QStringLiteral("the service sent no challenge"));

    QByteArray proof = challengeResponse(challengeText, password);
    password.fill('\0');
    const FlatAnswer session = postFlat(manager, endpoint,
                                        flatForm({{"mode", "sessiongenerate"},
                                                  {"ver", "1"},
                                                  {"user", strName.toUtf8()},
                                                  {"auth_method", "challenge"},
                                                  {"auth_challenge", challengeText},
                                                  {"auth_response", proof},
                                                  {"expiration", "long"}}));
    proof.fill('\0');
    if (!session.strError.isEmpty())
        return failed(session.strError);
    const QByteArray value = session.pairs.value("ljsession");
    if (value.isEmpty())
        return failed(QStringLiteral("the service sent no session"));

    return kept(strService, strName, sessionCookies(service, value));
}

LoginResult logInWithCookies(const QString &strService, const QString &strFile, const QString &strUser)
{
    const ImportedCookies imported = readCookieFile(strFile);
    if (!imported.strError.isEmpty())
        return failed(imported.strError);
    const QUrl service(strService);
    const QString strDomain = serviceDomain(service);
    const QList<QNetworkCookie> own =
        cookiesOfDomain(imported.cookies, strDomain, QDateTime::currentDateTimeUtc());
    if (own.isEmpty())
        return failed(QStringLiteral("%1 holds no cookie of %2 that is still valid").arg(strFile, strDomain));

    QString strName = strUser.trimmed().toLower();
    for (const QNetworkCookie &cookie : own) {
        if (strName.isEmpty() && cookie.name() == "ljsession")
            strName = userOfSessionCookie(cookie.value()).toLower();
    }
    return kept(strService, strName, own);
}

} // namespace velmorix
