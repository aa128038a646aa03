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
};

using DocumentPtr = std::shared_ptr<const HtmlDocument>;

} // namespace velmorix
