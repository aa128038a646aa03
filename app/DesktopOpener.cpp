// Opens documents and addresses with the desktop's programs: Qt's desktop services under a window,
// xdg-open on the command line (where no GUI application exists for those services).
#include "app/DesktopOpener.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

namespace velmorix {

bool DesktopOpener::openUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (!url.isLocalFile() && scheme != u"http" && scheme != u"https"))
        return false;
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QDesktopServices::openUrl(url);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    QString target = url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded);
    if (target.startsWith(QLatin1Char('-')))
        target.prepend(QStringLiteral("./")); // a file name, never an option of the opener
    return QProcess::startDetached(opener, {target});
}

} // namespace velmorix
