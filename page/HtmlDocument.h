// A parsed page as the runs read it: its final address, its links and its visible body text.
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

namespace velmorix {

struct HtmlLink {
    QString href; // the full address, resolved like a browser's href property
};

struct HtmlBody {
    QString innerText; // the visible text, CR LF between lines
};

// Immutable once made, so it stays readable after the browser has moved on.
struct HtmlDocument {
    QUrl url; // final address, after redirects
    QList<HtmlLink> links;
    HtmlBody body;
    // Why the load failed, as the log names it ("HTTP 404 (Not Found)", "connection refused");
    // empty when the page loaded. The body then holds the error page's text.
    QString failure;
    // Where the parser's work budget stopped a pathological page, in percent of its text; -1 when
    // the whole page was read.
    int cutAtPercent = -1;
};

using DocumentPtr = std::shared_ptr<const HtmlDocument>;

} // namespace velmorix
