// QtKeychain's jobs run asynchronously; the store waits for each in a local event loop, bounded so
// a secret store that never answers cannot hang the program (its D-Bus calls time out sooner).
#include "settings/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace velmorix {

namespace {

const QString kServiceName = QStringLiteral("velmorix");
const QString kKey = QStringLiteral("sessions");
constexpr int kWaitMs = 30000;

// Runs the job to its end; false when it did not end in time (the job then deletes itself later).
bool runJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    // Never the plain-text QSettings fallback: a secret is kept safe or not kept there at all.
    job->setInsecureFallback(false);
    job->setKey(kKey);
    QEventLoop loop;
    bool bFinished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        bFinished = true;
        loop.quit();
    });
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    job->start();
    if (!bFinished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!bFinished) {
        job->disconnect(&loop);
        job->setAutoDelete(true);
        return false;
    }
    return true;
}

bool available()
{
    return QCoreApplication::instance() != nullptr;
}

} // namespace

SecretRead readSecret()
{
    if (!available())
        return {};
    auto *job = new QKeychain::ReadPasswordJob(kServiceName);
    if (!runJob(job))
        return {};
    SecretRead result;
    switch (job->error()) {
    case QKeychain::NoError:
        result.answer = SecretRead::Answer::Found;
        result.data = job->binaryData();
        break;
    case QKeychain::EntryNotFound:
        result.answer = SecretRead::Answer::NotFound;
        break;
    default:
        result.answer = SecretRead::Answer::Unavailable;
        break;
    }
    delete job;
    return result;
}

bool writeSecret(const QByteArray &data, QString *strError)
{
    if (!available())
        return false;
    auto *job = new QKeychain::WritePasswordJob(kServiceName);
    job->setBinaryData(data);
    if (!runJob(job)) {
        if (strError)
            *strError = QStringLiteral("the secret store did not answer");
        return false;
    }
    const bool ok = job->error() == QKeychain::NoError;
    if (!ok && strError)
        *strError = job->errorString();
    delete job;
    return ok;
}

bool deleteSecret(QString *strError)
{
    if (!available())
        return true;
    auto *job = new QKeychain::DeletePasswordJob(kServiceName);
    if (!runJob(job)) {
        if (strError)
            *strError = QStringLiteral("the secret store did not answer");
        return false;
    }
    const QKeychain::Error error = job->error();
    const bool ok = error == QKeychain::NoError || error == QKeychain::EntryNotFound ||
                    error == QKeychain::NoBackendAvailable;
    if (!ok && strError)
        *strError = job->errorString();
    delete job;
    return ok;
}

} // namespace velmorix
