// QtKeychain's jobs run asynchronously and need an event loop. They run on one thread of the
// store's own (QtKeychain's job executor is one a process and stays on the thread it began on),
// whose event loop runs only while a job is under way: nothing of the secret store's connection is
// dispatched between calls (a session bus that goes away would end the process then). The caller
// waits for the answer without running any loop of its own, bounded so a secret store that never
// answers cannot hang the program (its D-Bus calls time out sooner).
#include "settings/SecretStore.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>
#include <QWaitCondition>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace velmorix {

namespace {

const QString kServiceName = QStringLiteral("velmorix");
const QString kKey = QStringLiteral("sessions");
constexpr int kWaitMs = 30000;

// What a finished job said.
struct JobEnd {
    QKeychain::Error error = QKeychain::OtherError;
    QString strError;
    QByteArray data;
};

struct Task {
    std::function<QKeychain::Job *()> make;
    JobEnd end;
    QSemaphore ended;
};

class KeychainThread : public QThread {
public:
    void add(const std::shared_ptr<Task> &task)
    {
        QMutexLocker lock(&m_mutex);
        m_tasks.push_back(task);
        m_wake.wakeOne();
    }
    // False when a job is still under way.
    bool stop()
    {
        {
            QMutexLocker lock(&m_mutex);
            m_bStopping = true;
            m_wake.wakeOne();
        }
        return wait(2000);
    }

protected:
    void run() override
    {
        for (;;) {
            std::shared_ptr<Task> task;
            {
                QMutexLocker lock(&m_mutex);
                while (m_tasks.empty() && !m_bStopping)
                    m_wake.wait(&m_mutex);
                if (m_tasks.empty())
                    return;
                task = m_tasks.front();
                m_tasks.pop_front();
            }
            runTask(*task);
            task->ended.release();
        }
    }

private:
    static void runTask(Task &task)
    {
        std::unique_ptr<QKeychain::Job> job(task.make());
        job->setAutoDelete(false);
        // Never the plain-text QSettings fallback: a secret is kept safe or not kept there at all.
        job->setInsecureFallback(false);
        job->setKey(kKey);
        // This thread's one loop, for this job alone.
        QEventLoop loop;
        QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
            task.end.error = job->error();
            task.end.strError = job->errorString();
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job.get()))
                task.end.data = read->binaryData();
            loop.quit();
        });
        // Started from inside the loop: a job that ends at once would quit a loop not yet running.
        QMetaObject::invokeMethod(
            job.get(), [&job] { job->start(); }, Qt::QueuedConnection);
        loop.exec();
    }

    QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<std::shared_ptr<Task>> m_tasks;
    bool m_bStopping = false;
};

QMutex threadMutex;
KeychainThread *keychain = nullptr;

void endKeychainThread()
{
    QMutexLocker lock(&threadMutex);
    // A thread still in a job that never ends is left to the process's end.
    if (keychain && keychain->stop())
        delete keychain;
    keychain = nullptr;
}

// Runs the job that make() gives; nothing when it did not end in time.
std::optional<JobEnd> runJob(std::function<QKeychain::Job *()> make)
{
    auto task = std::make_shared<Task>();
    task->make = std::move(make);
    {
        QMutexLocker lock(&threadMutex);
        if (!keychain) {
            keychain = new KeychainThread;
            keychain->start();
            qAddPostRoutine(endKeychainThread);
        }
        keychain->add(task);
    }
    if (!task->ended.tryAcquire(1, kWaitMs))
        return std::nullopt;
    return task->end;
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
    const std::optional<JobEnd> end = runJob([] { return new QKeychain::ReadPasswordJob(kServiceName); });
    if (!end)
        return {};
    SecretRead result;
    switch (end->error) {
    case QKeychain::NoError:
        result.answer = SecretRead::Answer::Found;
        result.data = end->data;
        break;
    case QKeychain::EntryNotFound:
        result.answer = SecretRead::Answer::NotFound;
        break;
    default:
        result.answer = SecretRead::Answer::Unavailable;
        break;
    }
    return result;
}

bool writeSecret(const QByteArray &data, QString *strError)
{
    if (!available())
        return false;
    const std::optional<JobEnd> end = runJob([data] {
        auto *job = new QKeychain::WritePasswordJob(kServiceName);
        job->setBinaryData(data);
        return job;
    });
    if (!end) {
        if (strError)
            *strError = QStringLiteral("the secret store did not answer");
        return false;
    }
    const bool ok = end->error == QKeychain::NoError;
    if (!ok && strError)
        *strError = end->strError;
    return ok;
}

bool deleteSecret(QString *strError)
{
    if (!available())
        return true;
    const std::optional<JobEnd> end = runJob([] { return new QKeychain::DeletePasswordJob(kServiceName); });
    if (!end) {
        if (strError)
            *strError = QStringLiteral("the secret store did not answer");
        return false;
    }
    const QKeychain::Error error = end->error;
    const bool ok = error == QKeychain::NoError || error == QKeychain::EntryNotFound ||
                    error == QKeychain::NoBackendAvailable;
    if (!ok && strError)
        *strError = end->strError;
    return ok;
}

} // namespace velmorix
