// The text headless Chromium gives for a page: the bytes served as they are, under a made-up
// address, with scripts and the page's stylesheets refused and nothing else loaded, so the browser
// sees what the loader sees.
#pragma once

#include "tests/report/Chromium.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace velmorix::test {

class BrowserText {
public:
    // Starts the browser; false with the reason in error().
    bool start();
    // document.body.innerText as the browser gives it (LF line ends); none when the page did not
    // load, with the reason in error().
    std::optional<QString> innerText(const QByteArray &bytes, const QByteArray &contentType,
                                     const QString &url);
    // The addresses of the links of the page last loaded, as document.links gives them.
    QStringList links();
    // An expression evaluated in the page last loaded.
    QJsonValue evaluate(const QString &expression);
    QString error() const { return m_error; }

private:
    Chromium m_chromium;
    QString m_session;
    QString m_error;
};

} // namespace velmorix::test
