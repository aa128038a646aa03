// The desktop's own programs for documents and web addresses, installed by main() in both modes.
#pragma once

#include "core/Desktop.h"

#include <QList>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <functional>

namespace velmorix {

class DesktopOpener final : public Desktop {
public:
    // The document or address that nothing opened, as the user knows it (a file's full path), and why.
    using Failed = std::function<void(const QString &strTarget, const QString &strReason)>;

    // Local files and http/https addresses only: nothing that the desktop would run as a command.
    // Under a window the outcome arrives later, from the event loop; on the command line the call
    // waits a few seconds for it. A failure goes to the handler either way.
    bool openUrl(const QUrl &url) override;
    void setFailureHandler(Failed failed) { m_failed = std::move(failed); }
    // Before the application ends: openers still running have found a program, which goes on
    // without them; they are ended without a word.
    void endAll();

private:
    void failed(const QString &strTarget, const QString &strReason) const;

    Failed m_failed;
    QList<QPointer<QProcess>> m_running;
};

// What xdg-open's exit status says went wrong (1 to 4); empty for 0.
QString openerExitReason(int status);

} // namespace velmorix
