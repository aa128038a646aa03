// Opens documents and addresses with xdg-open, the desktop's own choice of program, and learns
// whether one opened them from xdg-open's exit status. Qt's desktop services on X11 start xdg-open
// detached and report only that it started, so a desktop without a browser would fail silently.
#include "app/DesktopOpener.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace velmorix {

namespace {

// xdg-open returns at once when it finds nothing to open with; a program it found may keep it
// running as long as that program runs, which is success.
constexpr int kCommandLineWaitMs = 3000;

} // namespace

QString openerExitReason(int status)
{
    switch (status) {
    case 0:
        return {};
    case 1:
        return QStringLiteral("xdg-open did not take the request");
    case 2:
        return QStringLiteral("the file does not exist");
    case 3:
        return QStringLiteral("the desktop has no program set up to open it");
    case 4:
        return QStringLiteral("the program set up to open it failed");
    default:
        return QStringLiteral("xdg-open ended with status %1").arg(status);
    }
}

void DesktopOpener::failed(const QString &strTarget, const QString &strReason) const
{
    if (m_failed)
        m_failed(strTarget, strReason);
}

bool DesktopOpener::openUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (!url.isLocalFile() && scheme != u"http" && scheme != u"https"))
        return false;
    QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    const QString strShown = target;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        failed(strShown, QStringLiteral("there is no xdg-open (Debian's xdg-utils package)"));
        return false;
    }
    if (target.startsWith(QLatin1Char('-')))
        target.prepend(QStringLiteral("./")); // a file name, never an option of the opener

    // The command line's log (its summary) reaches the terminal before the wait for the opener.
    std::fflush(stdout);
    auto *process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    process->setArguments({target});
    // Its own complaints stay out of the log on standard output and out of standard error: the
    // failure is said once, by the handler. A program it starts inherits none of our pipes.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    const Failed handler = m_failed;
    auto outcome = [handler, strShown](QProcess *p) {
        QString strReason;
        if (p->error() == QProcess::FailedToStart)
            strReason = QStringLiteral("xdg-open could not be started: ") + p->errorString();
        else if (p->exitStatus() != QProcess::NormalExit)
            strReason = QStringLiteral("xdg-open crashed");
        else
            strReason = openerExitReason(p->exitCode());
        if (!strReason.isEmpty() && handler)
            handler(strShown, strReason);
    };

    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // The window's event loop hears the end; nothing waits for it.
        QObject::connect(process, &QProcess::finished, process, [process, outcome] {
            outcome(process);
            process->deleteLater();
        });
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process, outcome](QProcess::ProcessError error) {
                             if (error != QProcess::FailedToStart)
                                 return;
                             outcome(process);
                             process->deleteLater();
                         });
        m_running.removeAll(nullptr);
        m_running << process;
        process->start();
        return true;
    }
    process->start();
    const bool bEnded = !process->waitForStarted() || process->waitForFinished(kCommandLineWaitMs) ||
                        process->state() == QProcess::NotRunning;
    if (bEnded)
        outcome(process);
    const bool bOk = !bEnded || (process->error() != QProcess::FailedToStart &&
                                 process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0);
    m_running << process;
    endAll();
    return bOk;
}

void DesktopOpener::endAll()
{
    for (const QPointer<QProcess> &process : std::as_const(m_running)) {
        if (!process)
            continue;
        QObject::disconnect(process, nullptr, nullptr, nullptr);
        if (process->state() != QProcess::NotRunning) {
            // Only xdg-open itself: the program it started is not its to lose.
            process->kill();
            process->waitForFinished(1000);
        }
        delete process.data();
    }
    m_running.clear();
}

} // namespace velmorix
