// Logging in. The flat protocol's requests go to the service's own address only: its answers are
// never followed through a redirect, and no cookie of another site is sent or kept.
#include "session/Login.h"

#include "core/Environment.h"
#include "http/HttpClient.h"
#include "http/SystemProxies.h"
#include "session/CookieImport.h"
#include "session/CookieRules.h"
#include "session/FlatProtocol.h"
#include "session/Session.h"

#include <QDateTime>
#include <QMutex>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <utility>

namespace velmorix {

namespace {

// What one flat answer may hold; a longer one is no answer of the protocol's.
constexpr qint64 kMaxFlatAnswerBytes = 1024 * 1024;

// bOk keeps its default of false, so setting the text is enough to make the result a failure.
LoginResult failed(const QString &strError)
{
    LoginResult result;
    result.strError = strError;
    return result;
}

// The session stored: the login's result.
LoginResult kept(const QString &strService, const QString &strName, const QList<QNetworkCookie> &cookies)
{
    // The service may come in as the user wrote it: keepSession turns it into the store's key
    // itself.
    Session session;
    session.strService = strService;
    session.strUser = strName;
    session.cookies = cookies;
    QString strError;
    // keepSession filters the cookies once more and refuses when none is left, so a login the
    // service accepted can still end as a failure here.
    if (!keepSession(session, &strError))
        return failed(QStringLiteral("the session was not saved: ") + strError);
    LoginResult result;
    result.bOk = true;
    result.strUser = strName;
    return result;
}

// The pairs of a flat answer, or why there are none.
struct FlatAnswer {
    QHash<QByteArray, QByteArray> pairs;
    QString strError;
};

// An empty strError is what marks success, and post() tests nothing else. The checks run from the
// outside in: the exchange itself, the HTTP status, the length, and only then the protocol's own
// "success" line.
FlatAnswer flatAnswerOf(const HttpAnswer &answer)
{
    FlatAnswer flat;
    if (answer.error) {
        flat.strError = httpErrorText(answer.error);
        return flat;
    }
    // Anything but 200 is an error, so a 302 arriving here reads "the service answered HTTP 302"
    // and its body is not parsed.
    if (answer.head.status != 200) {
        flat.strError = QStringLiteral("the service answered HTTP %1").arg(answer.head.status);
        return flat;
    }
    // A body cut at the cap could end in the middle of a pair, so none of it is used. The shift
    // gives the cap in MiB: 1048576 >> 20 is 1.
    if (answer.capped) {
        flat.strError =
            QStringLiteral("the service's answer is longer than %1 MiB").arg(kMaxFlatAnswerBytes >> 20);
        return flat;
    }
    flat.pairs = parseFlatAnswer(answer.body);
    // value() gives an empty array for a missing key, so the isEmpty() tests on these answers
    // cover both a key left out and one without text.
    const QByteArray success = flat.pairs.value("success");
    if (success == "OK")
        return flat;
    const QByteArray errmsg = flat.pairs.value("errmsg");
    // The service's own words come first. Without them, a missing "success" line means this was no
    // flat answer at all, while any value other than "OK" counts as a refusal.
    flat.strError = !errmsg.isEmpty()   ? serviceMessage(errmsg)
                    : success.isEmpty() ? QStringLiteral("the service gave no answer to the login")
                                        : QStringLiteral("the service refused the login");
    return flat;
}

// What the exchanges gave: the session's cookie value, or why there is none.
struct FlatOutcome {
    QByteArray session;
    QString strError;
};

// The two steps of a password login, on the login's thread.
class FlatLogin : public QObject {
public:
    FlatLogin(const QString &strService, const QString &strName, const QByteArray &password,
              std::function<void(FlatOutcome)> finished)
        : m_strService(strService), m_strName(strName), m_password(password), m_finished(std::move(finished))
    {
        m_endpoint = QUrl(strService).resolved(QUrl(QStringLiteral("/interface/flat")));
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            m_client.abort();
            end({{}, QStringLiteral("the service did not answer within %1 s").arg(loadTimeoutMs() / 1000)});
        });
    }
    // Covers a login that is stopped before a challenge came, when onChallenge had no chance to
    // overwrite the password.
    ~FlatLogin() override { m_password.fill('\0'); }

    void start()
    {
        post(flatForm({{"mode", "getchallenge"}}),
             [this](const FlatAnswer &challenge) { onChallenge(challenge); });
    }

private:
    // Sends one request and passes only an answer without an error to next, so onChallenge and
    // onSession need to look just for the key they want. Every failure goes to end() instead.
    void post(const QByteArray &body, std::function<void(const FlatAnswer &)> next)
    {
        HttpRequest request;
        request.method = "POST";
        request.url = m_endpoint;
        request.fields = {{"User-Agent", userAgent().toUtf8()},
                          {"Content-Type", "application/x-www-form-urlencoded"}};
        request.body = body;
        request.cap = kMaxFlatAnswerBytes;
        // Each post starts the timer afresh, so the challenge and the session request have the
        // full time-out each, not one shared between them.
        m_deadline.start(loadTimeoutMs());
        m_client.send(std::move(request), [this, next = std::move(next)](HttpAnswer answer) {
            m_deadline.stop();
            const FlatAnswer flat = flatAnswerOf(answer);
            if (!flat.strError.isEmpty()) {
                end({{}, flat.strError});
                return;
            }
            next(flat);
        });
    }

