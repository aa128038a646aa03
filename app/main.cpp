// Entry point: the window, or a command-line run when the arguments ask for one.
#include "app/Cli.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (velmorix::isCommandLine(arguments)) {
        QCoreApplication app(argc, argv);
        return velmorix::runCommandLine(arguments);
    }
    QApplication app(argc, argv);
    return 0;
}
