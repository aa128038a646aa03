// Entry point: the window, or a command-line run when the arguments ask for one.
#include "app/Cli.h"
#include "app/DesktopOpener.h"
#include "app/Form1.h"
#include "core/Environment.h"

#include <QApplication>
#include <QPointer>

#include <cstdio>

namespace {

void nameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("velmorix"));
    QCoreApplication::setApplicationVersion(velmorix::programVersion());
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    velmorix::DesktopOpener opener;
    velmorix::setDesktop(&opener);
    int status = 0;
    // Decided before any QApplication exists: bad usage is said without a display.
    if (velmorix::isCommandLine(arguments)) {
        QCoreApplication app(argc, argv);
        nameApplication();
        opener.setFailureHandler([](const QString &strTarget, const QString &strReason) {
            const QByteArray line = (QStringLiteral("velmorix: cannot open ") + strTarget +
                                     QStringLiteral(": ") + strReason + QLatin1Char('\n'))
                                        .toUtf8();
            std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        });
        status = velmorix::runCommandLine(arguments);
        opener.endAll();
    } else {
        QApplication app(argc, argv);
        nameApplication();
        // The desktop entry's name: Wayland's app id, and how a dock finds the window's entry.
        QGuiApplication::setDesktopFileName(QStringLiteral("io.github.velmorix.Velmorix"));
        velmorix::Form1 form;
        opener.setFailureHandler(
            [window = QPointer<velmorix::Form1>(&form)](const QString &strTarget, const QString &strReason) {
                if (window)
                    window->openFailed(strTarget, strReason);
            });
        form.show();
        status = app.exec();
        opener.endAll();
    }
    velmorix::setDesktop(nullptr);
    return status;
}