    void onChallenge(const FlatAnswer &challenge)
    {
        const QByteArray challengeText = challenge.pairs.value("challenge");
        if (challengeText.isEmpty()) {
            end({{}, QStringLiteral("the service sent no challenge")});
            return;
        }
        // The proof has to be made before the next line overwrites the password. From then on the
        // login holds only the proof, which is all the second request carries.
        QByteArray proof = challengeResponse(challengeText, m_password);
        m_password.fill('\0');
        QByteArray body = flatForm({{"mode", "sessiongenerate"},
                                    {"ver", "1"},
                                    {"user", m_strName.toUtf8()},
                                    {"auth_method", "challenge"},
                                    {"auth_challenge", challengeText},
                                    {"auth_response", proof},
                                    {"expiration", "long"}});
        // flatForm has already written the proof into body, so the request is not changed by this.
        proof.fill('\0');
        post(body, [this](const FlatAnswer &session) { onSession(session); });
        body.fill('\0');
    }

    void onSession(const FlatAnswer &session)
    {
        const QByteArray value = session.pairs.value("ljsession");
        if (value.isEmpty()) {
            end({{}, QStringLiteral("the service sent no session")});
            return;
        }
        end({value, {}});
    }

    // Every outcome passes through here, whether a session, a refusal or the time-out. The first
    // one is reported and later ones are ignored.
    void end(FlatOutcome result)
    {
        if (!m_finished)
            return;
        m_password.fill('\0');
        // m_finished is emptied before the call, so an end() reached from within the callback
        // finds nothing to report.
        std::exchange(m_finished, nullptr)(std::move(result));
    }

    QString m_strService;
    QString m_strName;
    QByteArray m_password;
    QUrl m_endpoint;
    std::function<void(FlatOutcome)> m_finished;
    HttpClient m_client;
    QTimer m_deadline;
};

// The login's own thread: its event loop runs the exchanges, so the caller's thread never waits.
// A child of the caller's context object: when that goes first, the login ends with it unreported.
class LoginThread : public QThread {
public:
    // The context becomes the thread object's parent, so it must live in the thread that calls
    // this: Qt does not allow a parent from another thread.
    LoginThread(QObject *context, const QString &strService, const QString &strName,
                const QByteArray &password, std::function<void(LoginResult)> done)
        : QThread(context), m_strService(strService), m_strName(strName), m_password(password),
          m_done(std::move(done))
    {
    }
    ~LoginThread() override
    {
        {
            // Taken so that the flag cannot change between run()'s check of it and its post to the
            // parent. Either the result is posted while the parent still exists, or it is dropped.
            QMutexLocker lock(&m_mutex);
            m_bAbandoned = true;
        }
        quit();
        // run() uses this object's members and its parent, so it must have returned before they
        // are destroyed.
        wait();
        m_password.fill('\0');
    }

protected:
    // FlatLogin is built here rather than in the constructor so that it and its timer belong to
    // this thread, whose event loop drives them. The outcome callback runs here as well, and its
    // quit() lets exec() return.
    void run() override
    {
        FlatLogin login(m_strService, m_strName, m_password, [this](const FlatOutcome &outcome) {
            // Kept here too: the caller's thread does not wait on the session store either.
            LoginResult result =
                outcome.strError.isEmpty()
                    ? kept(m_strService, m_strName, sessionCookies(QUrl(m_strService), outcome.session))
                    : failed(outcome.strError);
            QMutexLocker lock(&m_mutex);
            if (!m_bAbandoned)
                QMetaObject::invokeMethod(
                    parent(), [done = m_done, result = std::move(result)] { done(result); },
                    Qt::QueuedConnection);
            quit();
        });
        // The write detaches this array from the one FlatLogin shares with it, so the login still
        // has the password for its response.
        m_password.fill('\0');
        login.start();
        exec();
    }

private:
    QString m_strService;
    QString m_strName;
    QByteArray m_password;
    std::function<void(LoginResult)> m_done;
    QMutex m_mutex;
    bool m_bAbandoned = false;
};

} // namespace

void logInWithPassword(const QString &strService, const QString &strUser, QByteArray &password,
                       QObject *context, std::function<void(LoginResult)> done)
{
    // A destructor does the overwriting so that it happens on each way out, the early return for
    // an empty name included.
    struct Wipe {
        QByteArray &bytes;
        ~Wipe() { bytes.fill('\0'); }
    } wipe{password};

    const QString strName = strUser.trimmed().toLower();
    if (strName.isEmpty()) {
        // Never from inside the call, as any other answer comes.
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(failed(QStringLiteral("no user name"))); },
            Qt::QueuedConnection);
        return;
    }
    useSystemProxies();
    // A copy of its own, not one that shares the caller's bytes.
    QByteArray copy(password.constData(), password.size());
    auto *thread = new LoginThread(context, strService, strName, copy, std::move(done));
    // The thread's member shares these bytes until the fill detaches them, so it keeps the
    // password while this array turns to zeros.
    copy.fill('\0');
    // The thread object lives in the caller's thread and is deleted there once run() is over. If
    // the context goes first, it deletes the thread as its child.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

// Runs wholly on the caller's thread and asks the service nothing: a cookie counts as valid by its
// expiry alone.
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

    // A name given by the caller wins. Otherwise the first ljsession that names a user decides:
    // "ws:Anna:12:abc" gives "anna". With neither, the session is kept without a name.
    QString strName = strUser.trimmed().toLower();
    for (const QNetworkCookie &cookie : own) {
        if (strName.isEmpty() && cookie.name() == "ljsession")
            strName = userOfSessionCookie(cookie.value()).toLower();
    }
    return kept(strService, strName, own);
}

} // namespace velmorix
